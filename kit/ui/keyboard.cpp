/*
 * Adds keyboard behaviour on top of Qt's through small event filters: an application-wide rule for
 * Ctrl+Tab out of text editors, Enter on focused buttons outside dialogs and keeping the focus
 * near a control disabled while focused; focus rings drawn as child overlays; Home and End on
 * scroll areas; Enter and Space activators; and arrow-key groups with a single Tab stop. Several
 * installers first look for their named filter object, so a repeated call adds no second one. The
 * remaining helpers walk the focus chain to pick a page's first input or Tab stop and to give the
 * focus back after a dialog. The ring colour is one shared value read at each paint.
 */
#include "keyboard.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace kit::ui {

namespace {

// Invalid until setFocusRingColor is called; focusRingColor then falls back to the palette's
// Highlight.
QColor& ringColor() {
    static QColor color;
    return color;
}

bool plainKey(const QKeyEvent* event) {
    // The keypad bit is masked out, so Enter on the numeric keypad still counts as a plain key.
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool inDialog(const QWidget* widget) {
    // Walks every parent up to the top, so a widget nested deep inside a dialog barrier still
    // counts.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("dialogBarrier"))
            return true;
    return false;
}

bool takesTab(const QWidget* widget) {
    // Widgets with a focus proxy are skipped, since setting focus on them hands it to the proxy
    // instead.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() &&
           widget->isVisible() && widget->isEnabled();
}

// Moves the focus on from a multi-line editor as Tab would from any other widget.
template <class Editor> bool leaveEditor(Editor* editor, bool next) {
    // Turns tabChangesFocus on for one synthetic Tab or Backtab, so the editor's own handling
    // moves the focus instead of inserting a tab, then puts the old setting back.
    const bool changes = editor->tabChangesFocus();
    editor->setTabChangesFocus(true);
    QKeyEvent tab(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab,
                  next ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::sendEvent(editor, &tab);
    if (editor)
        editor->setTabChangesFocus(changes);
    // Always true: the Ctrl+Tab is consumed whether or not the focus moved.
    return true;
}

// The nearest ancestor of `widget` that can hold the focus while `widget` is disabled.
QWidget* focusHolder(QWidget* widget) {
    // Starts at the parent, because the widget itself is disabled; ancestors with a focus proxy
    // are skipped because they would pass the focus on to the proxy.
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (w->isEnabled() && !w->focusProxy())
            return w;
    return nullptr;
}

class KeyboardRule : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt moves the focus off a control being disabled before it tells the control.
        if (event->type() == QEvent::FocusOut && watched->isWidgetType() &&
            !static_cast<QWidget*>(watched)->isEnabled())
            m_leaving = static_cast<QWidget*>(watched);
        // Checked before the key filter below, so every EnabledChange of any widget reaches
        // enabledChanged.
        if (event->type() == QEvent::EnabledChange && watched->isWidgetType())
            enabledChanged(static_cast<QWidget*>(watched));
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // The application filter sees a key event again at each parent it propagates to; acting
        // only at the focus widget handles one press once.
        if (widget != QApplication::focusWidget())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Ctrl+Tab and Ctrl+Shift+Tab leave a text editor, where plain Tab may insert a tab; with
        // Alt or Meta held, or on any other widget, the keys pass on untouched.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (mods & Qt::ControlModifier) &&
            !(mods & (Qt::AltModifier | Qt::MetaModifier))) {
            const bool next = key->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier);
            if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
                return leaveEditor(plain, next);
            if (auto* rich = qobject_cast<QTextEdit*>(widget))
                return leaveEditor(rich, next);
            return false;
        }
        if (!isEnter(key) || !plainKey(key))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(widget);
        // Only a plain Enter on a focused button outside a dialog goes on; buttons in a dialog are
        // left alone.
        if (!button || inDialog(button))
            return false;
        // A push button that takes Enter presses itself.
        if (auto* push = qobject_cast<QPushButton*>(button);
            push && (push->autoDefault() || push->isDefault()))
            return false;
        // Consumed even when the button is disabled or the key repeats, so a held Enter clicks
        // once and nothing else reacts to it.
        if (!key->isAutoRepeat() && button->isEnabled())
            button->click();
        return true;
    }

private:
    // A focused control that is disabled while it works (a Save button) would pass the focus on to the
    // next control, where the next Return acts: its container holds the focus instead, and the control
    // takes it back when enabled again, unless the focus has moved on since.
    void enabledChanged(QWidget* widget) {
        if (!widget->isEnabled()) {
            // Only a widget seen losing the focus while already disabled is parked; any other
            // disabling is ignored.
            if (m_leaving != widget)
                return;
            m_leaving = nullptr;
            QWidget* holder = focusHolder(widget);
            if (!holder)
                return;
            m_parked = widget;
            holder->setFocus(Qt::OtherFocusReason);
            // Records whichever widget holds the focus after the call, which is what the re-enable
            // check compares against.
            m_holder = QApplication::focusWidget();
            return;
        }
        if (widget != m_parked.data())
            return;
        m_parked = nullptr;
        // The holder still having the focus shows nobody moved it since; a hidden widget is not
        // given it back.
        if (m_holder && QApplication::focusWidget() == m_holder.data() && widget->isVisible())
            widget->setFocus(Qt::OtherFocusReason);
        m_holder = nullptr;
    }

    // Guarded pointers, so a widget deleted between being disabled and enabled again leaves null
    // here rather than a dangling pointer.
    QPointer<QWidget> m_leaving;
    QPointer<QWidget> m_parked;
    QPointer<QWidget> m_holder;
};

class FocusRing : public QWidget {
public:
    // A child of the target that ignores the mouse and paints no background, so the target's own
    // drawing and clicks are unchanged; it follows the target's focus and size through a filter on
    // the target.
    FocusRing(QWidget* target, int radius)
        : QWidget(target)
        , m_target(target)
        , m_radius(radius) {
        setObjectName(QStringLiteral("kitFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_target)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            setGeometry(m_target->rect());
            // Raised on focus-in and on every added child, so the ring paints above the target's
            // other children.
            raise();
            show();
            break;
        case QEvent::FocusOut:
            hide();
            break;
        case QEvent::Resize:
            setGeometry(m_target->rect());
            break;
        case QEvent::ChildAdded:
            if (isVisible())
                raise();
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        if (!m_target->hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = focusRingColor();
        painter.setPen(QPen(color, 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by one pixel so the 2-pixel pen stays inside the widget instead of being clipped
        // at its edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_radius, m_radius);
    }

private:
    QWidget* m_target;
    int m_radius;
};

// Editable text fields and every spin box count as inputs; read-only editors, buttons and other
// controls do not.
bool isInput(const QWidget* widget) {
    if (auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(widget))
        return !rich->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(widget);
}

// Home and End on a scrolled area that has the focus go to its top and bottom.
class ScrollKeys : public QObject {
public:
    explicit ScrollKeys(QAbstractScrollArea* area)
        : QObject(area)
        , m_area(area) {
        setObjectName(QStringLiteral("kitScrollKeys"));
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_area || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!plainKey(key) || (key->key() != Qt::Key_Home && key->key() != Qt::Key_End))
            return false;
        // Only the vertical bar moves, and the key is consumed so the area does not handle it as
        // well.
        QScrollBar* bar = m_area->verticalScrollBar();
        bar->setValue(key->key() == Qt::Key_Home ? bar->minimum() : bar->maximum());
        return true;
    }

private:
    QAbstractScrollArea* m_area;
};

class Activator : public QObject {
public:
    Activator(QWidget* widget, std::function<void()> activate)
        : QObject(widget)
        , m_activate(std::move(activate)) {
        widget->installEventFilter(this);
    }

protected:
    // Both press and release of Enter or Space are consumed, so the widget's own key handling
    // never sees them; only a first, non-repeated press calls the callback.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isActivationKey(key))
            return false;
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat() && m_activate)
            m_activate();
        return true;
    }

private:
    std::function<void()> m_activate;
};

class KeyGroup : public QObject {
public:
    // Makes a roving Tab stop: only one item keeps Tab focus, arrows move among the items, and a
    // click or focus-in makes that item the new stop.
    KeyGroup(QWidget* group, const QList<QAbstractButton*>& items, QAbstractButton* current)
        : QObject(group) {
        for (QAbstractButton* item : items) {
            m_items.append(item);
            item->installEventFilter(this);
            connect(item, &QAbstractButton::clicked, this, [this, item] { setStop(item); });
        }
        // The stop keeps the items' own policy (a group made again finds one of them still holding it).
        for (QAbstractButton* item : items)
            m_stopPolicy = Qt::FocusPolicy(m_stopPolicy | item->focusPolicy());
        for (QAbstractButton* item : items)
            if (item->hasFocus())
                current = item;
        // An item already focused wins over current; with neither, the first item is the stop, and
        // an empty list changes nothing.
        setStop(current ? current : items.value(0));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* item = qobject_cast<QAbstractButton*>(watched);
        if (!item)
            return false;
        if (event->type() == QEvent::FocusIn) {
            setStop(item);
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!plainKey(key))
            return false;
        int step = 0;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            // In right-to-left layouts Left and Right swap while Up and Down keep their direction:
            // Left there gives step 1, the next item.
            step = item->layoutDirection() == Qt::RightToLeft && key->key() == Qt::Key_Left ? 1 : -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            step = item->layoutDirection() == Qt::RightToLeft && key->key() == Qt::Key_Right ? -1 : 1;
            break;
        case Qt::Key_Home:
        case Qt::Key_End:
            break;
        default:
            return false;
        }
        const int at = m_items.indexOf(item);
        int target = at;
        if (key->key() == Qt::Key_Home || key->key() == Qt::Key_End) {
            const bool home = key->key() == Qt::Key_Home;
            // Home searches forward from the first item and End backward from the last, taking the
            // first usable one.
            for (int i = home ? 0 : m_items.size() - 1; i >= 0 && i < m_items.size(); i += home ? 1 : -1)
                if (usable(i)) {
                    target = i;
                    break;
                }
        } else {
            // Hidden or disabled items are skipped and the search stops at the ends without
            // wrapping; with none usable the focus stays where it is.
            for (int i = at + step; i >= 0 && i < m_items.size(); i += step)
                if (usable(i)) {
                    target = i;
                    break;
                }
        }
        if (target != at && m_items[target])
            m_items[target]->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        // Arrow, Home and End keys are consumed even when the focus does not move, so they never
        // reach the parent.
        return true;
    }

private:
    bool usable(int i) const { return m_items[i] && m_items[i]->isVisible() && m_items[i]->isEnabled(); }

    void setStop(QAbstractButton* stop) {
        for (const QPointer<QAbstractButton>& item : std::as_const(m_items))
            if (item)
                item->setFocusPolicy(item == stop ? m_stopPolicy
                                                  : Qt::FocusPolicy(m_stopPolicy & ~Qt::TabFocus));
    }

    // Guarded pointers, so an item deleted while the group lives is skipped by usable and setStop.
    QList<QPointer<QAbstractButton>> m_items;
    Qt::FocusPolicy m_stopPolicy = Qt::TabFocus;
};

// Moves the focus of a page still loading on to its first input as it comes, while the user has not
// acted yet (10 s at most).
class OpeningFocus : public QObject {
public:
    OpeningFocus(QWidget* page, QWidget* given)
        : QObject(page)
        , m_page(page)
        , m_given(given) {
        // Watches every object in the application: any key, mouse press or wheel anywhere ends the
        // wait.
        qApp->installEventFilter(this);
        // Ticks of 100 ms, capped at 100 ticks in tick(), give the 10-second limit.
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, &OpeningFocus::tick);
        m_timer.start();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            deleteLater();
            m_timer.stop();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void tick() {
        // Gives up once the focus has left the widget it started on, since someone else has placed
        // it.
        if (!m_given || QApplication::focusWidget() != m_given || ++m_ticks > 100) {
            m_timer.stop();
            deleteLater();
            return;
        }
        QWidget* next = firstInput(m_page);
        // A page that had no control and took the focus itself takes its first Tab stop when no
        // input has come.
        if (!next && m_given == m_page)
            next = firstTabStop(m_page);
        if (next && next->isVisible()) {
            next->setFocus(Qt::OtherFocusReason);
            m_timer.stop();
            deleteLater();
        }
    }

    QWidget* m_page;
    QPointer<QWidget> m_given;
    QTimer m_timer;
    int m_ticks = 0;
};

} // namespace

bool isActivationKey(const QKeyEvent* event) {
    // Enter, keypad Enter or Space, each without other modifiers.
    return plainKey(event) && (isEnter(event) || event->key() == Qt::Key_Space);
}

void setFocusRingColor(const QColor& color) {
    ringColor() = color;
    // Rings shown now take the new colour at their next paint.
}

QColor focusRingColor() {
    const QColor color = ringColor();
    return color.isValid() ? color : QApplication::palette().color(QPalette::Highlight);
}

void installKeyboardRule(QCoreApplication* app) {
    // The named direct child marks a rule already installed, so a second call adds no second
    // filter.
    if (!app || app->findChild<QObject*>(QStringLiteral("kitKeyboardRule"), Qt::FindDirectChildrenOnly))
        return;
    auto* rule = new KeyboardRule(app);
    rule->setObjectName(QStringLiteral("kitKeyboardRule"));
    app->installEventFilter(rule);
}

void activateOnKeys(QWidget* widget, std::function<void()> activate, int radius) {
    // Tab needs the TabFocus bit; a policy already holding it, such as StrongFocus, is kept as it
    // is.
    if (!(widget->focusPolicy() & Qt::TabFocus))
        widget->setFocusPolicy(Qt::TabFocus);
    widget->setProperty(activatesProperty, true);
    // The Activator's QObject parent is the widget, so it goes with the widget.
    new Activator(widget, std::move(activate));
    addFocusRing(widget, radius);
}

void addFocusRing(QWidget* target, int radius) {
    if (!target->findChild<QWidget*>(QStringLiteral("kitFocusRing"), Qt::FindDirectChildrenOnly))
        new FocusRing(target, radius);
}

QAbstractButton* lineEditActionButton(const QLineEdit* edit, const QAction* action) {
    if (!edit || !action)
        return nullptr;
    // Looks only among direct QToolButton children for the one whose default action is action;
    // none found gives null.
    for (QToolButton* button : edit->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (button->defaultAction() == action)
            return button;
    return nullptr;
}

QAbstractButton* reachActionByKeys(QLineEdit* edit, QAction* action) {
    QAbstractButton* button = lineEditActionButton(edit, action);
    if (!button)
        return nullptr;
    // Tab only: a click on the button keeps the caret in the field.
    button->setFocusPolicy(Qt::TabFocus);
    // Puts the button straight after its field in the Tab order.
    QWidget::setTabOrder(edit, button);
    // Named as its tip says, which changes with the action's state.
    const auto name = [button, action] {
        button->setAccessibleName(action->text().isEmpty() ? action->toolTip() : action->text());
    };
    name();
    // The button is the connection's context, so the renaming stops once the button is deleted.
    QObject::connect(action, &QAction::changed, button, name);
    // The callback holds a guarded pointer, so an activation after the button is gone does
    // nothing.
    const QPointer<QAbstractButton> guard(button);
    activateOnKeys(
        button,
        [guard] {
            if (guard && guard->isEnabled())
                guard->click();
        },
        6);
    return button;
}

void makeKeyGroup(QWidget* group, const QList<QAbstractButton*>& items, QAbstractButton* current) {
    group->setProperty(keyGroupProperty, true);
    // Deletes the previous group's filter first, so a group rebuilt with new items has one filter
    // setting the focus policies.
    delete group->findChild<QObject*>(QStringLiteral("kitKeyGroup"), Qt::FindDirectChildrenOnly);
    (new KeyGroup(group, items, current))->setObjectName(QStringLiteral("kitKeyGroup"));
}

void tabStopsBefore(const QList<QWidget*>& stops, QWidget* next) {
    if (!next || stops.isEmpty())
        return;
    // Walks back past the stops themselves and NoFocus widgets to the real previous stop; example:
    // with B before next C, stops X and Y give B, X, Y, C in Tab order.
    QWidget* previous = next->previousInFocusChain();
    while (previous != next && (stops.contains(previous) || previous->focusPolicy() == Qt::NoFocus))
        previous = previous->previousInFocusChain();
    QList<QWidget*> order;
    // When the walk comes round to next, no other stop exists and the chain starts at the first
    // stop.
    if (previous != next)
        order << previous;
    order << stops << next;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

QWidget* firstTabStop(QWidget* root) {
    if (!root)
        return nullptr;
    // Follows the window's focus chain from root and keeps only descendants, so the result follows
    // Tab order rather than creation order; the walk ends back at root or at a null.
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && takesTab(w))
            return w;
    return nullptr;
}

QWidget* firstInput(QWidget* root) {
    if (!root)
        return nullptr;
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && takesTab(w) && isInput(w))
            return w;
    return nullptr;
}

void scrollByKeys(QAbstractScrollArea* area) {
    if (!area || area->findChild<QObject*>(QStringLiteral("kitScrollKeys"), Qt::FindDirectChildrenOnly))
        return;
    // Wheel focus too, which a style leaves as it is where it makes scrolled pages no Tab stops.
    area->setFocusPolicy(Qt::WheelFocus);
    new ScrollKeys(area);
    addFocusRing(area, 8);
}

// Leaves a focus the user already put in the page or in another window, and one inside a dialog;
// otherwise the first input, else the first Tab stop, else the page itself takes it.
void focusPage(QWidget* page) {
    if (!page || !page->isVisible())
        return;
    QWidget* focus = QApplication::focusWidget();
    // A page shown for the first time holds only the control its stack gave the focus to (the first
    // one); the user chose the focus a page shown again holds.
    const bool firstShown = !page->property("kitPageFocused").toBool();
    page->setProperty("kitPageFocused", true);
    const bool givenByStack = firstShown && focus && page->isAncestorOf(focus) && !isInput(focus);
    // Example: on a first showing where the stack focused a button, the focus moves to the page's
    // first input; on a later showing the same button stays focused.
    if (focus && !givenByStack && (page->isAncestorOf(focus) || focus->window() != page->window()))
        return;
    if (focus && inDialog(focus))
        return;
    if (QWidget* input = firstInput(page)) {
        input->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* first = firstTabStop(page);
    if (first)
        first->setFocus(Qt::OtherFocusReason);
    else
        page->setFocus(Qt::OtherFocusReason);
    // A page still loading has not all its controls yet: its first input (or, with none shown yet, its
    // first control) takes the focus when it comes, unless the user has used a key or the pointer, or put
    // the focus elsewhere by then.
    new OpeningFocus(page, QApplication::focusWidget());
}

// Remembers the focus widget at construction; the destructor gives the focus back unless that
// widget is gone, hidden or disabled, still focused, or the focus has gone into a dialog from
// outside one.
FocusReturn::FocusReturn()
    : m_widget(QApplication::focusWidget()) {}

FocusReturn::~FocusReturn() {
    if (!m_widget || !m_widget->isVisible() || !m_widget->isEnabled())
        return;
    QWidget* focus = QApplication::focusWidget();
    if (focus == m_widget || (focus && inDialog(focus) && !inDialog(m_widget)))
        return;
    m_widget->setFocus(Qt::OtherFocusReason);
}

} // namespace kit::ui
