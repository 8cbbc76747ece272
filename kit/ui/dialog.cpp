/*
 * Shows in-window modal dialogs: each is a barrier widget covering its top-level window, tinting
 * it and holding a rounded card with content the caller builds. openDialog makes the barrier and a
 * shared DialogState, setDialogContent fills the card, and finishDialog marks the state finished,
 * closes the barrier and resumes the awaiting coroutine on a later event-loop pass. The barrier
 * handles Escape, outside clicks, Enter on a main button and Tab cycling in the card's shown
 * order, and asks before dismissing a card whose inputs hold changes. On closing, focus returns to
 * the opener, found from the last click or the focus.
 */
#include "dialog.h"
#include "button_text.h"

#include <async/async.h>
#include <routing/change_check.h>
#include <routing/leave_guard.h>
#include <routing/router.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kit::ui {

namespace {

// Process-wide style read by each barrier when it is built, so a change affects only dialogs
// opened afterwards.
DialogStyle& currentStyle() {
    static DialogStyle style;
    return style;
}

// Increasing stamp given to each barrier so openBarriers can list them oldest first; the first
// value is 1.
quint64 nextSequence() {
    static quint64 sequence = 0;
    return ++sequence;
}

// Dynamic property names: one marks the button Enter presses, the other a widget whose Enter is
// left to it.
constexpr char mainButtonProperty[] = "kitDialogMainButton";
constexpr char keepsEnterProperty[] = "kitKeepsEnter";

// A Tab stop accepts Tab focus, forwards focus to no proxy, would be visible when its window is
// shown, and is enabled.
bool takesTabFocus(QWidget* widget, QWidget* window) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() &&
           widget->isVisibleTo(window) && widget->isEnabled();
}

constexpr char togglesProperty[] = "kitToggles";

// Return on a button that is switched on and off leaves it as it is: Space is what switches it.
bool isToggle(const QAbstractButton* button) {
    return button->isCheckable() || button->property(togglesProperty).toBool();
}

// The widgets `layout` places, in the order they are shown: a grid or a form row by row, a box from its
// start.
void appendLaidOut(QLayout* layout, QList<QWidget*>& out) {
    struct Placed {
        int row;
        int column;
        QLayoutItem* item;
    };
    // Each item gets a (row, column) key; for a plain box layout the row is the item's index and
    // the column 0.
    std::vector<Placed> items;
    const int count = layout->count();
    auto* grid = qobject_cast<QGridLayout*>(layout);
    auto* form = qobject_cast<QFormLayout*>(layout);
    for (int i = 0; i < count; ++i) {
        int row = i;
        int column = 0;
        if (grid) {
            int rowSpan = 0;
            int columnSpan = 0;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        } else if (form) {
            // The form column is the role value, so within a row a label sorts before its field.
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(i, &row, &role);
            column = int(role);
        }
        items.push_back({row, column, layout->itemAt(i)});
    }
    // The stable sort keeps index order for items sharing a cell.
    std::stable_sort(items.begin(), items.end(), [](const Placed& a, const Placed& b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    // A reversed box shows its items from the far end, so the shown order is the reverse of index
    // order.
    if (auto* box = qobject_cast<QBoxLayout*>(layout);
        box && (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop))
        std::reverse(items.begin(), items.end());
    // Nested layouts are flattened in place, so their widgets take the position of the item
    // holding them.
    for (const Placed& placed : items) {
        if (QWidget* widget = placed.item->widget())
            out.append(widget);
        else if (QLayout* inner = placed.item->layout())
            appendLaidOut(inner, out);
    }
}

// Where each widget of the card stands in the order the card shows them: down the layouts from the card,
// a widget that no layout places coming after its laid-out siblings, in the order it was made.
class ShownOrder {
public:
    explicit ShownOrder(QWidget* card)
        : m_card(card) {}

    // Paths are compared pair by pair; a widget's path is a prefix of its descendants' paths, so
    // it orders before them.
    bool before(QWidget* a, QWidget* b) {
        const std::vector<std::pair<int, int>>& ka = key(a);
        const std::vector<std::pair<int, int>>& kb = key(b);
        return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end());
    }

private:
    // Builds and caches the path from the card down to the widget: at each level (0, position in
    // the parent's laid-out list), or (1, index among the parent's children) when no layout places
    // it, so laid-out widgets come first. E.g. the second laid-out widget in an unplaced frame
    // that is the card's fourth child gets [(1,3),(0,1)].
    const std::vector<std::pair<int, int>>& key(QWidget* widget) {
        auto found = m_keys.find(widget);
        if (found != m_keys.end())
            return found->second;
        std::vector<std::pair<int, int>> path;
        for (QWidget* w = widget; w && w != m_card; w = w->parentWidget()) {
            QWidget* parent = w->parentWidget();
            const int placed = parent ? int(laidOut(parent).indexOf(w)) : -1;
            path.emplace_back(placed >= 0 ? 0 : 1,
                              placed >= 0 ? placed : int(parent ? parent->children().indexOf(w) : -1));
        }
        std::reverse(path.begin(), path.end());
        return m_keys.emplace(widget, std::move(path)).first->second;
    }

    // Caches each parent's flattened layout list, since key() needs it at every level for every
    // widget compared.
    const QList<QWidget*>& laidOut(QWidget* parent) {
        auto found = m_laidOut.find(parent);
        if (found == m_laidOut.end()) {
            QList<QWidget*> widgets;
            if (parent->layout())
                appendLaidOut(parent->layout(), widgets);
            // A parent without a layout caches an empty list, so it is not looked up again.
            found = m_laidOut.insert(parent, widgets);
        }
        return *found;
    }

    QWidget* m_card;
    QHash<QWidget*, QList<QWidget*>> m_laidOut;
    std::unordered_map<QWidget*, std::vector<std::pair<int, int>>> m_keys;
};

// The control the user last clicked, as a dialog's opener: a control that takes focus only by Tab keeps
// the focus where it was when clicked, yet the focus should come back to it when its dialog closes.
class LastClicked : public QObject {
public:
    // Made once on first use, owned by the application and filtering every event the application
    // dispatches; an application object must already exist.
    static LastClicked& instance() {
        static auto* clicked = [] {
            auto* made = new LastClicked(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(made);
            return made;
        }();
        return *clicked;
    }

    // The control clicked in `window` during the last second, if any.
    QWidget* recentIn(const QWidget* window) const {
        // Nothing is returned after 1000 ms, once the widget is deleted, or when it lies in
        // another window.
        if (!m_widget || !m_when.isValid() || m_when.elapsed() > 1000 || m_widget->window() != window)
            return nullptr;
        return m_widget;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // On a release, climbs from the hit widget to the nearest ancestor below the window that
        // takes Tab focus, so a click on a child of a button counts for the button.
        if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType()) {
            for (auto* w = static_cast<QWidget*>(watched); w && !w->isWindow(); w = w->parentWidget())
                if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                    m_widget = w;
                    m_when.restart();
                    break;
                }
        }
        // Never consumes the event; it only observes.
        return false;
    }

private:
    using QObject::QObject;

    QPointer<QWidget> m_widget;
    QElapsedTimer m_when;
};

class DialogCard : public QWidget {
public:
    DialogCard(const QColor& background, const QColor& border, int radius, QWidget* parent)
        : QWidget(parent)
        , m_background(background)
        , m_border(border)
        , m_radius(radius) {
        setObjectName(QStringLiteral("dialogCard"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An invalid border colour draws no outline.
        painter.setPen(m_border.isValid() ? QPen(m_border, 1) : Qt::NoPen);
        painter.setBrush(m_background);
        // The half-pixel inset keeps the 1 px antialiased border inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }
    // Clicks on the card never reach the barrier behind it.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    QColor m_background;
    QColor m_border;
    int m_radius;
};

class DialogBarrier : public QWidget {
public:
    // openerIn runs in the initializer list, before the object name is set, so its search for open
    // barriers does not find this one.
    DialogBarrier(QWidget* window, std::shared_ptr<detail::DialogState> state, const DialogOptions& options)
        : QWidget(window)
        , m_window(window)
        , m_state(std::move(state))
        , m_options(options)
        , m_sequence(nextSequence())
        , m_previousFocus(openerIn(window)) {
        setObjectName(QStringLiteral("dialogBarrier"));
        const DialogStyle& style = currentStyle();
        m_color = style.barrier;
        const QColor background =
            style.background.isValid() ? style.background : window->palette().color(QPalette::Window);
        m_card = new DialogCard(background, style.border, style.cornerRadius, this);
        // Watches every input inside the card; its holdsChanges decides whether dismissing asks
        // first.
        m_changes = new routing::ChangeCheck(m_card, routing::WatchedInputs::all);
        m_layout = new QVBoxLayout(m_card);
        // With no size constraint the layout never resizes the card; placeCard alone sets its
        // geometry.
        m_layout->setSizeConstraint(QLayout::SetNoConstraint);
        m_layout->setContentsMargins(options.padding, options.padding, options.padding, options.padding);
        // The card is filtered for layout requests and the window for resizes; see eventFilter.
        m_card->installEventFilter(this);
        window->installEventFilter(this);
        // Covering the whole window makes clicks anywhere in it land on the barrier or its card.
        setGeometry(window->rect());
    }

    ~DialogBarrier() override {
        // The window is going away with the dialog still open: the awaiting code gets no result.
        m_closing = true;
        m_state->barrier = nullptr;
        if (!m_state->finished)
            detail::finishDialog(m_state);
    }

    QWidget* card() const { return m_card; }
    quint64 sequence() const { return m_sequence; }
    bool isClosing() const { return m_closing; }

    // Adds the content, sizes the card, focuses inside it and registers a leave guard, so
    // navigating away while changes are held asks to discard them.
    void setContent(QWidget* content) {
        if (content) {
            m_layout->addWidget(content);
            content->show();
        }
        placeCard();
        focusFirst(content);
        // While the discard question is already up, a second leave attempt gets keepOpen's false
        // instead of a second question.
        routing::setLeaveGuard(this, {.holdsWork = [this] { return !m_closing && m_changes->holdsChanges(); },
                                      .ask = [this] { return m_asking ? keepOpen() : askToDiscard(); }});
    }

    // Focus is handed back before hiding, and only when it is inside this barrier or nowhere, so
    // focus already moved elsewhere stays; deleteLater defers deletion until the event loop.
    void closeNow() {
        m_closing = true;
        QWidget* focus = m_window->focusWidget();
        if (!focus || isAncestorOf(focus)) {
            // A previous focus that is gone, hidden or disabled is skipped and the focus inside is
            // cleared, so it does not stay on a hidden widget.
            if (m_previousFocus && m_previousFocus->isVisibleTo(m_window) && m_previousFocus->isEnabled())
                m_previousFocus->setFocus(Qt::OtherFocusReason);
            else if (focus)
                focus->clearFocus();
        }
        hide();
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Keeps covering the window as it resizes, and re-places the card when its content's size
        // changes.
        if (watched == m_window && event->type() == QEvent::Resize) {
            setGeometry(m_window->rect());
        } else if (watched == m_card && event->type() == QEvent::LayoutRequest) {
            placeCard();
        }
        return QWidget::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent*) override { placeCard(); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_color);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Records whether the press began outside the card, so a drag that starts inside and ends
        // outside does not dismiss.
        m_pressedOutside = !m_card->geometry().contains(event->position().toPoint());
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        const bool outside = !m_card->geometry().contains(event->position().toPoint());
        // Dismisses only when both press and release are outside the card; exchange clears the
        // flag for the next click.
        if (std::exchange(m_pressedOutside, false) && outside)
            dismiss();
    }

    // Double clicks and wheel events are accepted so they never reach the window underneath.
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

    void keyPressEvent(QKeyEvent* event) override {
        // Only bare Escape dismisses; Escape with a modifier goes on to the base handler.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            event->accept();
            dismiss();
            return;
        }
        // Enter that a field inside left unused: a button handles its own, a multi-line field takes it.
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Keypad Enter counts as Enter; any other modifier passes the key on.
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !focusKeepsEnter()) {
            auto* focused = qobject_cast<QAbstractButton*>(m_window->focusWidget());
            // A focused non-toggle button inside the card is pressed itself; otherwise the marked
            // main button is, e.g. Enter in a line edit clicks a marked confirm button.
            const bool pressFocused = focused && m_card->isAncestorOf(focused) && !isToggle(focused);
            if (auto* main = pressFocused ? focused : mainButton()) {
                event->accept();
                // The key is swallowed even when the button is disabled, so Enter never reaches
                // the window behind.
                if (main->isEnabled() && !m_closing)
                    main->click();
                return;
            }
        }
        QWidget::keyPressEvent(event);
    }

    // Tab and Shift+Tab from anywhere inside come here; focus goes round the card in the order it shows
    // its widgets, whatever order they were made in, and never leaves it.
    bool focusNextPrevChild(bool next) override {
        // While closing or hidden, Qt's ordinary focus chaining applies.
        if (m_closing || !isVisible())
            return QWidget::focusNextPrevChild(next);
        ShownOrder shown(m_card);
        // ShownOrder caches paths only for this call, so each Tab reads the current layouts.
        const QList<QWidget*> order = tabOrder(shown);
        // With no stop, returning true keeps focus from leaving the card.
        if (order.isEmpty())
            return true;
        QWidget* start = m_window->focusWidget();
        QWidget* target = nullptr;
        // Focus from outside the card enters at the first or last stop.
        if (!start || !m_card->isAncestorOf(start)) {
            target = next ? order.first() : order.last();
        } else {
            if (next) {
                // The next stop is the first shown after the focused widget, which need not itself
                // be a stop; past the end it wraps to the first.
                auto after = std::find_if(order.begin(), order.end(),
                                          [&](QWidget* w) { return shown.before(start, w); });
                target = after != order.end() ? *after : order.first();
            } else {
                // Backwards it is the last stop shown before the focused widget, wrapping to the
                // last.
                auto before = std::find_if(order.rbegin(), order.rend(),
                                           [&](QWidget* w) { return shown.before(w, start); });
                target = before != order.rend() ? *before : order.last();
            }
        }
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    // Where the focus goes back to on closing: the control just clicked, else the focused one.
    static QWidget* openerIn(QWidget* window) {
        // A recent click wins over the focus because a control that takes only Tab focus does not
        // gain focus when clicked.
        QWidget* clicked = LastClicked::instance().recentIn(window);
        QWidget* focused = window->focusWidget();
        // Over an open dialog only a click inside a dialog opened this one.
        const QList<QWidget*> open =
            window->findChildren<QWidget*>(QStringLiteral("dialogBarrier"), Qt::FindDirectChildrenOnly);
        // With dialogs already open, a click outside all of them cannot have opened this one, so
        // it is dropped.
        if (clicked && !open.isEmpty() && std::none_of(open.begin(), open.end(), [clicked](QWidget* b) {
                return b->isAncestorOf(clicked);
            }))
            clicked = nullptr;
        // The clicked control is used if visible and enabled, unless the focus is a descendant of
        // it, which is the more exact opener.
        if (clicked && clicked->isVisibleTo(window) && clicked->isEnabled() &&
            (!focused || clicked == focused || !clicked->isAncestorOf(focused)))
            return clicked;
        return focused;
    }

    // A click on the barrier or Escape: the dialog closes at once unless the user changed something in
    // it, which is dropped only once the user says so.
    void dismiss() {
        // Ignored when the dialog is not dismissible, is already closing, or is already asking.
        if (!m_state->dismissible || m_closing || m_asking)
            return;
        if (!m_changes->holdsChanges()) {
            detail::finishDialog(m_state);
            return;
        }
        // The question runs detached with only a guarded pointer, since the barrier may be
        // destroyed while it is up.
        kit::async::runDetached(
            [self = QPointer<DialogBarrier>(this), state = m_state]() -> QCoro::Task<void> {
                if (!self)
                    co_return;
                const bool discard = co_await self->askToDiscard();
                // Finishes only if the barrier still exists and is not closing, and the dialog is
                // still dismissible.
                if (discard && self && !self->m_closing && state->dismissible)
                    detail::finishDialog(state);
            },
            QStringLiteral("Dialog: asking before dropping changes"));
    }

    // The question is already showing: it answers for this dialog.
    static QCoro::Task<bool> keepOpen() { co_return false; }

    // Opens a nested confirmation over the same window; m_asking blocks further dismisses and
    // leave questions until it answers, and true means discard.
    QCoro::Task<bool> askToDiscard() {
        QPointer<DialogBarrier> self(this);
        m_asking = true;
        const bool discard = co_await confirmDiscardChanges(m_window);
        // The barrier may be deleted during the await, so the flag is reset only through the
        // guarded pointer.
        if (self)
            self->m_asking = false;
        co_return discard;
    }

    // The first marked button visible within the window; findChildren order decides when several
    // are marked.
    QAbstractButton* mainButton() const {
        const auto buttons = m_card->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons)
            if (button->property(mainButtonProperty).toBool() && button->isVisibleTo(m_window))
                return button;
        return nullptr;
    }

    // True when the focus widget or any ancestor below the card carries the keep-Enter property,
    // e.g. an editor inside a marked frame.
    bool focusKeepsEnter() const {
        for (QWidget* w = m_window->focusWidget(); w && w != m_card; w = w->parentWidget())
            if (w->property(keepsEnterProperty).toBool())
                return true;
        return false;
    }

    // The widgets inside that Tab stops on, in the order they are shown.
    QList<QWidget*> tabOrder(ShownOrder& shown) const {
        QList<QWidget*> order;
        // Every descendant of the card at any depth that is a Tab stop.
        for (QWidget* w : m_card->findChildren<QWidget*>())
            if (takesTabFocus(w, m_window))
                order.append(w);
        std::stable_sort(order.begin(), order.end(),
                         [&](QWidget* a, QWidget* b) { return shown.before(a, b); });
        return order;
    }

    // Width is maxWidth or the area less both margins, whichever is smaller; height follows that
    // width where the card supports it, capped the same way; the card is centred. E.g. a 1000×700
    // area, margin 24, maxWidth 420 and a 180 px height give a 420×180 card at (290, 260).
    void placeCard() {
        const QRect area = rect();
        const int margin = m_options.margin;
        const int width = std::min(m_options.maxWidth, std::max(0, area.width() - 2 * margin));
        int height =
            m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
        height = std::min(height, std::max(0, area.height() - 2 * margin));
        m_card->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    }

    // Content with a focus proxy picks its own first focus, as the confirmation does with Cancel;
    // otherwise the first Tab stop gets it.
    void focusFirst(QWidget* content) {
        if (content && content->focusProxy()) {
            content->setFocus(Qt::OtherFocusReason);
            return;
        }
        ShownOrder shown(m_card);
        if (const QList<QWidget*> order = tabOrder(shown); !order.isEmpty()) {
            order.first()->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Nothing to focus inside: the barrier takes focus so that Escape still reaches it.
        setFocus(Qt::OtherFocusReason);
    }

    QWidget* m_window;
    std::shared_ptr<detail::DialogState> m_state;
    DialogOptions m_options;
    quint64 m_sequence;
    // Guarded, so an opener deleted while the dialog is open reads as null.
    QPointer<QWidget> m_previousFocus;
    QColor m_color;
    DialogCard* m_card = nullptr;
    QVBoxLayout* m_layout = nullptr;
    routing::ChangeCheck* m_changes = nullptr;
    // m_pressedOutside pairs a press with its release, m_closing is set once closing starts and
    // never cleared, and m_asking holds while the discard question shows.
    bool m_pressedOutside = false;
    bool m_closing = false;
    bool m_asking = false;
};

// The window's open barriers oldest first, skipping closing ones; dynamic_cast drops any other
// widget with that object name.
QList<DialogBarrier*> openBarriers(QWidget* anyWidgetInWindow) {
    QList<DialogBarrier*> barriers;
    if (!anyWidgetInWindow)
        return barriers;
    const auto children = anyWidgetInWindow->window()->findChildren<QWidget*>(QStringLiteral("dialogBarrier"),
                                                                              Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        auto* barrier = dynamic_cast<DialogBarrier*>(child);
        if (barrier && !barrier->isClosing())
            barriers.append(barrier);
    }
    std::sort(barriers.begin(), barriers.end(),
              [](DialogBarrier* a, DialogBarrier* b) { return a->sequence() < b->sequence(); });
    return barriers;
}

// Black text on backgrounds lighter than 0.6, white otherwise; a lightness of 0.5 gets white.
QColor readableOn(const QColor& background) {
    return background.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
}

QString cssColor(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

// The property is set and never cleared here, so the mark stays for the widget's life.
void setDialogMainButton(QWidget* button) {
    if (button)
        button->setProperty(mainButtonProperty, true);
}

void setToggleButton(QWidget* button) {
    if (button)
        button->setProperty(togglesProperty, true);
}

void keepEnterInField(QWidget* field) {
    if (field)
        field->setProperty(keepsEnterProperty, true);
}

// Only dialogs opened later see the change; open ones copied their colours when built.
void setDialogStyle(const DialogStyle& style) {
    currentStyle() = style;
}

DialogStyle dialogStyle() {
    return currentStyle();
}

namespace detail {

// Null for a null anchor; otherwise the state is shared by the barrier and the caller, while the
// page hook below holds it only weakly.
std::shared_ptr<DialogState> openDialog(QWidget* anchor, const DialogOptions& options) {
    if (!anchor)
        return nullptr;
    QWidget* window = anchor->window();
    auto state = std::make_shared<DialogState>();
    state->window = window;
    state->dismissible = options.dismissible;
    auto* barrier = new DialogBarrier(window, state, options);
    state->barrier = barrier;
    // A dialog belongs to the page it was opened on: when the router drops that page (a redirect after a
    // sign-in by link, a sign-out), the dialog goes with it and its awaiting code gets no result.
    for (QWidget* widget = anchor; widget && widget != window; widget = widget->parentWidget()) {
        if (widget->property(routing::kLocationProperty).isValid()) {
            QObject::connect(widget, &QObject::destroyed, barrier,
                             [weak = std::weak_ptr<DialogState>(state)] {
                                 if (const std::shared_ptr<DialogState> open = weak.lock())
                                     finishDialog(open);
                             });
            break;
        }
    }
    // Raising puts a later dialog above earlier ones in the same window.
    barrier->show();
    barrier->raise();
    return state;
}

void setDialogContent(const std::shared_ptr<DialogState>& state, QWidget* content) {
    // When the dialog has already finished, e.g. its page was dropped, the content is deleted
    // instead of shown.
    if (auto* barrier = static_cast<DialogBarrier*>(state->barrier.data()); barrier && !state->finished)
        barrier->setContent(content);
    else
        delete content;
}

// A second call returns at once. The waiter resumes from a queued call, so the coroutine continues
// outside the handler that finished the dialog, after closeNow has run.
void finishDialog(const std::shared_ptr<DialogState>& state) {
    if (state->finished)
        return;
    state->finished = true;
    if (auto* barrier = static_cast<DialogBarrier*>(state->barrier.data()))
        barrier->closeNow();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state] {
            // delivered is set before resuming, and the waiter is taken out so it is resumed at
            // most once.
            state->delivered = true;
            if (std::coroutine_handle<> waiter = std::exchange(state->waiter, nullptr))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

} // namespace detail

namespace {

// Builds a title, an optional message and a right-aligned cancel and confirm row whose buttons
// close the dialog with false or true.
QWidget* confirmationContent(DialogHandle<bool> dialog, const QString& title, const QString& message,
                             const QString& cancelLabel, const QString& confirmLabel,
                             const QColor& confirmColour, bool cancelIsDefault = false) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* titleLabel = new QLabel(title, content);
    titleLabel->setObjectName(QStringLiteral("confirmDialogTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    // Scales the title by 1.35 in whichever unit the font uses, since pixelSize is -1 for a
    // point-sized font; e.g. 14 px becomes 19 px.
    QFont titleFont = titleLabel->font();
    if (titleFont.pixelSize() > 0)
        titleFont.setPixelSize(qRound(titleFont.pixelSize() * 1.35));
    else
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleLabel->setFont(titleFont);
    layout->addWidget(titleLabel);

    auto* messageLabel = new QLabel(message, content);
    messageLabel->setObjectName(QStringLiteral("confirmDialogMessage"));
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setWordWrap(true);
    // An empty message hides its label, so the layout leaves no space for it.
    messageLabel->setVisible(!message.isEmpty());
    layout->addWidget(messageLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The stretch pushes both buttons to the right edge.
    buttons->addStretch(1);
    // buttonText keeps any '&' in the labels literal.
    auto* cancel = new QPushButton(buttonText(cancelLabel), content);
    cancel->setObjectName(QStringLiteral("confirmDialogCancel"));
    // A text button beside the filled confirm button, as the application's style sheet draws one.
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* confirm = new QPushButton(buttonText(confirmLabel), content);
    confirm->setObjectName(QStringLiteral("confirmDialogConfirm"));
    // Only the fill and the text colour are the button's own: its shape, padding and focus ring stay the
    // application style sheet's, as on every filled button.
    if (confirmColour.isValid()) {
        confirm->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                                   .arg(cssColor(confirmColour), cssColor(readableOn(confirmColour))));
    }
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    // With Cancel as default, Enter presses it and it takes first focus through the proxy.
    if (cancelIsDefault) {
        setDialogMainButton(cancel);
        content->setFocusProxy(cancel);
    }
    // Connected with the content as context, so the handlers go when the content is deleted.
    QObject::connect(cancel, &QPushButton::clicked, content, [dialog] { dialog.close(false); });
    QObject::connect(confirm, &QPushButton::clicked, content, [dialog] { dialog.close(true); });
    return content;
}

} // namespace

QCoro::Task<bool> confirmDialog(QWidget* anchor, QString title, QString message, QString cancelLabel,
                                QString confirmLabel, QColor confirmColour) {
    DialogOptions options;
    options.maxWidth = 420;
    // The references point at this coroutine's parameters, which stay alive across the await
    // below.
    std::function<QWidget*(DialogHandle<bool>)> build = [&](DialogHandle<bool> dialog) {
        return confirmationContent(dialog, title, message, cancelLabel, confirmLabel, confirmColour);
    };
    const std::optional<bool> answer = co_await showDialog<bool>(anchor, std::move(build), options);
    // No answer, as when the window or page goes away, counts as not confirmed.
    co_return answer.value_or(false);
}

QCoro::Task<bool> confirmDiscardChanges(QWidget* anchor) {
    DialogOptions options;
    options.maxWidth = 420;
    // Cancel is the default here, so Enter keeps editing rather than discarding.
    std::function<QWidget*(DialogHandle<bool>)> build = [](DialogHandle<bool> dialog) {
        QWidget* content =
            confirmationContent(dialog, QStringLiteral("Discard changes?"), QString(),
                                QStringLiteral("Keep editing"), QStringLiteral("Discard"), QColor(), true);
        content->setObjectName(QStringLiteral("discardChangesDialog"));
        return content;
    };
    const std::optional<bool> answer = co_await showDialog<bool>(anchor, std::move(build), options);
    // A dialog dismissed or dropped gives false: the changes are kept.
    co_return answer.value_or(false);
}

// The cards of the window's open dialogs, oldest first.
QList<QWidget*> openDialogCards(QWidget* anyWidgetInWindow) {
    QList<QWidget*> cards;
    for (DialogBarrier* barrier : openBarriers(anyWidgetInWindow))
        cards.append(barrier->card());
    return cards;
}

} // namespace kit::ui
