/*
 * Shows one company's overview as a scrolling column of cards: pipeline status, interest level,
 * details, links, notes and attachments. present rebuilds every card from m_company, the company
 * as shown. m_given holds the company last passed in, so setCompany ignores a repeat of it. The
 * status picker, the stars and the notes dialog each store a change through the company
 * repository. On success they pass a copy of m_company carrying the change to applyChange, which
 * presents again.
 */
#include "screens/companies/tabs/overview_tab.h"

#include "core/app_theme.h"
#include "core/fonts.h"
#include "core/vorlin_colors.h"
#include "core/web_links.h"
#include "providers/repository_providers.h"
#include "widgets/attachments_section.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_dialog.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/star_row.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/button_text.h>
#include <ui/dialog.h>
#include <ui/keyboard.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace vorlin {

namespace {

// The theme's labelLarge style as a font, used by the Change button.
QFont labelLargeFont() {
    const TextStyle& label = textStyles().labelLarge;
    return fonts::font(label.family, label.size, label.weight);
}

// A label 120 wide and the value beside it.
QWidget* detailRow(const QString& label, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("detailRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(0);
    auto* name = new StyledText(label, TextRole::BodyMedium, row);
    name->setObjectName(QStringLiteral("detailLabel"));
    name->setSize(13);
    name->setColorToken(VorlinColors::ink3Token);
    // A fixed label width lines the values up in one column, and wrapped values stay to its right.
    name->setFixedWidth(120);
    // Top-aligned so the label stays level with the first line of a wrapped value.
    line->addWidget(name, 0, Qt::AlignTop);
    auto* text = new StyledText(value, TextRole::BodyMedium, row);
    text->setObjectName(QStringLiteral("detailValue"));
    text->setSize(13);
    text->setColorToken(VorlinColors::inkToken);
    text->setWrap(true);
    line->addWidget(text, 1);
    return row;
}

// A row of the "Links" card: the icon, the label over the link, and an open-in-new-window mark.
class LinkRow : public QAbstractButton {
public:
    LinkRow(const QString& label, const QString& link, const QString& icon, QWidget* parent)
        : QAbstractButton(parent)
        , m_link(link)
        , m_icon(icon) {
        setObjectName(QStringLiteral("linkRow"));
        kit::ui::setButtonText(this, label);
        setToolTip(link);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // Tab focus only, so a mouse click opens the link without moving focus to the row.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A ring radius of 7 matches the 7-pixel corners of the hover fill.
        kit::ui::addFocusRing(this, 7);
    }

    QString link() const { return m_link; }

    // Fixed at 56 high for two text lines. With mid at 28, the title box runs from 8 to 30 and the
    // link box from 31 to 47.
    QSize sizeHint() const override { return QSize(200, 56); }
    QSize minimumSizeHint() const override { return QSize(0, 56); }

protected:
    // Hover, press and focus share one rounded fill; while pressed it uses the pressed colour.
    void paintEvent(QPaintEvent*) override {
        const VorlinColors& p = tokens(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown() || hasFocus()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 7, 7);
            painter.fillPath(shape, isDown() ? p.pressed() : p.hover());
        }
        const qreal mid = height() / 2.0;
        paintIcon(painter, m_icon, QRectF(0, mid - 9, 18, 18), p.ink3());
        paintIcon(painter, QStringLiteral("open_in_new"), QRectF(width() - 16, mid - 8, 16, 16), p.ink3());
        // Text starts after the 18-pixel icon and a 16-pixel gap, and stops 32 short of the right
        // edge to leave room for the mark. For example, a 300-wide row leaves 234; a very narrow
        // row clamps to 0.
        const qreal left = 18 + 16;
        const qreal textWidth = std::max<qreal>(0, width() - left - 16 - 16);
        const TextStyle& title = textStyles().bodyLarge;
        const QFont titleFont = fonts::font(title.family, title.size, title.weight, title.letterSpacing);
        paintTextLine(painter, titleFont, 22, QPointF(left, mid - 20), kit::ui::shownText(text()), p.ink(),
                      textWidth);
        const QFont linkFont = fonts::font(fonts::sans(), 12);
        // The link is drawn in the accent colour and given the same width as the title.
        paintTextLine(painter, linkFont, 16, QPointF(left, mid + 3), m_link, p.accent(), textWidth);
    }

private:
    QString m_link;
    QString m_icon;
};

// "Edit Notes": the company's notes in a field of up to 8 lines. "Save" stores the text as typed and then
// hands it to `onStored`; a failure keeps the dialog open with the text.
class NotesEditorDialog : public FormDialog {
public:
    // Passes no onSaved to FormDialog; the stored text reaches the caller through onStored
    // instead.
    NotesEditorDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                      QString companyId, const QString& notes, std::function<void(const QString&)> onStored)
        : FormDialog(container, std::move(handle), {},
                     {.name = QStringLiteral("notesEditor"),
                      .title = QStringLiteral("Edit Notes"),
                      .mainLabel = QStringLiteral("Save")})
        , m_companyId(std::move(companyId))
        , m_onStored(std::move(onStored)) {
        m_field = new QPlainTextEdit(this);
        m_field->setObjectName(QStringLiteral("notesEditorField"));
        m_field->setPlaceholderText(QStringLiteral("Add notes about this company\u2026"));
        // Starts with the notes as passed, which may be empty.
        m_field->setPlainText(notes);
        m_field->setTabChangesFocus(true);
        fitTextAreaLines(m_field, 8);
        setFields(m_field);
        setFocusProxy(m_field);
    }

private:
    // The id and the text are copied when Save is pressed. The write and onStored therefore get
    // the same untrimmed text even if the field changes during the write. Only the notes column is
    // written.
    QCoro::Task<void> save() override {
        const QString id = m_companyId;
        const QString text = m_field->toPlainText();
        Write write = [id, text](kit::state::ProviderContainer& container) -> QCoro::Task<void> {
            QJsonObject values{{QStringLiteral("notes"), text}};
            const std::shared_ptr<CompanyRepository> repository = container.read(companyRepositoryProvider);
            co_await repository->updateCompany(id, values);
        };
        // Named: GCC 12 destroys a braced temporary in a co_await expression twice.
        std::function<void()> afterClose = [onStored = m_onStored, text] {
            // onStored may be empty, in which case the callback does nothing.
            if (onStored)
                onStored(text);
        };
        co_await runSave(std::move(write), std::move(afterClose));
    }

    const QString m_companyId;
    const std::function<void(const QString&)> m_onStored;
    QPlainTextEdit* m_field;
};

// One choice of the status picker: the status as a badge.
class StatusOption : public QAbstractButton {
public:
    StatusOption(const QString& status, QWidget* parent)
        : QAbstractButton(parent) {
        setObjectName(QStringLiteral("statusOption"));
        // The status is the button text, read back in paintEvent.
        kit::ui::setButtonText(this, status);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(200, 44); }

protected:
    void paintEvent(QPaintEvent*) override {
        const VorlinColors& p = tokens(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown() || hasFocus()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 7, 7);
            painter.fillPath(shape, isDown() ? p.pressed() : p.hover());
        }
        const QString status = kit::ui::shownText(text());
        const QSize badge = StatusBadge::sizeFor(status, StatusBadgeSize::medium);
        // The medium badge starts 16 from the left and is centred vertically: a badge 24 high in a
        // 44-high row starts at 10.
        StatusBadge::paint(painter, QPointF(16, (height() - badge.height()) / 2.0), status,
                           StatusBadgeSize::medium, p);
    }
};

} // namespace

// A card outlined in the line colour, corners of 12, padded 16: an optional title row over the content.
class OverviewTab::InfoCard : public QWidget {
public:
    // Without a title there is no heading row, and any title button goes unused. The content and a
    // shown button are reparented to the card, so they may be created without a parent.
    InfoCard(const QString& title, QWidget* content, QWidget* titleButton, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("infoCard"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        if (!title.isEmpty()) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            auto* heading = new StyledText(title, TextRole::LabelLarge, this);
            heading->setObjectName(QStringLiteral("infoCardTitle"));
            heading->setWeight(600);
            row->addWidget(heading, 1, Qt::AlignVCenter);
            if (titleButton) {
                titleButton->setParent(this);
                row->addWidget(titleButton, 0, Qt::AlignVCenter);
            }
            column->addLayout(row);
        }
        content->setParent(this);
        column->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VorlinColors& p = tokens(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(p.line(), 1));
        painter.setBrush(p.surface());
        // Inset by half a pixel so the 1-pixel outline falls on whole pixels inside the widget
        // rather than half outside it.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// A linear lookup of a stored origin. For example, "reached_out" gives "Reached Out", while a
// value not in the list, such as "podcast", is shown as stored.
QString OverviewTab::contactOriginLabel(const QString& origin) {
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("applied"), QStringLiteral("Applied")},
        {QStringLiteral("reached_out"), QStringLiteral("Reached Out")},
        {QStringLiteral("inbound_recruiter"), QStringLiteral("Inbound Recruiter")},
        {QStringLiteral("referral"), QStringLiteral("Referral")},
        {QStringLiteral("other"), QStringLiteral("Other")},
    };
    for (const auto& [value, label] : labels) {
        if (value == origin)
            return label;
    }
    return origin;
}

// m_company is the shown company and m_given the last one passed in; both start as the given
// company.
OverviewTab::OverviewTab(Company company, QWidget* parent)
    : ConsumerWidget(parent)
    , m_company(company)
    , m_given(std::move(company)) {
    setObjectName(QStringLiteral("overviewTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("overviewScroll"));
    // Resizable with no horizontal bar, so the cards take the viewport's width and long text wraps
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the content fills its background, so the tab's own background shows
    // through.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(16, 16, 16, 16);
    cards->setSpacing(12);

    // Pipeline status.
    auto* statusRow = new QWidget;
    auto* statusLine = new QHBoxLayout(statusRow);
    statusLine->setContentsMargins(0, 0, 0, 0);
    m_statusBadge = new StatusBadge(QString(), StatusBadgeSize::medium, statusRow);
    m_statusBadge->setObjectName(QStringLiteral("overviewStatusBadge"));
    statusLine->addWidget(m_statusBadge, 0, Qt::AlignVCenter);
    statusLine->addStretch(1);
    auto* change = new IconTextButton(QStringLiteral("edit"), 18, QStringLiteral("Change"), labelLargeFont(),
                                      true, statusRow);
    change->setObjectName(QStringLiteral("changeStatusButton"));
    // The slot cannot await, so the picker coroutine runs detached.
    connect(change, &QAbstractButton::clicked, this,
            [this] { kit::async::runDetached(showStatusPicker(), QStringLiteral("Changing the status")); });
    statusLine->addWidget(change, 0, Qt::AlignVCenter);
    // statusRow was created without a parent; InfoCard reparents it, as it does the contents of
    // the other cards.
    cards->addWidget(new InfoCard(QStringLiteral("Pipeline Status"), statusRow, nullptr, content));

    // Interest level.
    auto* interestRow = new QWidget;
    auto* interestLine = new QHBoxLayout(interestRow);
    interestLine->setContentsMargins(0, 0, 0, 0);
    interestLine->setSpacing(0);
    // Filled stars use a fixed colour rather than a theme token.
    m_stars = new StarRow(28, QColor(0xFF, 0xA0, 0x00), VorlinColors::mutedToken, interestRow);
    m_stars->setObjectName(QStringLiteral("overviewStars"));
    // A tap on star k writes interest_level k. The expected company is built now from m_company
    // and shown only once the write succeeds. For example, tapping the third star stores 3 and
    // then shows 3/5.
    connect(m_stars, &StarRow::starTapped, this, [this](int k) {
        Company::Changes changes;
        changes.interestLevel = k;
        kit::async::runDetached(updateField(QStringLiteral("interest_level"), k, m_company.copyWith(changes)),
                                QStringLiteral("Changing the interest level"));
    });
    interestLine->addWidget(m_stars, 0, Qt::AlignVCenter);
    interestLine->addSpacing(8);
    m_level = new StyledText(QString(), TextRole::BodySmall, interestRow);
    m_level->setObjectName(QStringLiteral("overviewLevel"));
    interestLine->addWidget(m_level, 0, Qt::AlignVCenter);
    interestLine->addStretch(1);
    cards->addWidget(new InfoCard(QStringLiteral("Interest Level"), interestRow, nullptr, content));

    // Details.
    m_details = new QWidget;
    m_details->setObjectName(QStringLiteral("overviewDetails"));
    m_detailRows = new QVBoxLayout(m_details);
    m_detailRows->setContentsMargins(0, 0, 0, 0);
    m_detailRows->setSpacing(0);
    cards->addWidget(new InfoCard(QStringLiteral("Details"), m_details, nullptr, content));

    // Links.
    m_links = new QWidget;
    m_links->setObjectName(QStringLiteral("overviewLinks"));
    m_linkRows = new QVBoxLayout(m_links);
    m_linkRows->setContentsMargins(0, 0, 0, 0);
    m_linkRows->setSpacing(0);
    cards->addWidget(new InfoCard(QStringLiteral("Links"), m_links, nullptr, content));

    // Notes.
    m_notes = new StyledText(QString(), TextRole::BodyMedium);
    m_notes->setObjectName(QStringLiteral("overviewNotes"));
    m_notes->setWrap(true);
    auto* editNotes = new IconButton(QStringLiteral("edit"), 18);
    editNotes->setObjectName(QStringLiteral("editNotesButton"));
    editNotes->setToolTip(QStringLiteral("Edit notes"));
    editNotes->setFixedSize(36, 36);
    connect(editNotes, &QAbstractButton::clicked, this,
            [this] { kit::async::runDetached(showNotesEditor(), QStringLiteral("Editing the notes")); });
    cards->addWidget(new InfoCard(QStringLiteral("Notes"), m_notes, editNotes, content));
    // Kept so that present can put the link rows before it in the tab order.
    m_editNotes = editNotes;

    // Attachments.
    cards->addWidget(new InfoCard(QString(), new AttachmentsSection(QStringLiteral("company"), m_company.id),
                                  nullptr, content));
    // The untitled Attachments card above receives the company id only once, at construction;
    // setCompany does not pass a new id to it.
    cards->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    present();
}

// Compared with m_given, not m_company. If the same company is passed again after a local edit, it
// is ignored and the edit stays shown. A different company replaces both and drops any local
// edits.
void OverviewTab::setCompany(const Company& company) {
    if (company == m_given)
        return;
    m_given = company;
    m_company = company;
    present();
}

// Rebuilds everything from m_company. An unset interest level reads as 0 and shows 0/5, and the
// status badge is hidden when there is no status.
void OverviewTab::present() {
    m_statusBadge->setVisible(m_company.status.has_value());
    m_statusBadge->setStatus(m_company.status.value_or(QString()));

    const int level = m_company.interestLevel.value_or(0);
    m_stars->setLevel(level);
    m_level->setText(QStringLiteral("%1/5").arg(level));

    // Detail rows are deleted and created again on each call; deleting a null widget does nothing.
    while (QLayoutItem* item = m_detailRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString none = QStringLiteral("\u2014");
    // Current Round appears only when set. The other four rows always appear, with an em dash when
    // empty.
    if (m_company.currentRound)
        m_detailRows->addWidget(
            detailRow(QStringLiteral("Current Round"), *m_company.currentRound, m_details));
    m_detailRows->addWidget(
        detailRow(QStringLiteral("Contact Origin"),
                  m_company.contactOrigin ? contactOriginLabel(*m_company.contactOrigin) : none, m_details));
    m_detailRows->addWidget(
        detailRow(QStringLiteral("Industry"), m_company.industry.value_or(none), m_details));
    m_detailRows->addWidget(detailRow(QStringLiteral("Size"), m_company.size.value_or(none), m_details));
    m_detailRows->addWidget(
        detailRow(QStringLiteral("Location"), m_company.location.value_or(none), m_details));

    while (QLayoutItem* item = m_linkRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QList<QWidget*> rows;
    auto addLink = [this, &rows](const QString& label, const QString& link, const QString& icon) {
        auto* row = new LinkRow(label, link, icon, m_links);
        // The click handler keeps its own copy of the link.
        connect(row, &QAbstractButton::clicked, this, [this, link] { openLink(link); });
        m_linkRows->addWidget(row);
        rows << row;
    };
    if (m_company.website)
        addLink(QStringLiteral("Website"), *m_company.website, QStringLiteral("language"));
    if (m_company.glassdoorUrl)
        addLink(QStringLiteral("Glassdoor"), *m_company.glassdoorUrl, QStringLiteral("reviews"));
    // The rows are created after the edit-notes button, so this call places them ahead of it in
    // the tab chain.
    if (!rows.isEmpty())
        kit::ui::tabStopsBefore(rows, m_editNotes);
    if (!m_company.website && !m_company.glassdoorUrl) {
        auto* empty = new StyledText(QStringLiteral("No links added."), TextRole::BodyMedium, m_links);
        empty->setObjectName(QStringLiteral("noLinks"));
        empty->setColorToken(VorlinColors::ink3Token);
        m_linkRows->addWidget(empty);
    }

    // An empty notes string counts as none and shows "No notes." in the fainter ink.
    const bool hasNotes = m_company.notes && !m_company.notes->isEmpty();
    m_notes->setText(hasNotes ? *m_company.notes : QStringLiteral("No notes."));
    m_notes->setColorToken(hasNotes ? VorlinColors::ink2Token : VorlinColors::ink3Token);
}

// Writes one column of the company row through runWrite. It shows `changed` only when the write
// reports success and the tab still exists; on failure the shown company is left as it was.
QCoro::Task<void> OverviewTab::updateField(QString column, QJsonValue value, Company changed) {
    kit::async::Mounted<OverviewTab> mounted(this);
    const QString id = m_company.id;
    QJsonObject values{{column, value}};
    const std::shared_ptr<CompanyRepository> repository = read(companyRepositoryProvider);
    const bool stored = co_await kit::ui::runWrite(
        this, [&]() -> QCoro::Task<void> { co_await repository->updateCompany(id, values); });
    if (stored && mounted)
        applyChange(std::move(changed));
}

// Replaces the shown company and redraws. m_given is not touched, so setCompany still compares
// with what was last passed in.
void OverviewTab::applyChange(Company changed) {
    m_company = std::move(changed);
    present();
}

// Builds one StatusOption per pipeline status, each closing the dialog with its own status, and
// keyboard focus starts on the current one.
QCoro::Task<void> OverviewTab::showStatusPicker() {
    kit::async::Mounted<OverviewTab> mounted(this);
    const QString current = m_company.status.value_or(QString());
    std::function<QWidget*(kit::ui::DialogHandle<QString>)> build =
        [current](kit::ui::DialogHandle<QString> dialog) {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("statusPicker"));
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(2);
            auto* title = new StyledText(QStringLiteral("Change Status"), TextRole::TitleLarge, content);
            title->setObjectName(QStringLiteral("statusPickerTitle"));
            column->addWidget(title);
            column->addSpacing(12);
            for (const QString& status : pipelineStatuses()) {
                auto* option = new StatusOption(status, content);
                QObject::connect(option, &QAbstractButton::clicked, content,
                                 [dialog, status] { dialog.close(status); });
                column->addWidget(option);
                // The keyboard starts on the status the company has.
                if (status == current)
                    content->setFocusProxy(option);
            }
            return content;
        };
    kit::ui::DialogOptions options;
    options.maxWidth = 360;
    const std::optional<QString> chosen =
        co_await kit::ui::showDialog<QString>(this, std::move(build), options);
    // Nothing is written if the dialog was dismissed, the tab is gone, or the same status was
    // picked. A company with no status never matches, so any pick is written.
    if (!mounted || !chosen || *chosen == m_company.status)
        co_return;
    Company::Changes changes;
    changes.status = *chosen;
    co_await updateField(QStringLiteral("status"), *chosen, m_company.copyWith(changes));
}

// self and container are QPointers because the callback may run after the tab is gone. The dialog
// has already stored the text, so the callback only shows it through applyChange, with no second
// write.
QCoro::Task<void> OverviewTab::showNotesEditor() {
    const QPointer<OverviewTab> self(this);
    const QPointer<kit::state::ProviderContainer> container(this->container());
    const QString id = m_company.id;
    const QString current = m_company.notes.value_or(QString());
    std::function<QWidget*(kit::ui::DialogHandle<bool>)> build =
        [self, container, id, current](kit::ui::DialogHandle<bool> handle) -> QWidget* {
        return new NotesEditorDialog(container, std::move(handle), id, current, [self](const QString& text) {
            if (!self)
                return;
            Company::Changes changes;
            changes.notes = text;
            self->applyChange(self->m_company.copyWith(changes));
        });
    };
    kit::ui::DialogOptions options;
    options.maxWidth = 520;
    co_await kit::ui::showDialog<bool>(this, std::move(build), options);
}

// Only text that isWebLink accepts is opened, and it is trimmed of white space first.
void OverviewTab::openLink(const QString& link) {
    // Stored links open only as web addresses.
    if (!isWebLink(link))
        return;
    openLinkQuietly(QUrl(link.trimmed()));
}

} // namespace vorlin
