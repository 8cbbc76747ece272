/*
 * Shows activity entries as a vertical timeline inside a scroll area, with a placeholder page when
 * the list is empty. Rows are built lazily in batches of 25. setEntries builds the first batch,
 * and scrolling, range changes and resizes schedule more whenever the built end comes within two
 * view heights of the bottom. setEntries reuses built rows by presenting the new data in them and
 * deletes any surplus. A row's note button goes through annotate, which shows a note dialog and
 * passes the trimmed text to the annotate callback if the timeline still exists.
 */
#include "widgets/activity_timeline.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/fonts.h"
#include "core/relative_time.h"
#include "core/vorlin_colors.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/button_text.h>
#include <ui/dialog.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vorlin {

namespace {

// Width of the column that holds each circle. The circle sits centred in it at x = (56 - 36) / 2 =
// 10, and the connector at x = (56 - 2) / 2 = 27.
constexpr int leftColumn = 56;
constexpr int circleSize = 36;
constexpr int typeIconSize = 18;
constexpr int connectorWidth = 2;
// Lines of an entry's text shown while it is collapsed; clicking the text toggles this cap off and
// on.
constexpr int collapsedLines = 4;
// Rows added by each buildMore call.
constexpr int batchSize = 25;

struct TypeLook {
    const char* type;
    const char* icon;
    QRgb color;
};

// Type name, icon name and colour for each activity type; types not listed get the fallbacks in
// iconForType and colorForType.
constexpr TypeLook typeLooks[] = {
    {"Application", "send", 0xFF7B1FA2},
    {"Email", "mail", 0xFF1976D2},
    {"Call", "phone", 0xFF00796B},
    {"Interview", "people", 0xFFE65100},
    {"Offer", "monetization_on", 0xFF2E7D32},
    {"Note", "note", 0xFF5D4037},
    {"Status Change", "timeline", 0xFF0097A7},
    {"Document", "description", 0xFF546E7A},
    {"Action", "check_circle", 0xFF6D4C41},
    {"Calendar", "calendar_today", 0xFFC62828},
};

// Exact, case-sensitive match on the type name; null when none matches.
const TypeLook* lookFor(const QString& type) {
    for (const TypeLook& look : typeLooks)
        if (type == QLatin1String(look.type))
            return &look;
    return nullptr;
}

// A small rounded label: text on a tinted background.
class Tag : public QWidget {
public:
    using Colour = std::function<QColor(const VorlinColors&)>;

    // The fixed size policy makes layouts give the tag exactly its size hint. The colour functions
    // are called at paint time with the widget's current colour tokens.
    Tag(QFont font, QMargins padding, Colour background, Colour foreground, QWidget* parent)
        : QWidget(parent)
        , m_font(std::move(font))
        , m_padding(padding)
        , m_background(std::move(background))
        , m_foreground(std::move(foreground)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setText(const QString& text) {
        m_text = text;
        // The text is mirrored as a dynamic property so it can be read through the property
        // system.
        setProperty("text", text);
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    void setColours(Colour background, Colour foreground) {
        m_background = std::move(background);
        m_foreground = std::move(foreground);
        update();
    }
    QColor backgroundColour() const { return m_background(tokens(this)); }
    QColor foregroundColour() const { return m_foreground(tokens(this)); }

    // Width is the padding plus the text's advance, rounded up; height is the line height rounded
    // up plus the vertical padding. For example, padding of 7 and 7 with an advance of 40.3 gives
    // a width of 55.
    QSize sizeHint() const override {
        const qreal width = m_padding.left() + textAdvance(m_font, m_text) + m_padding.right();
        return QSize(static_cast<int>(std::ceil(width)),
                     static_cast<int>(std::ceil(lineHeight())) + m_padding.top() + m_padding.bottom());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // 0 (the default): the font's own line height.
    void setLineHeight(qreal lineHeight) {
        m_lineHeight = lineHeight;
        updateGeometry();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VorlinColors& p = tokens(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(shape, m_background(p));
        // The text's width limit is the width inside the padding.
        paintTextLine(painter, m_font, lineHeight(), QPointF(m_padding.left(), m_padding.top()), m_text,
                      m_foreground(p), width() - m_padding.left() - m_padding.right());
    }

private:
    // A line height set above zero wins; otherwise it is the ascent plus the descent of the tag's
    // font.
    qreal lineHeight() const {
        if (m_lineHeight > 0)
            return m_lineHeight;
        const QFontMetricsF metrics(m_font);
        return metrics.ascent() + metrics.descent();
    }

    QFont m_font;
    QMargins m_padding;
    QString m_text;
    Colour m_background;
    Colour m_foreground;
    qreal m_lineHeight = 0;
};

class SmallIcon : public QWidget {
public:
    SmallIcon(QString icon, int size, VorlinColors::Token token, QWidget* parent)
        : QWidget(parent)
        , m_icon(std::move(icon))
        , m_token(token) {
        // Square and fixed at the given size.
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintIcon(painter, m_icon, QRectF(rect()), tokens(this).color(m_token));
    }

private:
    QString m_icon;
    VorlinColors::Token m_token;
};

// The note under an entry: an edit-note icon and the note in italics, in a bordered box.
class AnnotationBox : public QWidget {
public:
    explicit AnnotationBox(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("timelineAnnotation"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(4);
        row->addWidget(new SmallIcon(QStringLiteral("edit_note"), 14, VorlinColors::ink3Token, this), 0,
                       Qt::AlignVCenter);
        m_text = new StyledText(QString(), TextRole::BodySmall, this);
        m_text->setObjectName(QStringLiteral("timelineAnnotationText"));
        m_text->setItalic(true);
        m_text->setColorToken(VorlinColors::ink3Token);
        m_text->setWrap(true);
        row->addWidget(m_text, 1, Qt::AlignVCenter);
    }
    void setText(const QString& text) { m_text->setText(text); }

protected:
    void paintEvent(QPaintEvent*) override {
        const VorlinColors& p = tokens(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Inset by half a pixel so that the one-pixel border falls on pixel centres and stays
        // within the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, p.sunken());
        painter.setPen(QPen(p.line(), 1));
        painter.drawPath(shape);
    }

private:
    StyledText* m_text;
};

// Absolute time for the tooltip, in local time and the US locale: month abbreviation, day, year
// and 24-hour time.
QString tooltipTime(const QDateTime& moment) {
    return dates::usLocale().toString(moment.toLocalTime(), QStringLiteral("MMM d, yyyy HH:mm"));
}

} // namespace

// One entry: the coloured circle in the left column (joined to the next entry by a line unless it is
// the last), and on the right the header, the text, the note and the note button.
class ActivityTimeline::Entry : public QWidget {
public:
    // Parented to the timeline's scroll content. The index is fixed here and names the entry in
    // m_entries that the note button annotates, so a row is always presented the entry at its own
    // index.
    Entry(ActivityTimeline* timeline, int index)
        : QWidget(timeline->m_content)
        , m_timeline(timeline)
        , m_index(index) {
        setObjectName(QStringLiteral("timelineEntry"));
        setProperty("index", index);
        auto* column = new QVBoxLayout(this);
        // The left margin clears the circle column plus 4 pixels; the bottom margin of 20 is the
        // gap the connector crosses to reach the next circle.
        column->setContentsMargins(leftColumn + 4, 0, 16, 20);
        column->setSpacing(0);

        auto* header = new QHBoxLayout;
        header->setSpacing(0);
        header->setContentsMargins(0, 0, 0, 0);
        // Starts without colour functions; present supplies them from the entry's type, so present
        // must run before this tag paints.
        m_type = new Tag(fonts::font(fonts::sans(), 10, 700, 0.5), QMargins(7, 2, 7, 2), {}, {}, this);
        m_type->setObjectName(QStringLiteral("timelineType"));
        header->addWidget(m_type, 0, Qt::AlignVCenter);
        header->addSpacing(8);
        const TextStyle& small = textStyles().labelSmall;
        // Uses the label style's line height rather than the font's own, so it lines up with that
        // text style.
        m_source = new Tag(
            small.font(), QMargins(6, 2, 6, 2), [](const VorlinColors& p) { return p.sunken(); },
            [](const VorlinColors& p) { return p.ink3(); }, this);
        m_source->setLineHeight(small.lineHeight());
        m_source->setObjectName(QStringLiteral("timelineSource"));
        header->addWidget(m_source, 0, Qt::AlignVCenter);
        header->addStretch(1);
        m_time = new StyledText(QString(), TextRole::BodySmall, this);
        m_time->setObjectName(QStringLiteral("timelineTime"));
        m_time->setColorToken(VorlinColors::ink3Token);
        header->addWidget(m_time, 0, Qt::AlignVCenter);
        column->addLayout(header);

        column->addSpacing(6);
        m_text = new StyledText(QString(), TextRole::BodyMedium, this);
        m_text->setObjectName(QStringLiteral("timelineText"));
        m_text->setWrap(true);
        m_text->setMaxLines(collapsedLines);
        m_text->setClickable(true);
        // Clicking the text toggles between the capped height and the full height.
        QObject::connect(m_text, &StyledText::clicked, this, [this] { setExpanded(!m_expanded); });
        column->addWidget(m_text);

        m_noteArea = new QWidget(this);
        auto* noteLayout = new QVBoxLayout(m_noteArea);
        noteLayout->setContentsMargins(0, 6, 0, 0);
        m_note = new AnnotationBox(m_noteArea);
        noteLayout->addWidget(m_note);
        column->addWidget(m_noteArea);

        column->addSpacing(4);
        m_button = new IconTextButton(QStringLiteral("add_comment"), 14, QString(),
                                      fonts::font(fonts::sans(), 12, 500), true, this);
        m_button->setObjectName(QStringLiteral("timelineNoteButton"));
        // Goes back to the timeline by index, so the dialog opens for the entry this row currently
        // shows.
        QObject::connect(m_button, &QAbstractButton::clicked, this,
                         [this] { m_timeline->annotate(m_index); });
        column->addWidget(m_button, 0, Qt::AlignLeft);
    }

    // Fills the row from one entry: last decides whether the connector is drawn, and now is the
    // reference moment for the relative time.
    void present(const ActivityLog& entry, bool last, const QDateTime& now) {
        m_last = last;
        setProperty("last", last);
        m_color = colorForType(entry.type);
        m_icon = iconForType(entry.type);
        setProperty("iconName", m_icon);
        setProperty("typeColor", m_color);
        m_type->setText(entry.type);
        const QColor color = m_color;
        // The tag's colours are fixed to this type's colour whatever the palette: text at full
        // strength, background at 10 percent opacity.
        m_type->setColours([color](const VorlinColors&) { return withOpacity(color, 0.10); },
                           [color](const VorlinColors&) { return color; });
        // The source tag is hidden when no source is set or the source is manual.
        const bool showSource = entry.source && *entry.source != QLatin1String("manual");
        m_source->setText(entry.source.value_or(QString()));
        m_source->setVisible(showSource);
        m_time->setText(relativeTime(entry.occurredAt, now));
        m_time->setToolTip(tooltipTime(entry.occurredAt));
        // Without a description, the type name is shown as the text.
        m_text->setText(entry.description.value_or(entry.type));
        // The note area appears only when the entry has an annotation, and the button's wording
        // follows the same test.
        m_noteArea->setVisible(entry.annotation.has_value());
        m_note->setText(entry.annotation.value_or(QString()));
        kit::ui::setButtonText(m_button,
                               entry.annotation ? QStringLiteral("Edit note") : QStringLiteral("Add note"));
        // The new wording changes the button's width, so its geometry is refreshed.
        m_button->updateGeometry();
        update();
    }

    void setExpanded(bool expanded) {
        m_expanded = expanded;
        setProperty("expanded", expanded);
        // A limit of 0 is passed when expanded, lifting the four-line cap.
        m_text->setMaxLines(expanded ? 0 : collapsedLines);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The circle is tinted at 12 percent of the type colour, and the icon is inset by (36 -
        // 18) / 2 = 9 pixels on each side.
        const QRectF circle((leftColumn - circleSize) / 2.0, 0, circleSize, circleSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(m_color, 0.12));
        painter.drawEllipse(circle);
        const qreal inset = (circleSize - typeIconSize) / 2.0;
        paintIcon(painter, m_icon, circle.adjusted(inset, inset, -inset, -inset), m_color);
        // The connector runs from the circle's bottom to the row's bottom edge; rows have no
        // spacing, so it meets the next row's circle.
        if (!m_last)
            painter.fillRect(QRectF((leftColumn - connectorWidth) / 2.0, circleSize, connectorWidth,
                                    height() - circleSize),
                             tokens(this).line());
    }

private:
    ActivityTimeline* m_timeline;
    int m_index;
    bool m_last = false;
    bool m_expanded = false;
    QColor m_color;
    QString m_icon;
    Tag* m_type;
    Tag* m_source;
    StyledText* m_time;
    StyledText* m_text;
    QWidget* m_noteArea;
    AnnotationBox* m_note;
    IconTextButton* m_button;
};

// The clock defaults to the current time; setClock can replace it.
ActivityTimeline::ActivityTimeline(const QList<ActivityLog>& entries, AnnotateCallback onAnnotate,
                                   QWidget* parent)
    : QWidget(parent)
    , m_onAnnotate(std::move(onAnnotate))
    , m_clock([] { return QDateTime::currentDateTime(); }) {
    setObjectName(QStringLiteral("activityTimeline"));
    // Page 0 is the empty message and page 1 the scroll area; setEntries switches between them.
    m_stack = new QStackedLayout(this);

    auto* emptyPage = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(32, 32, 32, 32);
    m_empty = new StyledText(QStringLiteral("No activity yet."), TextRole::BodyMedium, emptyPage);
    m_empty->setObjectName(QStringLiteral("timelineEmpty"));
    emptyLayout->addWidget(m_empty, 0, Qt::AlignCenter);
    m_stack->addWidget(emptyPage);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("timelineList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Widget-resizable, so the content widget keeps the view's width; with the horizontal bar off,
    // rows wrap rather than scroll sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 8, 0, 8);
    m_column->setSpacing(0);
    // A trailing stretch keeps rows packed at the top; buildMore inserts each row at its index,
    // which keeps the stretch last.
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    m_stack->addWidget(m_scroll);

    // Scrolling, or a change in content height, may bring the built end near the view's bottom.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleBuildMore(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { scheduleBuildMore(); });
    setEntries(entries);
}

// Surplus rows are deleted from the end and the rest are presented again, since the entry at each
// index and the last entry may have changed. For example, with 30 rows built and 10 new entries,
// rows 10 to 29 go, rows 0 to 9 show the new entries and row 9 is marked last.
void ActivityTimeline::setEntries(const QList<ActivityLog>& entries) {
    m_entries = entries;
    while (m_rows.size() > m_entries.size())
        delete m_rows.takeLast();
    // One moment for all rows, so their relative times agree.
    const QDateTime now = m_clock();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->present(m_entries[i], i == m_entries.size() - 1, now);
    m_stack->setCurrentIndex(m_entries.isEmpty() ? 0 : 1);
    // Builds the next batch whether or not the view is near the end, so a newly set list always
    // shows rows.
    buildMore();
}

void ActivityTimeline::setOnAnnotate(AnnotateCallback onAnnotate) {
    m_onAnnotate = std::move(onAnnotate);
}

void ActivityTimeline::setClock(Clock clock) {
    // A null clock restores the current-time clock; the rows are presented again so their relative
    // times follow the new clock.
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
    setEntries(m_entries);
}

int ActivityTimeline::builtEntryCount() const {
    return static_cast<int>(m_rows.size());
}

QString ActivityTimeline::iconForType(const QString& type) {
    const TypeLook* look = lookFor(type);
    return look ? QString::fromLatin1(look->icon) : QStringLiteral("circle");
}

QColor ActivityTimeline::colorForType(const QString& type) {
    const TypeLook* look = lookFor(type);
    // Types without a look get a fixed fallback colour.
    return QColor::fromRgba(look ? look->color : 0xFF757575);
}

void ActivityTimeline::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleBuildMore();
}

void ActivityTimeline::scheduleBuildMore() {
    // Does nothing while a check is pending or once every entry has a row, so many scroll signals
    // in one pass lead to a single check.
    if (m_buildScheduled || m_rows.size() >= m_entries.size())
        return;
    m_buildScheduled = true;
    // Deferred to the event loop so that the layout and the scroll range settle before the
    // distance is measured.
    QTimer::singleShot(0, this, [this] {
        m_buildScheduled = false;
        // For example, with a maximum of 2,000, a value of 1,500 and a 400-pixel view, the gap of
        // 500 is under 800 and another batch is built.
        const QScrollBar* bar = m_scroll->verticalScrollBar();
        // More rows once the end of what is built comes near the bottom of the view.
        if (bar->maximum() - bar->value() < 2 * m_scroll->viewport()->height())
            buildMore();
    });
}

void ActivityTimeline::buildMore() {
    // At most 25 more rows, never past the number of entries. For example, 60 entries with 50 rows
    // built give a target of 60.
    const qsizetype target = std::min<qsizetype>(m_entries.size(), m_rows.size() + batchSize);
    if (m_rows.size() >= target)
        return;
    const QDateTime now = m_clock();
    while (m_rows.size() < target) {
        const int index = static_cast<int>(m_rows.size());
        auto* row = new Entry(this, index);
        // Only the final entry's row is marked last, so it alone draws no connector.
        row->present(m_entries[index], index == m_entries.size() - 1, now);
        m_column->insertWidget(index, row);
        m_rows.append(row);
    }
    // Checks again after each batch, so rows keep coming until the view is filled or every entry
    // has a row.
    scheduleBuildMore();
}

void ActivityTimeline::annotate(int index) {
    // An index out of range does nothing, as when the entries have shrunk.
    if (index < 0 || index >= m_entries.size())
        return;
    // A copy, so the dialog and the callback see this entry even if setEntries replaces the list
    // meanwhile.
    const ActivityLog entry = m_entries[index];
    kit::async::runDetached(
        [this, entry]() -> QCoro::Task<void> {
            // Tracks whether the timeline still exists after the dialog, since the coroutine
            // outlives this call.
            kit::async::Mounted<ActivityTimeline> mounted(this);
            const std::optional<QString> text = co_await showAnnotateDialog(this, entry.annotation);
            // A cancelled dialog yields none and ends here, as does a timeline that has gone or
            // has no callback.
            if (!text || mounted.gone() || !m_onAnnotate)
                co_return;
            // The callback is copied before it is awaited, so replacing m_onAnnotate during the
            // save leaves the running one intact.
            const AnnotateCallback onAnnotate = m_onAnnotate;
            co_await onAnnotate(entry, *text);
        },
        QStringLiteral("ActivityTimeline: saving a note"));
}

QCoro::Task<std::optional<QString>> ActivityTimeline::showAnnotateDialog(QWidget* anchor,
                                                                         std::optional<QString> current) {
    const QString initial = current.value_or(QString());
    // Builds the dialog's content: Cancel cancels the dialog, and Save closes it with the field's
    // text trimmed, which may be empty.
    std::function<QWidget*(kit::ui::DialogHandle<QString>)> build =
        [initial](kit::ui::DialogHandle<QString> dialog) {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(16);
            auto* title = new StyledText(QStringLiteral("Add Note"), TextRole::TitleLarge, content);
            title->setObjectName(QStringLiteral("annotationDialogTitle"));
            column->addWidget(title);
            // The note grows from one line to four, then scrolls.
            auto* field = new GrowingTextArea(QStringLiteral("annotationField"), 1, 4, content);
            field->setPlaceholderText(QStringLiteral("Your annotation\u2026"));
            field->setPlainText(initial);
            field->setMinimumWidth(320);
            field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            column->addWidget(field);
            // Focus given to the content goes to the field.
            content->setFocusProxy(field);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            buttons->addStretch(1);
            auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
            cancel->setObjectName(QStringLiteral("annotationCancel"));
            setVariant(cancel, variant::text);
            auto* save = new QPushButton(QStringLiteral("Save"), content);
            save->setObjectName(QStringLiteral("annotationSave"));
            setVariant(save, variant::text);
            buttons->addWidget(cancel);
            buttons->addWidget(save);
            column->addLayout(buttons);
            QObject::connect(cancel, &QPushButton::clicked, content, [dialog] { dialog.cancel(); });
            QObject::connect(save, &QPushButton::clicked, content,
                             [dialog, field] { dialog.close(field->toPlainText().trimmed()); });
            return content;
        };
    kit::ui::DialogOptions options;
    // The dialog is at most 440 pixels wide.
    options.maxWidth = 440;
    co_return co_await kit::ui::showDialog<QString>(anchor, std::move(build), options);
}

} // namespace vorlin
