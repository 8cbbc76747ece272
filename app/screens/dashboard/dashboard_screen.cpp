#include "screens/dashboard/dashboard_screen.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/fonts.h"
#include "core/relative_time.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/dashboard_providers.h"
#include "providers/repository_providers.h"
#include "repositories/company_repository.h"
#include "widgets/app_bar.h"
#include "widgets/form_fields.h"
#include "widgets/grouped_card.h"
#include "widgets/icon_text_button.h"
#include "widgets/initial_avatar.h"
#include "widgets/painting.h"
#include "widgets/section_header.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_logo.h"

#include <async/async.h>
#include <routing/router.h>
#include <ui/refreshable_area.h>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlin {

using kit::state::AsyncValue;

namespace {

using dates::usLocale;

// ---- Cards

// A rounded card on the surface colour with a border in a token colour at an opacity.
class DashCard : public QWidget {
public:
    DashCard(VorlinColors::Token border, qreal borderOpacity, QWidget* parent = nullptr,
             VorlinColors::Token fill = VorlinColors::surfaceToken)
        : QWidget(parent)
        , m_border(border)
        , m_opacity(borderOpacity)
        , m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& p = tokens(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, p.color(m_fill));
        painter.setPen(QPen(withOpacity(p.color(m_border), m_opacity), 1));
        painter.drawPath(shape);
    }

private:
    VorlinColors::Token m_border;
    qreal m_opacity;
    VorlinColors::Token m_fill;
};

QWidget* errorCard(const QString& text, QWidget* parent) {
    auto* card = new DashCard(VorlinColors::dangerToken, 0.4, parent);
    card->setObjectName(QStringLiteral("dashboardErrorCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(10);
    row->addWidget(new PaintedIcon(QStringLiteral("error_outline"), 20, VorlinColors::dangerToken, card), 0,
                   Qt::AlignTop);
    auto* message = new StyledText(text, TextRole::BodyMedium, card);
    message->setObjectName(QStringLiteral("dashboardErrorText"));
    message->setColorToken(VorlinColors::dangerToken);
    message->setWrap(true);
    row->addWidget(message, 1);
    return card;
}

QWidget* emptyCard(const QString& icon, const QString& text, QWidget* parent) {
    auto* card = new DashCard(VorlinColors::lineToken, 1, parent);
    card->setObjectName(QStringLiteral("dashboardEmptyCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new PaintedIcon(icon, 22, VorlinColors::mutedToken, card), 0, Qt::AlignVCenter);
    auto* message = new StyledText(text, TextRole::BodyMedium, card);
    message->setObjectName(QStringLiteral("dashboardEmptyText"));
    message->setColorToken(VorlinColors::mutedToken);
    message->setWrap(true);
    row->addWidget(message, 1);
    return card;
}

// Grey placeholder bars.
class PlaceholderBars : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens(this).sunken());
        painter.drawRoundedRect(QRectF(0, 2, width() * 0.6, 10), 5, 5);
        painter.drawRoundedRect(QRectF(0, 22, width() * 0.35, 10), 5, 5);
    }
};

QWidget* loadingCard(QWidget* parent) {
    auto* card = new DashCard(VorlinColors::lineToken, 1, parent);
    card->setObjectName(QStringLiteral("dashboardLoadingCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    auto* bars = new PlaceholderBars(card);
    bars->setFixedHeight(34);
    column->addWidget(bars);
    return card;
}

// Shows one of its pages at a time; only the shown one counts for the size.
class PageSwitch : public QWidget {
public:
    explicit PageSwitch(QWidget* parent)
        : QWidget(parent) {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
    }
    void addPage(QWidget* page) {
        m_column->addWidget(page);
        page->setVisible(m_current == nullptr);
        if (!m_current)
            m_current = page;
    }
    void setCurrent(QWidget* page) {
        if (page == m_current)
            return;
        if (m_current)
            m_current->hide();
        m_current = page;
        page->show();
    }
    QWidget* current() const { return m_current; }

private:
    QVBoxLayout* m_column;
    QWidget* m_current = nullptr;
};

// ---- Figures

struct StatItem {
    QString label;
    int value;
    VorlinColors::Token dot;
    QString caption;
    bool alert;
    QString route;
};

QList<StatItem> statItems(const DashboardStats& stats) {
    const int overdue = stats.overdueActions;
    return {
        {QStringLiteral("Interviewing"), stats.countFor(QStringLiteral("Interviewing")),
         VorlinColors::statusAmberToken, QStringLiteral("active interview loops"), false,
         QStringLiteral("/companies")},
        {QStringLiteral("In Contact"), stats.countFor(QStringLiteral("In Contact")),
         VorlinColors::statusBlueToken, QStringLiteral("conversations open"), false,
         QStringLiteral("/companies")},
        {QStringLiteral("This Week"), stats.interviewsThisWeek, VorlinColors::accentToken,
         QStringLiteral("interviews scheduled"), false, QStringLiteral("/interviews")},
        {QStringLiteral("Overdue"), overdue,
         overdue > 0 ? VorlinColors::dangerToken : VorlinColors::disabledToken,
         overdue > 0 ? QStringLiteral("need you now") : QStringLiteral("all clear"), overdue > 0,
         QStringLiteral("/actions")},
        {QStringLiteral("Offers"), stats.pendingOffers, VorlinColors::statusGreenToken,
         QStringLiteral("awaiting decision"), false, QStringLiteral("/offers")},
    };
}

// One figure: a tile (label at the top, number at the bottom) or a card (label, number, caption).
class StatFigure : public QAbstractButton {
public:
    StatFigure(bool card, QWidget* parent)
        : QAbstractButton(parent)
        , m_card(card) {
        setObjectName(card ? QStringLiteral("statCard") : QStringLiteral("statTile"));
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        if (card) {
            setMinimumWidth(0);
            setFixedHeight(112);
            setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        } else {
            setFixedSize(116, 92);
        }
    }

    void present(const StatItem& item) {
        m_item = item;
        setText(QString::number(item.value));
        setAccessibleName(item.label);
        setProperty("figureLabel", item.label);
        setProperty("figureValue", item.value);
        setProperty("figureCaption", item.caption);
        setProperty("alert", item.alert);
        setProperty("route", item.route);
        update();
    }

    QColor numberColor() const {
        return tokens(this).color(m_item.alert ? VorlinColors::dangerToken : VorlinColors::inkToken);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& p = tokens(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, p.surface());
        if (underMouse() || isDown())
            painter.fillPath(shape, isDown() ? p.pressed() : p.hover());
        painter.setPen(QPen(m_item.alert ? withOpacity(p.danger(), 0.45) : p.line(), 1));
        painter.drawPath(shape);

        const qreal pad = 14;
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.color(m_item.dot));
        painter.drawEllipse(QRectF(pad, pad + 3, 6, 6));
        const QFont label = fonts::font(fonts::sans(), 11, 600, 0.6);
        paintTextLine(painter, label, 12, QPointF(pad + 12, pad), m_item.label.toUpper(), p.ink2(),
                      width() - 2 * pad - 12);
        // Figures of equal width: the monospaced face.
        const QFont number = fonts::font(fonts::mono(), m_card ? 30 : 26, 500);
        const qreal numberHeight = m_card ? 34 : 30;
        const qreal numberTop = m_card ? pad + 22 : height() - pad - numberHeight;
        paintTextLine(painter, number, numberHeight, QPointF(pad, numberTop), text(), numberColor(),
                      width() - 2 * pad);
        if (m_card) {
            const QFont caption = fonts::font(fonts::sans(), 12, 400);
            paintTextLine(painter, caption, 16, QPointF(pad, numberTop + numberHeight + 8), m_item.caption,
                          p.muted(), width() - 2 * pad);
        }
    }

private:
    bool m_card;
    StatItem m_item{};
};

// A strip that scrolls sideways.
QScrollArea* sidewaysStrip(QWidget* content, QWidget* parent) {
    auto* strip = new ChipStrip(parent);
    strip->setFixedHeight(92);
    strip->widget()->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QHBoxLayout*>(strip->widget()->layout())->setSpacing(10);
    strip->addChip(content);
    return strip;
}

class EmptyBox : public QWidget {
public:
    explicit EmptyBox(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(116, 92);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& p = tokens(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, p.surface());
        painter.setPen(QPen(p.line(), 1));
        painter.drawPath(shape);
    }
};

// ---- Rows

QWidget* rowFrame(QWidget*& texts, QVBoxLayout*& textColumn, QHBoxLayout*& row) {
    auto* frame = new QWidget;
    row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    texts = new QWidget(frame);
    textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    return frame;
}

// The small tinted box before an interview.
class LeadingBox : public QWidget {
public:
    explicit LeadingBox(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& p = tokens(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.accentTint());
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        paintIcon(painter, QStringLiteral("videocam"), QRectF(8, 8, 18, 18), p.accent());
    }
};

QWidget* interviewRow(const Interview& interview) {
    QWidget* texts;
    QVBoxLayout* column;
    QHBoxLayout* row;
    QWidget* frame = rowFrame(texts, column, row);
    frame->setObjectName(QStringLiteral("upcomingInterviewRow"));
    row->addWidget(new LeadingBox(frame), 0, Qt::AlignTop);
    auto* title = new StyledText(interview.companyName.value_or(QStringLiteral("Unknown Company")),
                                 TextRole::TitleSmall, texts);
    title->setObjectName(QStringLiteral("rowTitle"));
    column->addWidget(title);
    auto* when = new StyledText(
        usLocale().toString(interview.scheduledAt.toLocalTime(), QStringLiteral("ddd, MMM d \u00B7 h:mm AP")),
        TextRole::BodySmall, texts);
    when->setObjectName(QStringLiteral("rowSubtitle"));
    when->setColorToken(VorlinColors::mutedToken);
    column->addWidget(when);
    const QString notes = interview.notes.value_or(QString()).trimmed();
    if (!notes.isEmpty()) {
        auto* note = new StyledText(notes, TextRole::BodySmall, texts);
        note->setObjectName(QStringLiteral("rowNotes"));
        note->setWrap(true);
        note->setMaxLines(2);
        note->setColorToken(VorlinColors::mutedToken);
        column->addWidget(note);
    }
    row->addWidget(texts, 1);
    if (interview.format) {
        StatusPillSpec pill;
        pill.status = QStringLiteral("Interviewing");
        pill.label = *interview.format;
        auto* badge = new StatusPill(pill, frame);
        badge->setObjectName(QStringLiteral("rowPill"));
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }
    return frame;
}

// An unticked box: a change of it completes the action, and it never shows ticked.
class CompleteBox : public QAbstractButton {
public:
    explicit CompleteBox(QWidget* parent)
        : QAbstractButton(parent) {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& p = tokens(this);
        const QPointF centre = QRectF(rect()).center();
        if (underMouse() || hasFocus() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isDown() ? p.pressed() : p.hover());
            painter.drawEllipse(centre, 16, 16);
        }
        QRectF box(0, 0, 16, 16);
        box.moveCenter(centre);
        painter.setPen(QPen(p.ink3(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 3, 3);
    }
};

QWidget* actionRow(const OverdueAction& overdue, std::function<void()> onComplete) {
    QWidget* texts;
    QVBoxLayout* column;
    QHBoxLayout* row;
    QWidget* frame = rowFrame(texts, column, row);
    frame->setObjectName(QStringLiteral("overdueActionRow"));
    frame->setProperty("actionId", overdue.action.id);
    row->setContentsMargins(6, 8, 14, 8);
    row->setSpacing(6);
    auto* box = new CompleteBox(frame);
    box->setObjectName(QStringLiteral("overdueCheckbox"));
    box->setAccessibleName(overdue.action.title);
    QObject::connect(box, &QAbstractButton::clicked, frame,
                     [onComplete = std::move(onComplete)] { onComplete(); });
    row->addWidget(box, 0, Qt::AlignVCenter);
    auto* title = new StyledText(overdue.action.title, TextRole::TitleSmall, texts);
    title->setObjectName(QStringLiteral("rowTitle"));
    column->addWidget(title);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* company = new StyledText(overdue.companyName, TextRole::BodySmall, texts);
    company->setObjectName(QStringLiteral("rowSubtitle"));
    company->setColorToken(VorlinColors::mutedToken);
    company->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    line->addWidget(company, 0);
    if (overdue.action.dueDate) {
        auto* due = new StyledText(QStringLiteral("  \u00B7  due ") +
                                       usLocale().toString(*overdue.action.dueDate, QStringLiteral("MMM d")),
                                   TextRole::BodySmall, texts);
        due->setObjectName(QStringLiteral("rowDue"));
        due->setColorToken(VorlinColors::dangerToken);
        due->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        line->addWidget(due, 0);
    }
    line->addStretch(1);
    column->addLayout(line);
    row->addWidget(texts, 1);
    return frame;
}

QString activityIcon(const QString& type) {
    if (type == QLatin1String("Interview"))
        return QStringLiteral("people");
    if (type == QLatin1String("Offer"))
        return QStringLiteral("attach_money");
    if (type == QLatin1String("Application"))
        return QStringLiteral("send");
    if (type == QLatin1String("Email"))
        return QStringLiteral("mail");
    if (type == QLatin1String("Status Change"))
        return QStringLiteral("timeline");
    return QStringLiteral("radio_button_unchecked");
}

QWidget* activityRow(const ActivityLog& entry, const QDateTime& now) {
    QWidget* texts;
    QVBoxLayout* column;
    QHBoxLayout* row;
    QWidget* frame = rowFrame(texts, column, row);
    frame->setObjectName(QStringLiteral("activityRow"));
    auto* icon = new PaintedIcon(activityIcon(entry.type), 20, VorlinColors::mutedToken, frame);
    icon->setObjectName(QStringLiteral("rowIcon"));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    const QString description = entry.description.value_or(QString());
    auto* title =
        new StyledText(description.isEmpty() ? entry.type : description, TextRole::TitleSmall, texts);
    title->setObjectName(QStringLiteral("rowTitle"));
    column->addWidget(title);
    auto* when = new StyledText(relativeTime(entry.occurredAt, now), TextRole::BodySmall, texts);
    when->setObjectName(QStringLiteral("rowSubtitle"));
    when->setColorToken(VorlinColors::faintToken);
    column->addWidget(when);
    row->addWidget(texts, 1);
    auto* badge = new StatusBadge(entry.type, StatusBadgeSize::small, frame);
    badge->setObjectName(QStringLiteral("rowBadge"));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    return frame;
}

bool sameActions(const QList<OverdueAction>& a, const QList<OverdueAction>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const OverdueAction& x, const OverdueAction& y) {
                          return x.action == y.action && x.companyName == y.companyName;
                      });
}

} // namespace

// ---- The figures block

class DashboardScreen::Figures : public PageSwitch {
public:
    std::function<void(const QString&)> onOpen;

    explicit Figures(QWidget* parent)
        : PageSwitch(parent) {
        setObjectName(QStringLiteral("dashboardFigures"));
        auto* boxes = new QWidget;
        auto* boxRow = new QHBoxLayout(boxes);
        boxRow->setContentsMargins(0, 0, 0, 0);
        boxRow->setSpacing(10);
        for (int i = 0; i < 5; ++i)
            boxRow->addWidget(new EmptyBox(boxes));
        m_loading = sidewaysStrip(boxes, this);
        m_loading->setObjectName(QStringLiteral("statsLoading"));
        addPage(m_loading);

        m_error = new QWidget(this);
        m_error->setObjectName(QStringLiteral("statsError"));
        auto* errorColumn = new QVBoxLayout(m_error);
        errorColumn->setContentsMargins(0, 0, 0, 0);
        m_errorSlot = errorColumn;
        addPage(m_error);

        auto* tiles = new QWidget;
        auto* tileRow = new QHBoxLayout(tiles);
        tileRow->setContentsMargins(0, 0, 0, 0);
        tileRow->setSpacing(10);
        auto* cards = new QWidget(this);
        cards->setObjectName(QStringLiteral("statsWide"));
        auto* cardRow = new QHBoxLayout(cards);
        cardRow->setContentsMargins(0, 0, 0, 0);
        cardRow->setSpacing(12);
        for (int i = 0; i < 5; ++i) {
            auto* tile = new StatFigure(false, tiles);
            tileRow->addWidget(tile);
            m_tiles << tile;
            auto* card = new StatFigure(true, cards);
            cardRow->addWidget(card, 1);
            m_cards << card;
            for (StatFigure* figure : {tile, card})
                connect(figure, &QAbstractButton::clicked, this, [this, figure] {
                    if (onOpen)
                        onOpen(figure->property("route").toString());
                });
        }
        m_narrow = sidewaysStrip(tiles, this);
        m_narrow->setObjectName(QStringLiteral("statsNarrow"));
        addPage(m_narrow);
        m_wideRow = cards;
        addPage(m_wideRow);
    }

    void present(const AsyncValue<DashboardStats>& stats, bool wide) {
        if (stats.hasError()) {
            const QString text = stats.errorText();
            if (text != m_errorText || !m_errorCard) {
                delete m_errorCard;
                m_errorCard = errorCard(text, m_error);
                m_errorSlot->addWidget(m_errorCard);
                m_errorText = text;
            }
            show(m_error);
            return;
        }
        if (!stats.hasValue()) {
            show(m_loading);
            return;
        }
        const QList<StatItem> items = statItems(stats.value());
        for (int i = 0; i < 5; ++i) {
            m_tiles[i]->present(items[i]);
            m_cards[i]->present(items[i]);
        }
        show(wide ? m_wideRow : m_narrow);
    }

private:
    void show(QWidget* page) { setCurrent(page); }

    QScrollArea* m_loading;
    QWidget* m_error;
    QVBoxLayout* m_errorSlot;
    QWidget* m_errorCard = nullptr;
    QString m_errorText;
    QScrollArea* m_narrow;
    QWidget* m_wideRow;
    QList<StatFigure*> m_tiles;
    QList<StatFigure*> m_cards;
};

// ---- A titled block

class DashboardScreen::Section : public QWidget {
public:
    Section(const QString& name, const QString& title, std::function<void()> onViewAll,
            const QString& emptyIcon, const QString& emptyText, QWidget* parent)
        : QWidget(parent) {
        setObjectName(name);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* header = new SectionHeader(title, std::move(onViewAll), QStringLiteral("View all"), this);
        header->setObjectName(QStringLiteral("sectionHeader"));
        column->addWidget(header);
        m_content = new PageSwitch(this);
        m_content->setObjectName(QStringLiteral("sectionContent"));
        m_loading = loadingCard(m_content);
        m_content->addPage(m_loading);
        m_error = new QWidget(m_content);
        m_error->setObjectName(QStringLiteral("sectionError"));
        m_errorColumn = new QVBoxLayout(m_error);
        m_errorColumn->setContentsMargins(0, 0, 0, 0);
        m_content->addPage(m_error);
        m_empty = emptyCard(emptyIcon, emptyText, m_content);
        m_content->addPage(m_empty);
        m_rows = new GroupedCard({}, m_content);
        m_rows->setObjectName(QStringLiteral("sectionRows"));
        m_content->addPage(m_rows);
        column->addWidget(m_content);
    }

    // Returns whether the rows are to be made anew.
    template <class T> bool present(const AsyncValue<QList<T>>& state) {
        if (state.hasError()) {
            const QString text = state.errorText();
            if (text != m_errorText || !m_errorCard) {
                delete m_errorCard;
                m_errorCard = errorCard(text, m_error);
                m_errorColumn->addWidget(m_errorCard);
                m_errorText = text;
            }
            showPage(m_error);
            return false;
        }
        if (!state.hasValue()) {
            showPage(m_loading);
            return false;
        }
        if (state.value().isEmpty()) {
            showPage(m_empty);
            return false;
        }
        showPage(m_rows);
        return true;
    }

    void setRows(const QList<QWidget*>& rows) { m_rows->setItems(rows); }

    QWidget* currentPage() const { return m_content->current(); }

private:
    void showPage(QWidget* page) { m_content->setCurrent(page); }

private:
    PageSwitch* m_content;
    QWidget* m_loading;
    QWidget* m_error;
    QVBoxLayout* m_errorColumn;
    QWidget* m_errorCard = nullptr;
    QString m_errorText;
    QWidget* m_empty;
    GroupedCard* m_rows;
};

// ---- The needs-you card

class DashboardScreen::NeedsYouCard : public QAbstractButton {
public:
    explicit NeedsYouCard(QWidget* parent)
        : QAbstractButton(parent) {
        setObjectName(QStringLiteral("needsYouCard"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(18, 16, 18, 16);
        column->setSpacing(4);
        auto* heading = new StyledText(QStringLiteral("NEEDS YOU \u00B7 TODAY"), TextRole::LabelSmall, this);
        heading->setLetterSpacing(1.2);
        heading->setColorToken(VorlinColors::accentToken);
        column->addWidget(heading);
        m_total = new StyledText(QString(), TextRole::DisplaySmall, this);
        m_total->setObjectName(QStringLiteral("needsYouTotal"));
        m_total->setColorToken(VorlinColors::accentToken);
        m_total->setWeight(600);
        column->addWidget(m_total);
        m_line = new StyledText(QString(), TextRole::BodyMedium, this);
        m_line->setObjectName(QStringLiteral("needsYouLine"));
        m_line->setWrap(true);
        column->addWidget(m_line);
    }

    void present(int overdue, int today) {
        m_overdue = overdue;
        m_total->setText(QString::number(overdue + today));
        QStringList parts;
        if (overdue > 0)
            parts << QStringLiteral("%1 overdue %2").arg(overdue).arg(overdue == 1 ? "action" : "actions");
        if (today > 0)
            parts << QStringLiteral("%1 %2 today").arg(today).arg(today == 1 ? "interview" : "interviews");
        m_line->setText(parts.join(QStringLiteral(" \u00B7 ")));
        setProperty("route", overdue > 0 ? QStringLiteral("/actions") : QStringLiteral("/interviews"));
        setVisible(overdue > 0 || today > 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& p = tokens(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(shape, p.accentTint());
        if (underMouse())
            painter.fillPath(shape, p.hover());
        painter.setPen(QPen(withOpacity(p.accent(), 0.4), 1));
        painter.drawPath(shape);
    }

private:
    StyledText* m_total;
    StyledText* m_line;
    int m_overdue = 0;
};

// ---- The screen

QString DashboardScreen::greetingFor(int hour) {
    if (hour < 5)
        return QStringLiteral("Working late.");
    if (hour < 12)
        return QStringLiteral("Good morning.");
    if (hour < 17)
        return QStringLiteral("Good afternoon.");
    return QStringLiteral("Good evening.");
}

DashboardScreen::DashboardScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("dashboardScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new AppBar(QString(), this);
    m_appBar->setBottomLine(true);
    m_appBar->setAutoBack(true);
    auto* brand = new QWidget;
    auto* brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(0, 0, 0, 0);
    brandRow->setSpacing(10);
    brandRow->addWidget(new VorlinLogo(26, false, brand), 0, Qt::AlignVCenter);
    auto* name = new StyledText(QStringLiteral("Vorlin"), TextRole::TitleLarge, brand);
    name->setObjectName(QStringLiteral("dashboardTitle"));
    brandRow->addWidget(name, 0, Qt::AlignVCenter);
    brandRow->addStretch(1);
    m_appBar->setTitleWidget(brand);
    auto* settings = new IconButton(QStringLiteral("settings"), 22);
    settings->setObjectName(QStringLiteral("dashboardSettings"));
    settings->setToolTip(QStringLiteral("Settings"));
    connect(settings, &QAbstractButton::clicked, this, [this] { open(QStringLiteral("/settings")); });
    m_appBar->addAction(settings);
    auto* avatarButton = new QPushButton;
    avatarButton->setObjectName(QStringLiteral("dashboardAvatar"));
    avatarButton->setFlat(true);
    avatarButton->setFixedSize(40, 40);
    avatarButton->setCursor(Qt::PointingHandCursor);
    avatarButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; min-width: 40px; "
                       "min-height: 40px; }"));
    m_avatarSlot = avatarButton;
    auto* avatarLayout = new QHBoxLayout(avatarButton);
    avatarLayout->setContentsMargins(4, 4, 4, 4);
    connect(avatarButton, &QAbstractButton::clicked, this, [this] { open(QStringLiteral("/profile")); });
    m_appBar->addAction(avatarButton);
    column->addWidget(m_appBar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setSingleStep(24);
    m_page = new QWidget(m_scroll);
    m_page->setObjectName(QStringLiteral("dashboardPage"));
    m_page->setAutoFillBackground(false);
    auto* page = new QVBoxLayout(m_page);
    page->setContentsMargins(16, 20, 16, 32);
    page->setSpacing(0);

    m_date = new StyledText(QString(), TextRole::LabelSmall, m_page);
    m_date->setObjectName(QStringLiteral("dashboardDate"));
    m_date->setFamily(fonts::mono());
    m_date->setSize(11);
    m_date->setLetterSpacing(1.0);
    m_date->setColorToken(VorlinColors::faintToken);
    page->addWidget(m_date);
    page->addSpacing(6);
    m_greeting = new StyledText(QString(), TextRole::HeadlineMedium, m_page);
    m_greeting->setObjectName(QStringLiteral("dashboardGreeting"));
    {
        const TextStyle editorial = AppTheme::editorial(this);
        m_greeting->setFamily(editorial.family);
        m_greeting->setSize(editorial.size);
        m_greeting->setWeight(editorial.weight);
        m_greeting->setItalic(editorial.italic);
        m_greeting->setLetterSpacing(editorial.letterSpacing);
        m_greeting->setLineHeight(editorial.height);
        m_greeting->setColorToken(VorlinColors::inkToken);
    }
    page->addWidget(m_greeting);
    page->addSpacing(20);

    m_figures = new Figures(m_page);
    m_figures->onOpen = [this](const QString& route) { open(route); };
    page->addWidget(m_figures);
    page->addSpacing(24);

    m_needsYou = new NeedsYouCard(m_page);
    connect(m_needsYou, &QAbstractButton::clicked, this,
            [this] { open(m_needsYou->property("route").toString()); });
    m_needsYou->hide();
    m_upcoming = new Section(
        QStringLiteral("upcomingSection"), QStringLiteral("Upcoming Interviews"),
        [this] { open(QStringLiteral("/interviews")); }, QStringLiteral("event_available"),
        QStringLiteral("Nothing scheduled \u2014 a quiet week so far."), m_page);
    m_overdue = new Section(
        QStringLiteral("overdueSection"), QStringLiteral("Overdue Actions"),
        [this] { open(QStringLiteral("/actions")); }, QStringLiteral("check_circle"),
        QStringLiteral("All caught up. Nothing overdue."), m_page);
    m_activity = new Section(
        QStringLiteral("activitySection"), QStringLiteral("Recent Activity"), {}, QStringLiteral("timeline"),
        QStringLiteral("No activity yet \u2014 add a company to start the map."), m_page);

    auto* blocks = new QWidget(m_page);
    auto* blockColumn = new QVBoxLayout(blocks);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    m_narrowColumn = new QVBoxLayout;
    m_narrowColumn->setSpacing(24);
    blockColumn->addLayout(m_narrowColumn);
    m_wideColumns = new QHBoxLayout;
    m_wideColumns->setSpacing(24);
    m_leftColumn = new QVBoxLayout;
    m_leftColumn->setSpacing(24);
    m_rightColumn = new QVBoxLayout;
    m_rightColumn->setSpacing(24);
    m_wideColumns->addLayout(m_leftColumn, 3);
    m_wideColumns->addLayout(m_rightColumn, 2);
    blockColumn->addLayout(m_wideColumns);
    page->addWidget(blocks);
    page->addStretch(1);
    m_scroll->setWidget(m_page);

    m_refreshable = new kit::ui::RefreshableArea(m_scroll, [this]() -> QCoro::Task<void> {
        invalidate(dashboardStatsProvider);
        invalidate(recentActivityProvider);
        invalidate(upcomingInterviewsProvider);
        invalidate(overdueActionsProvider);
        co_return;
    });
    m_refreshable->setObjectName(QStringLiteral("dashboardRefreshable"));
    column->addWidget(m_refreshable, 1);
    arrange(false);
}

DashboardScreen::~DashboardScreen() = default;

void DashboardScreen::arrange(bool wide) {
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    for (QWidget* block : QList<QWidget*>{m_needsYou, m_upcoming, m_overdue, m_activity}) {
        m_narrowColumn->removeWidget(block);
        m_leftColumn->removeWidget(block);
        m_rightColumn->removeWidget(block);
    }
    auto clearStretch = [](QVBoxLayout* layout) {
        while (layout->count() > 0 && layout->itemAt(layout->count() - 1)->spacerItem())
            delete layout->takeAt(layout->count() - 1);
    };
    clearStretch(m_leftColumn);
    clearStretch(m_rightColumn);
    if (wide) {
        m_leftColumn->addWidget(m_upcoming);
        m_leftColumn->addWidget(m_activity);
        m_leftColumn->addStretch(1);
        m_rightColumn->addWidget(m_needsYou);
        m_rightColumn->addWidget(m_overdue);
        m_rightColumn->addStretch(1);
    } else {
        m_narrowColumn->addWidget(m_needsYou);
        m_narrowColumn->addWidget(m_upcoming);
        m_narrowColumn->addWidget(m_overdue);
        m_narrowColumn->addWidget(m_activity);
    }
    setProperty("wide", wide);
}

void DashboardScreen::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    const int available = width();
    const int side = std::max(16, (available - maxContentWidth) / 2);
    m_page->layout()->setContentsMargins(side, 20, side, 32);
    // The page always scrolls a little, so that pulling it down works.
    m_page->setMinimumHeight(m_scroll->viewport()->height() + 1);
    const bool wide = available >= wideMinWidth;
    if (wide != m_wide || !m_arranged) {
        arrange(wide);
        requestRebuild();
    }
}

void DashboardScreen::rebuild() {
    const AsyncValue<DashboardStats> stats = watch(dashboardStatsProvider);
    const AsyncValue<QList<ActivityLog>> activity = watch(recentActivityProvider);
    const AsyncValue<QList<Interview>> upcoming = watch(upcomingInterviewsProvider);
    const AsyncValue<QList<OverdueAction>> overdue = watch(overdueActionsProvider);
    const std::optional<kit::backend::User> user = watch(currentUserProvider);

    arrange(width() >= wideMinWidth);
    const QDateTime now = dashboardNow().toLocalTime();

    const QString initial = InitialAvatar::initialOf(user ? user->email : QString());
    if (!m_avatar || initial != m_avatarInitial) {
        delete m_avatar;
        m_avatar = new InitialAvatar(user ? user->email : QString(), 32, 14, m_avatarSlot);
        m_avatar->setObjectName(QStringLiteral("dashboardAvatarCircle"));
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_avatarSlot->layout()->addWidget(m_avatar);
        m_avatarInitial = initial;
    }

    m_date->setText(usLocale().toString(now, QStringLiteral("dddd \u00B7 MMM d")).toUpper());
    m_greeting->setText(greetingFor(now.time().hour()));

    m_figures->present(stats, m_wide);

    const int overdueCount = overdue.hasValue() ? static_cast<int>(overdue.value().size()) : 0;
    int todayCount = 0;
    if (upcoming.hasValue())
        for (const Interview& interview : upcoming.value())
            if (interview.scheduledAt.toLocalTime().date() == now.date())
                ++todayCount;
    m_needsYou->present(overdueCount, todayCount);

    if (m_upcoming->present(upcoming) && upcoming.value() != m_shownUpcoming) {
        m_shownUpcoming = upcoming.value();
        QList<QWidget*> rows;
        for (const Interview& interview : m_shownUpcoming)
            rows << interviewRow(interview);
        m_upcoming->setRows(rows);
    }
    if (m_overdue->present(overdue) && !sameActions(overdue.value(), m_shownOverdue)) {
        m_shownOverdue = overdue.value();
        QList<QWidget*> rows;
        for (const OverdueAction& action : m_shownOverdue)
            rows << actionRow(action, [this, id = action.action.id] { complete(id); });
        m_overdue->setRows(rows);
    }
    if (m_activity->present(activity) &&
        (activity.value() != m_shownActivity || m_activityMinute != now.toSecsSinceEpoch() / 60)) {
        m_shownActivity = activity.value();
        m_activityMinute = now.toSecsSinceEpoch() / 60;
        QList<QWidget*> rows;
        for (const ActivityLog& entry : m_shownActivity)
            rows << activityRow(entry, now);
        m_activity->setRows(rows);
    }
}

void DashboardScreen::open(const QString& location) {
    QPointer<kit::routing::Router> router(kit::routing::Router::of(this));
    if (!router)
        return;
    kit::async::runDetached(
        [router, location]() -> QCoro::Task<void> {
            if (router)
                co_await router->push(location);
        },
        QStringLiteral("Dashboard: opening ") + location);
}

void DashboardScreen::complete(const QString& actionId) {
    QPointer<DashboardScreen> self(this);
    QPointer<kit::state::ProviderContainer> container(this->container());
    kit::async::runDetached(
        [self, container, actionId]() -> QCoro::Task<void> {
            if (!self || !container)
                co_return;
            const std::shared_ptr<CompanyRepository> repository = container->read(companyRepositoryProvider);
            const QJsonObject values{
                {QStringLiteral("completed"), true},
                {QStringLiteral("completed_at"), dates::toIso(dashboardNow().toLocalTime())},
            };
            try {
                co_await repository->updateActionItem(actionId, values);
            } catch (...) {
                kit::async::logCurrentException(QStringLiteral("Dashboard: completing an action"));
                co_return;
            }
            if (!self || !container)
                co_return;
            container->invalidate(overdueActionsProvider);
            container->invalidate(dashboardStatsProvider);
        },
        QStringLiteral("Dashboard: completing an action"));
}

void DashboardScreen::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        kit::state::ProviderContainer* providers = container();
        const auto refresh = [providers](const auto& provider) {
            // A value still being fetched is not asked for twice.
            if (providers->exists(provider) && !providers->read(provider).isLoading())
                providers->invalidate(provider);
        };
        refresh(dashboardStatsProvider);
        refresh(recentActivityProvider);
        refresh(upcomingInterviewsProvider);
        refresh(overdueActionsProvider);
    }
    ConsumerWidget::showEvent(event);
}

void DashboardScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
