/*
 * Builds the dashboard's blocks from painted widgets: the five figures, a titled section of rows
 * and the needs-you card. PageSwitch underlies both Figures and Section. Each adds all of its
 * state pages once, in its constructor, and its present method then only picks which page is
 * visible, so the widgets are made once and refilled. Figure values go from statItems into
 * StatFigure::present, which keeps the item for painting and mirrors it in dynamic properties; the
 * click handlers read the route back from those properties. Error cards are the only pages made
 * anew, and only when the error text changes.
 */
#include "screens/dashboard/dashboard_blocks.h"

#include "core/app_theme.h"
#include "core/fonts.h"
#include "core/vorlin_colors.h"
#include "widgets/app_bar.h"
#include "widgets/form_fields.h"
#include "widgets/grouped_card.h"
#include "widgets/load_failure.h"
#include "widgets/painting.h"
#include "widgets/section_header.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace vorlin::dashboard {

using kit::state::AsyncValue;

namespace {

// ---- Cards

// A rounded card on the surface colour with a border in a token colour at an opacity.
class DashCard : public QWidget {
public:
    // The fill defaults to the surface token, and the opacity scales only the border colour.
    // emptyCard and loadingCard pass lineToken at opacity 1, so their border is the full line
    // colour.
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
        // Inset by half a pixel so the 1-pixel pen, which is drawn on the path's centre line,
        // falls wholly inside the widget instead of being half clipped at its edges.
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

// The empty page of a Section: a muted icon beside muted, wrapping text. The text's stretch factor
// of 1 gives it all the width the icon does not take.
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
        // Bar widths are fractions of the widget's width, so they scale with it. At width 300 the
        // bars are 180 and 105 wide, at y 2 and y 22, and both fit inside the fixed height of 34
        // that loadingCard sets.
        painter.drawRoundedRect(QRectF(0, 2, width() * 0.6, 10), 5, 5);
        painter.drawRoundedRect(QRectF(0, 22, width() * 0.35, 10), 5, 5);
    }
};

// The loading page of a Section: one card with the grey bars inside 16-pixel margins.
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

} // namespace

// The card uses the card look, fixed object names and no prefix. Callers keep the returned pointer
// and delete it themselves when the text changes.
QWidget* errorCard(const QString& text, QWidget* parent) {
    auto* card = new LoadFailure({.name = QStringLiteral("dashboardErrorCard"),
                                  .textName = QStringLiteral("dashboardErrorText"),
                                  .prefix = QString(),
                                  .look = LoadFailure::Look::card},
                                 {}, parent);
    card->setError(text);
    return card;
}

PageSwitch::PageSwitch(QWidget* parent)
    : QWidget(parent) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

// Only the first page added becomes current and visible; every later page starts hidden. A layout
// skips hidden widgets, which is why only the current page counts toward the size.
void PageSwitch::addPage(QWidget* page) {
    m_column->addWidget(page);
    page->setVisible(m_current == nullptr);
    if (!m_current)
        m_current = page;
}

// Setting the current page again does nothing. Otherwise the old page is hidden before the new one
// is shown, so at most one page is ever visible.
void PageSwitch::setCurrent(QWidget* page) {
    if (page == m_current)
        return;
    if (m_current)
        m_current->hide();
    m_current = page;
    page->show();
}

// ---- Figures

struct StatItem {
    QString label;
    int value;
    VorlinColors::Token dot;
    QString caption;
    bool alert;
    QString route;
};

namespace {

// Five items in a fixed order, which Figures relies on by index 0 to 4. Overdue is the only item
// whose colour, caption and alert depend on its value. With 3 overdue it gets the danger dot,
// "need you now" and alert true; with 0 it gets the disabled dot, "all clear" and alert false.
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

} // namespace

// One figure: a tile (label at the top, number at the bottom) or a card (label, number, caption).
class StatFigure : public QAbstractButton {
public:
    // A card has a fixed height of 128, and its width is ignored so that the stretch factors in
    // the wide row share the width out. A tile is fixed at 116 by 92, the same size as an EmptyBox
    // and the height of the sideways strip.
    StatFigure(bool card, QWidget* parent)
        : QAbstractButton(parent)
        , m_card(card) {
        setObjectName(card ? QStringLiteral("statCard") : QStringLiteral("statTile"));
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        if (card) {
            setMinimumWidth(0);
            // Room for a caption of two lines, as a narrow window wraps it.
            setFixedHeight(128);
            setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        } else {
            setFixedSize(116, 92);
        }
    }

    // Keeps a copy of the item for paintEvent, puts the value in as the button text (which
    // paintEvent draws through text()) and mirrors each field as a dynamic property. Figures'
    // click handler reads "route" from these properties. update() is needed because the painting
    // depends on m_item.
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

    // The number is drawn in the danger colour only for an alert item, which in statItems means
    // Overdue above zero.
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
        // The hover or press tint is laid over the surface fill. Pressing wins over hovering.
        if (underMouse() || isDown())
            painter.fillPath(shape, isDown() ? p.pressed() : p.hover());
        // An alert figure gets a danger border at 0.45 opacity instead of the plain line colour.
        painter.setPen(QPen(m_item.alert ? withOpacity(p.danger(), 0.45) : p.line(), 1));
        painter.drawPath(shape);
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
            painter.strokePath(ring, QPen(p.ring(), 2));
        }

        const qreal pad = 14;
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.color(m_item.dot));
        // The 6-pixel dot starts 3 below the pad, so it spans pad+3 to pad+9. Its centre, pad+6,
        // lines up with the middle of the 12-pixel label line.
        painter.drawEllipse(QRectF(pad, pad + 3, 6, 6));
        const QFont label = fonts::font(fonts::sans(), 11, 600, 0.6);
        // The label starts 12 pixels past the pad, after the dot. Its width limit is the widget
        // width minus both pads and that 12.
        paintTextLine(painter, label, 12, QPointF(pad + 12, pad), m_item.label.toUpper(), p.ink2(),
                      width() - 2 * pad - 12);
        // Figures of equal width: the monospaced face.
        const QFont number = fonts::font(fonts::mono(), m_card ? 30 : 26, 500);
        const qreal numberHeight = m_card ? 34 : 30;
        // On a card the number sits under the label at 14+22 = 36. On a tile it is anchored to the
        // bottom instead: 92-14-30 = 48.
        const qreal numberTop = m_card ? pad + 22 : height() - pad - numberHeight;
        paintTextLine(painter, number, numberHeight, QPointF(pad, numberTop), text(), numberColor(),
                      width() - 2 * pad);
        if (m_card) {
            painter.setFont(captionFont());
            painter.setPen(p.muted());
            painter.drawText(captionBox(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_item.caption);
        }
    }

public:
    static QFont captionFont() { return fonts::font(fonts::sans(), 12, 400); }
    // Where the caption wraps: under the number, two lines high.
    QRectF captionBox() const {
        const qreal pad = 14;
        // The box top is 14+22+34+8 = 78: the label offset, the card's number height of 34 and a
        // gap of 8. Its height of 34 holds two 16-pixel lines plus 2. Its bottom at 112 lies
        // inside the card's fixed height of 128.
        return QRectF(pad, pad + 22 + 34 + 8, width() - 2 * pad, 2 * 16 + 2);
    }

private:
    bool m_card;
    StatItem m_item{};
};

namespace {

// A strip that scrolls sideways.
QScrollArea* sidewaysStrip(QWidget* content, QWidget* parent) {
    // The whole content widget goes in as a single chip. The strip's height of 92 matches the
    // tiles and the empty boxes.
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
        // The same size as a tile, so the loading strip has the shape of the strip of tiles it
        // comes before.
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

} // namespace

// ---- The figures block

Figures::Figures(QWidget* parent)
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

    // The error page starts as an empty column. present adds the error card to it when an error
    // first arrives.
    m_error = new QWidget(this);
    m_error->setObjectName(QStringLiteral("statsError"));
    auto* errorColumn = new QVBoxLayout(m_error);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_errorSlot = errorColumn;
    addPage(m_error);

    // The tiles widget gets its parent only when sidewaysStrip adds it to the strip. The cards
    // widget is itself a page, parented to this switch.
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
        // A stretch of 1 on each card, together with its Ignored horizontal size policy, gives the
        // five cards equal widths.
        cardRow->addWidget(card, 1);
        m_cards << card;
        // The tile and the card at the same index both open the same route. The route is read at
        // click time from the property that present sets, so new data needs no reconnecting.
        // onOpen may be unset, which the handler checks.
        for (StatFigure* figure : {tile, card})
            connect(figure, &QAbstractButton::clicked, this, [this, figure] {
                if (onOpen)
                    onOpen(figure->property("route").toString());
            });
    }
    // The loading strip was added first, so it stays the current page until present is first
    // called.
    m_narrow = sidewaysStrip(tiles, this);
    m_narrow->setObjectName(QStringLiteral("statsNarrow"));
    addPage(m_narrow);
    m_wideRow = cards;
    addPage(m_wideRow);
}

// An error wins over a value, and loading is shown when there is neither. The tiles and the cards
// are both filled every time, so whichever page wide selects already holds the latest numbers.
void Figures::present(const AsyncValue<DashboardStats>& stats, bool wide) {
    if (stats.hasError()) {
        const QString text = stats.errorText();
        // The card is remade only when the text differs or none exists yet, so the same error
        // shown again keeps its card. Deleting the old card also takes it out of the error column;
        // deleting a null pointer does nothing.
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
    // Indexes 0 to 4 match the five tiles and cards the constructor made and the five items that
    // statItems returns.
    for (int i = 0; i < 5; ++i) {
        m_tiles[i]->present(items[i]);
        m_cards[i]->present(items[i]);
    }
    show(wide ? m_wideRow : m_narrow);
}

// ---- A titled block

Section::Section(const QString& name, const QString& title, std::function<void()> onViewAll,
                 const QString& emptyIcon, const QString& emptyText, QWidget* parent)
    : QWidget(parent) {
    // The pages are added in the order loading, error, empty, rows. Loading is therefore current
    // until the first present call.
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

void Section::setRows(const QList<QWidget*>& rows) {
    m_rows->setItems(rows);
}

// ---- The needs-you card

NeedsYouCard::NeedsYouCard(QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("needsYouCard"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(4);
    // The heading joins its two words with U+00B7, a middle dot.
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

// The total is overdue plus today. The line joins only the non-zero parts with a middle dot and
// uses the singular for exactly 1. For example, overdue 2 and today 1 give "3" and "2 overdue
// actions · 1 interview today". The route prefers the actions whenever any are overdue, and the
// card hides when both counts are 0.
void NeedsYouCard::present(int overdue, int today) {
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

void NeedsYouCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& p = tokens(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, p.accentTint());
    // Only hover is tinted; unlike StatFigure, this card has no pressed tint.
    if (underMouse())
        painter.fillPath(shape, p.hover());
    painter.setPen(QPen(withOpacity(p.accent(), 0.4), 1));
    painter.drawPath(shape);
}

} // namespace vorlin::dashboard
