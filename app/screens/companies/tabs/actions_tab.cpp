/*
 * Shows a company's action items as a list of rows. A provider fetches the items per company id
 * and is tied to writes on the action_items table through refreshOnWrites. rebuild splits the
 * items into pending and completed, sorts the pending ones and hands RowList rows that build
 * ActionTile widgets when the list needs them. A tile's checkbox calls toggle, and its swipe or
 * context menu calls remove; both go through runWrite. An item being deleted is hidden at once
 * through m_swipedAway, and remove's failure handler takes it back out so the row comes back.
 */
#include "screens/companies/tabs/actions_tab.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/icons.h"
#include "core/labels.h"
#include "models/action_item.h"
#include "providers/repository_providers.h"
#include "repositories/action_repository.h"
#include "screens/actions/add_action_dialog.h"
#include "widgets/date_picker.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_dialog.h"
#include "widgets/form_fields.h"
#include "widgets/painting.h"
#include "widgets/priority_badge.h"
#include "widgets/row_list.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <state/state.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProviderFamily;
using kit::state::Ref;

namespace {

// A family keyed by company id, so each tab reads the list for its own company; reload invalidates
// the entry for this tab's id.
const FutureProviderFamily<QList<ActionItem>, QString> actionsProvider{
    [](Ref& ref, const QString& companyId) -> QCoro::Task<QList<ActionItem>> {
        refreshOnWrites(ref, {QStringLiteral("action_items")});
        const std::shared_ptr<ActionRepository> repository = ref.watch(actionRepositoryProvider);
        co_return co_await repository->fetchActionItems(companyId);
    },
    {.autoDispose = true, .name = "actions"}};

using dates::usLocale;

// Turns the stored priority text into a sort rank. No priority, or any text other than the three
// known words, ranks 0 and sorts after low.
int priorityRank(const std::optional<QString>& priority) {
    if (priority == QStringLiteral("high"))
        return 3;
    if (priority == QStringLiteral("medium"))
        return 2;
    if (priority == QStringLiteral("low"))
        return 1;
    return 0;
}

// Higher rank first; within a rank dated items by due date, then undated ones. Sorted stably, so items
// that tie keep the fetched order; each item's key is read once.
void sortPending(QList<ActionItem>& pending) {
    // The sort fields are worked out once per item. index points back into `pending`, so the
    // sorted list is rebuilt by copying the items in key order.
    struct Key {
        int rank;
        bool dated;
        qint64 due;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(static_cast<size_t>(pending.size()));
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const ActionItem& action = pending[i];
        // An undated item gets due 0, but the comparator reads due only when both items are dated,
        // so that 0 never decides the order.
        keys.push_back({priorityRank(action.priority), action.dueDate.has_value(),
                        action.dueDate ? action.dueDate->toMSecsSinceEpoch() : 0, i});
    }
    // Example: high undated (3) comes before medium dated (2). Medium due Mar 1 comes before
    // medium due Mar 5. Within one rank a dated item comes before an undated one, and two undated
    // items compare equal, so they keep their fetched order.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.rank != b.rank)
            return a.rank > b.rank;
        if (a.dated && b.dated)
            return a.due < b.due;
        return a.dated && !b.dated;
    });
    QList<ActionItem> sorted;
    sorted.reserve(pending.size());
    for (const Key& key : keys)
        sorted.append(pending[key.index]);
    pending = std::move(sorted);
}

// An undated item is never overdue, and neither is a completed one, so a completed item's due line
// keeps the ink3 colour.
bool isOverdue(const ActionItem& action, const QDateTime& now) {
    return !action.completed && action.dueDate && *action.dueDate < now;
}

// Rows with the same optional lines are equally high.
const QString& shapeOf(const ActionItem& action) {
    // Eight keys are built once, one for each mix of the three optional lines, with description as
    // 4, due date as 2 and priority as 1. Because they are static, the returned reference stays
    // valid after the call.
    static const QStringList shapes = [] {
        QStringList all;
        for (int i = 0; i < 8; ++i)
            all << QStringLiteral("action:%1").arg(i);
        return all;
    }();
    // Example: a description and a priority but no date give 4+0+1=5, so "action:5". An empty
    // description counts as absent, matching ActionTile, which adds no line for it.
    const bool described = action.description && !action.description->isEmpty();
    return shapes[(described ? 4 : 0) + (action.dueDate ? 2 : 0) + (action.priority ? 1 : 0)];
}

QWidget* sectionHeader(const QString& title) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("actionsSectionHeader"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 8, 0, 0);
    // The title is upper-cased, spaced out and drawn in ink3.
    auto* text = new StyledText(title.toUpper(), TextRole::LabelSmall, box);
    text->setObjectName(QStringLiteral("actionsSectionTitle"));
    text->setLetterSpacing(1.2);
    text->setColorToken(VorlinColors::ink3Token);
    row->addWidget(text);
    return box;
}

// The checkbox of a row. It shows the stored state only: a click asks for the change, and the box
// follows once the item has been written and fetched again.
class ActionCheckBox : public QAbstractButton {
public:
    ActionCheckBox(bool checked, QWidget* parent)
        : QAbstractButton(parent) {
        setCheckable(true);
        setChecked(checked);
        // The 32-pixel square is the click and hover area; the drawn box inside it is 18 pixels.
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Left empty so a click does not flip the checked state here. The box keeps the stored value
    // until a rebuild makes a new tile.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& palette = tokens(this);
        const QPointF centre = QRectF(rect()).center();
        // Hover gives a light circle, while pressing or focus gives the stronger pressed colour.
        if (underMouse() || hasFocus() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isDown() || hasFocus() ? palette.pressed() : palette.hover());
            painter.drawEllipse(centre, 16, 16);
        }
        if (hasFocus())
            paintFocusCircle(painter, QRectF(rect()), palette.ring());
        // The check mark points below are offsets inside this 18-pixel box.
        QRectF box(0, 0, 18, 18);
        box.moveCenter(centre);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.accent());
            painter.drawRoundedRect(box, 4, 4);
            QPainterPath check;
            check.moveTo(box.left() + 4.2, box.top() + 9.4);
            check.lineTo(box.left() + 7.6, box.top() + 12.6);
            check.lineTo(box.left() + 13.8, box.top() + 5.8);
            painter.setPen(QPen(palette.onAccent(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(check);
        } else {
            // Inset by 1 so the 2-pixel pen stays within the 18-pixel box.
            painter.setPen(QPen(palette.ink3(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        }
    }

    // Repaints because the hover circle depends on underMouse, and WA_Hover makes these events
    // arrive.
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

// A one-line text that can be struck through.
class TitleText : public StyledText {
public:
    using StyledText::StyledText;

    // Also sets a dynamic "struckThrough" property that reflects the current state.
    void setStruckThrough(bool struck) {
        m_struck = struck;
        setProperty("struckThrough", struck);
        update();
    }

protected:
    // The base text is painted first. The line runs from x 0 to the text's advance, capped at the
    // widget width. Its y is the baseline less the font's strike-out position, and the pen is at
    // least 1 pixel wide.
    void paintEvent(QPaintEvent* event) override {
        StyledText::paintEvent(event);
        if (!m_struck || text().isEmpty())
            return;
        const QFont font = textFont();
        const QFontMetricsF metrics(font);
        const qreal end = std::min<qreal>(metrics.horizontalAdvance(text()), width());
        const qreal y = baselineInLineBox(font, lineHeightPixels()) - metrics.strikeOutPos();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(currentColor(), std::max<qreal>(1, metrics.lineWidth())));
        painter.drawLine(QPointF(0, y), QPointF(end, y));
    }

private:
    bool m_struck = false;
};

// One action item. The card can be dragged (mouse or touch) to the left over a band in the danger tint;
// let go past `dismissShare` of the width it runs onDelete, else it springs back. Wheel and touchpad
// scrolling never moves it: they scroll the list. Its context menu (right click, the Menu key) offers
// the same delete.
class ActionTile : public QWidget {
public:
    // Example: on a 300-wide tile, letting go at offset -120 or further left deletes the item.
    static constexpr qreal dismissShare = 0.4;

    ActionTile(const ActionItem& action, bool overdue, std::function<void()> onToggle,
               std::function<void()> onDelete)
        : m_onDelete(std::move(onDelete)) {
        setObjectName(QStringLiteral("actionTile"));
        setProperty("actionId", action.id);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

        // The card is a child that setOffset slides sideways; the tile's own area behind it shows
        // the danger band.
        m_card = new TabCard(this);
        m_card->setObjectName(QStringLiteral("actionTileCard"));
        auto* row = static_cast<QHBoxLayout*>(m_card->layout());
        row->setContentsMargins(8, 10, 16, 10);
        row->setSpacing(8);

        auto* checkbox = new ActionCheckBox(action.completed, m_card);
        checkbox->setObjectName(QStringLiteral("actionCheckbox"));
        checkbox->setAccessibleName(action.title);
        // onToggle is moved into the lambda, and an empty function is skipped.
        connect(checkbox, &QAbstractButton::clicked, this, [onToggle = std::move(onToggle)] {
            if (onToggle)
                onToggle();
        });
        row->addWidget(checkbox, 0, Qt::AlignVCenter);

        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        auto* title = new TitleText(action.title, TextRole::BodyLarge, m_card);
        title->setObjectName(QStringLiteral("actionTitle"));
        if (action.completed) {
            title->setStruckThrough(true);
            title->setColorToken(VorlinColors::ink3Token);
        }
        texts->addWidget(title);
        if (action.description && !action.description->isEmpty()) {
            auto* description = new StyledText(*action.description, TextRole::BodySmall, m_card);
            description->setObjectName(QStringLiteral("actionDescription"));
            texts->addWidget(description);
        }
        if (action.dueDate) {
            // The date is shown in US format with month and day but no year, e.g. "Due Mar 5".
            auto* due = new StyledText(QStringLiteral("Due ") + usLocale().toString(*action.dueDate, "MMM d"),
                                       TextRole::BodySmall, m_card);
            due->setObjectName(QStringLiteral("actionDue"));
            due->setColorToken(overdue ? VorlinColors::dangerToken : VorlinColors::ink3Token);
            texts->addWidget(due);
        }
        row->addLayout(texts, 1);

        if (action.priority) {
            auto* badge = new PriorityBadge(action.priority, m_card);
            badge->setObjectName(QStringLiteral("actionPriority"));
            row->addWidget(badge, 0, Qt::AlignVCenter);
        }

        // Springs the offset back to 0 over 180 ms, and each animated value moves the card.
        m_spring = new QVariantAnimation(this);
        m_spring->setDuration(180);
        m_spring->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_spring, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setOffset(value.toReal()); });
    }

    // The tile takes the card's size, so its fixed height is the card's height for this mix of
    // lines.
    QSize sizeHint() const override { return m_card->sizeHint(); }
    QSize minimumSizeHint() const override { return QSize(0, m_card->minimumSizeHint().height()); }

protected:
    // The card fills the tile at its current offset, so a resize during a drag or spring does not
    // snap it back to 0.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_card->setGeometry(static_cast<int>(std::lround(m_offset)), 0, width(), height());
    }

    void paintEvent(QPaintEvent*) override {
        // At rest the card covers the whole tile, so the band is painted only while the card is
        // shifted left.
        if (m_offset >= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& palette = tokens(this);
        QPainterPath band;
        band.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(band, palette.dangerBg());
        const qreal icon = 24;
        // The 24-pixel icon sits 20 pixels from the right edge and is centred vertically, so it
        // shows first as the card slides left.
        const QRectF iconRect(width() - 20 - icon, (height() - icon) / 2, icon, icon);
        paintIcon(painter, QStringLiteral("delete_outline"), iconRect, palette.danger());
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        // Accepted even after dismissal, so the event does not reach the parent; once the tile is
        // gone, no menu opens.
        event->accept();
        if (m_gone)
            return;
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("actionTileMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* remove =
            menu->addAction(vorlinIcon(QStringLiteral("delete_outline"), false, tokens(this).danger()),
                            QStringLiteral("Delete"));
        remove->setObjectName(QStringLiteral("actionTileDelete"));
        connect(remove, &QAction::triggered, this, [this] { dismiss(); });
        // A mouse request opens the menu at the cursor. A keyboard request opens it at the tile's
        // centre.
        const QPoint at = event->reason() == QContextMenuEvent::Mouse
                              ? event->globalPos()
                              : mapToGlobal(QPoint(width() / 2, height() / 2));
        menu->popup(at);
    }

    // Only the left button starts tracking. The offset is recorded at press time, so pressing
    // during a spring-back carries on from where the card is.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || m_gone) {
            QWidget::mousePressEvent(event);
            return;
        }
        m_pressed = true;
        m_dragging = false;
        m_pressAt = event->position();
        m_startOffset = m_offset;
        m_spring->stop();
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_pressed) {
            QWidget::mouseMoveEvent(event);
            return;
        }
        const QPointF moved = event->position() - m_pressAt;
        // A drag starts only once the horizontal move reaches the start-drag distance and is
        // larger than the vertical one. Until then, moves are ignored, so mostly vertical motion
        // never shifts the card.
        if (!m_dragging) {
            if (std::abs(moved.x()) < QApplication::startDragDistance() ||
                std::abs(moved.x()) <= std::abs(moved.y()))
                return;
            m_dragging = true;
        }
        // The offset is kept within -width to 0, so the card never moves right of its rest place.
        // Example: width 300, start 0, moved -350 gives -300.
        setOffset(std::clamp(m_startOffset + moved.x(), -qreal(width()), qreal(0)));
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_pressed || event->button() != Qt::LeftButton) {
            QWidget::mouseReleaseEvent(event);
            return;
        }
        m_pressed = false;
        event->accept();
        // A press without a drag, a plain click, only clears the pressed flag.
        if (m_dragging) {
            m_dragging = false;
            settle();
        }
    }

private:
    // The card moves by whole pixels, while m_offset keeps the fraction that settle compares
    // against the threshold.
    void setOffset(qreal offset) {
        m_offset = offset;
        m_card->move(static_cast<int>(std::lround(offset)), 0);
        update();
    }

    void dismiss() {
        // m_gone makes the menu and the drag delete an item once only; it also blocks further
        // presses and menus.
        if (m_gone)
            return;
        m_gone = true;
        m_spring->stop();
        setOffset(-width());
        // The tab rebuilds its rows on a later turn, so this tile outlives the call.
        if (m_onDelete)
            m_onDelete();
    }

    void settle() {
        if (m_gone)
            return;
        // Example: width 300 gives a threshold of -120, so -130 deletes and -100 springs back.
        if (m_offset <= -dismissShare * width()) {
            dismiss();
            return;
        }
        if (m_offset == 0)
            return;
        // Springs back from wherever the card was let go.
        m_spring->setStartValue(m_offset);
        m_spring->setEndValue(qreal(0));
        m_spring->start();
    }

    TabCard* m_card;
    std::function<void()> m_onDelete;
    QVariantAnimation* m_spring;
    qreal m_offset = 0;
    qreal m_startOffset = 0;
    QPointF m_pressAt;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_gone = false;
};

} // namespace

// Sets up the empty-state text and the floating "Add Action" button.
ActionsTab::ActionsTab(QString companyId, QWidget* parent)
    : CompanyTabPage(std::move(companyId), QStringLiteral("actions"),
                     {QStringLiteral("check_circle"), QStringLiteral("No actions yet"),
                      QStringLiteral("Add action items to track follow-ups and tasks.")},
                     QStringLiteral("add"), QStringLiteral("Add Action"), parent) {}

void ActionsTab::rebuild() {
    // Watching the provider makes a later value, error or refetch call rebuild again.
    const AsyncValue<QList<ActionItem>> state = watch(actionsProvider(companyId()));
    if (state.hasError()) {
        showError(state.errorText());
        return;
    }
    if (!state.hasValue()) {
        showLoading();
        return;
    }
    QList<ActionItem> pending;
    QList<ActionItem> completed;
    for (const ActionItem& action : state.value()) {
        // Items in m_swipedAway are left out before the empty check, so swiping the last item away
        // shows the empty state.
        if (m_swipedAway.contains(action.id))
            continue;
        (action.completed ? completed : pending).append(action);
    }
    if (pending.isEmpty() && completed.isEmpty()) {
        showEmpty();
        return;
    }
    sortPending(pending);

    // now is read once, so every row is judged against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // Row callbacks can outlive the tab, so they hold a QPointer and check it before use.
    const QPointer<ActionsTab> self(this);
    QList<RowList::Row> rows;
    // The two extra slots are for the two section headers.
    rows.reserve(pending.size() + completed.size() + 2);
    auto addSection = [&](const QString& title, const QList<ActionItem>& actions) {
        if (actions.isEmpty())
            return;
        // A header row is keyed "section:" plus the title and uses the shared "section" shape.
        rows << RowList::Row::of(
            QStringLiteral("section:") + title, title, [title] { return sectionHeader(title); },
            QStringLiteral("section"));
        for (const ActionItem& action : actions) {
            const bool overdue = isOverdue(action, now);
            // The factory captures copies of the item and its flag, so a tile can be built after
            // this loop has ended.
            auto make = [self, action, overdue]() -> QWidget* {
                return new ActionTile(
                    action, overdue,
                    [self, action] {
                        if (self)
                            kit::async::runDetached(self->toggle(action),
                                                    QStringLiteral("Toggling an action"));
                    },
                    [self, id = action.id] {
                        if (!self)
                            return;
                        // The id is hidden and the list rebuilt before the delete is written, so
                        // the row disappears at once; remove's failure handler undoes this.
                        self->m_swipedAway.insert(id);
                        self->requestRebuild();
                        kit::async::runDetached(self->remove(id), QStringLiteral("Deleting an action"));
                    });
            };
            // Each row is keyed by the action id and carries the item with its overdue flag as
            // data.
            rows << RowList::Row::of(action.id, std::pair(action, overdue), std::move(make), shapeOf(action));
        }
    };
    addSection(QStringLiteral("Pending"), pending);
    addSection(QStringLiteral("Completed"), completed);
    showRows(std::move(rows));
}

// Sets the completed flag to the opposite of the copy taken when the row was built, stamped with
// dates::now(). The item is taken by value, so it survives the suspension.
QCoro::Task<void> ActionsTab::toggle(ActionItem action) {
    const std::shared_ptr<ActionRepository> repository = read(actionRepositoryProvider);
    co_await kit::ui::runWrite(this, [&]() -> QCoro::Task<void> {
        co_await repository->setCompleted(action.id, !action.completed, dates::now());
    });
}

QCoro::Task<void> ActionsTab::remove(QString id) {
    const std::shared_ptr<ActionRepository> repository = read(actionRepositoryProvider);
    // If the delete fails, the id leaves the set and a rebuild brings the row back.
    const kit::ui::WriteFailure failure{.onFailure = [this, id] {
        m_swipedAway.remove(id);
        requestRebuild();
    }};
    co_await kit::ui::runWrite(
        this, [&]() -> QCoro::Task<void> { co_await repository->deleteActionItem(id); }, failure);
}

void ActionsTab::addPressed() {
    // The dialog is opened at its own content width.
    openAddDialog<AddActionDialog>(AddActionDialog::contentWidth, QStringLiteral("Add action dialog"));
}

void ActionsTab::reload() {
    // Invalidating the entry makes the provider fetch this company's items again.
    invalidate(actionsProvider(companyId()));
}

} // namespace vorlin
