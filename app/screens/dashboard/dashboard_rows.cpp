/*
 * Builds the row widgets the dashboard's sections show, one free function per kind of row. All of
 * them start from rowFrame's shared frame: a horizontal row with a column of texts in it. Each
 * function returns a new widget with no parent, which the caller passes on to a Section.
 * LeadingBox and CompleteBox draw themselves from theme tokens. sameActions lets the screen tell
 * whether the overdue rows must be remade.
 */
#include "screens/dashboard/dashboard_rows.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/relative_time.h"
#include "core/vorlin_colors.h"
#include "widgets/form_fields.h"
#include "widgets/painting.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace vorlin::dashboard {

namespace {

using dates::usLocale;

// Returns the frame and, through the reference out-parameters, its row layout and the texts widget
// with its column. The texts widget is parented but not yet in the row, so each caller can add it
// after any leading widget and give it stretch 1.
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
    // The tint fills the 34 by 34 box with radius 8. The 18-pixel icon at offset 8 is centred,
    // since 8+18+8 = 34.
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

// An unticked box: a change of it completes the action, and it never shows ticked.
class CompleteBox : public QAbstractButton {
public:
    // The button is never made checkable and nothing paints a tick, so it always looks unticked. A
    // click only emits clicked, and actionRow turns that into the completion callback.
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
        // The 16-radius disc fills the 32-pixel button whenever it is hovered, focused or pressed;
        // the press tint wins.
        if (underMouse() || hasFocus() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isDown() ? p.pressed() : p.hover());
            painter.drawEllipse(centre, 16, 16);
        }
        if (hasFocus())
            paintFocusCircle(painter, QRectF(rect()), p.ring());
        // The 16-pixel box is centred, which in a 32-pixel button puts it from 8 to 24 on both
        // axes.
        QRectF box(0, 0, 16, 16);
        box.moveCenter(centre);
        painter.setPen(QPen(p.ink3(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 3, 3);
    }
};

// Matches type strings exactly. Any other type, including an empty one, gets the generic unchecked
// circle.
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

} // namespace

// A missing company name shows as "Unknown Company". The time is converted to local time and
// formatted in the US locale as weekday, month, day, a middle dot and a 12-hour time.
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
    // The notes are trimmed, so absent or whitespace-only notes add no line. Notes that are shown
    // wrap to at most two lines.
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
    // The pill appears only when a format is set. Its status is always "Interviewing", which
    // selects the pill's look, while its label is the format text.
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

QWidget* actionRow(const OverdueAction& overdue, std::function<void()> onComplete) {
    QWidget* texts;
    QVBoxLayout* column;
    QHBoxLayout* row;
    QWidget* frame = rowFrame(texts, column, row);
    frame->setObjectName(QStringLiteral("overdueActionRow"));
    // The action's id is stored on the frame as a property.
    frame->setProperty("actionId", overdue.action.id);
    // The margins and spacing are tighter than rowFrame's 14 and 12, since the 32-pixel button
    // already leaves 8 pixels around its 16-pixel box.
    row->setContentsMargins(6, 8, 14, 8);
    row->setSpacing(6);
    auto* box = new CompleteBox(frame);
    box->setObjectName(QStringLiteral("overdueCheckbox"));
    box->setAccessibleName(overdue.action.title);
    // With the frame as context, the connection ends when the row is destroyed. The callback is
    // moved into the lambda and takes no arguments.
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
    // The company name takes its preferred width and the due text a fixed width. The stretch after
    // them keeps the two together at the left.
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

// When the description is absent or empty, the type is used as the title instead. The relative
// time is measured against the given now, so every row in one rebuild shares the same reference
// time.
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

// The four-iterator std::equal returns false when the lengths differ. It compares the action and
// the company name pair by pair, in order, so the same actions in a different order count as
// different.
bool sameActions(const QList<OverdueAction>& a, const QList<OverdueAction>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const OverdueAction& x, const OverdueAction& y) {
                          return x.action == y.action && x.companyName == y.companyName;
                      });
}

} // namespace vorlin::dashboard
