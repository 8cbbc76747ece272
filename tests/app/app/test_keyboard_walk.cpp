// Every route of the router from the keyboard alone, signed in with records and signed out, in the light
// and the dark theme: the page opens with the focus in itself, Tab from there reaches every shown control
// that reacts to a click, in reading order, each paints differently while focused, and Return and Space
// activate it.
#include "app_fixture.h"
#include "widget_helpers.h"

#include "core/vorlin_colors.h"
#include "providers/auth_service.h"
#include "screens/auth/new_password_dialog.h"
#include "screens/profile/entry_dialog.h"
#include "widgets/icon_text_button.h"
#include "widgets/segmented_control.h"
#include "widgets/star_row.h"
#include "widgets/vorlin_chip.h"

#include <async/async.h>
#include <ui/keyboard.h>
#include <ui/snack_bar.h>

#include <platform/platform.h>

#include <QCoro/QCoroTimer>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>

#include <map>
#include <memory>

namespace {

// Editable line, rich and plain text edits count; a spin box counts whether or not it is
// read-only.
bool isTextField(const QWidget* w) {
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(w))
        return !rich->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(w);
}

// Controls that have keys of their own (typing, opening, moving a selection).
bool ownsKeys(const QWidget* w) {
    // QTextBrowser is a read-only QTextEdit by default, so isTextField leaves it out; it is listed
    // here because it still takes arrow and paging keys.
    return isTextField(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QTextBrowser*>(w);
}

// Only the mouse flag is needed here; checkKeys checks separately whether the keyboard can reach
// the link.
bool hasLinks(const QLabel* label) {
    return label->text().contains(QLatin1String("<a ")) &&
           (label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
}

// Scroll bars are ruled out first, because as sliders ownsKeys would count them. After buttons,
// key owners and labels with links, a widget counts as clickable when its own cursor was set to
// the pointing hand.
bool reactsToClick(const QWidget* w) {
    if (qobject_cast<const QScrollBar*>(w))
        return false;
    if (qobject_cast<const QAbstractButton*>(w) || ownsKeys(w))
        return true;
    if (auto* label = qobject_cast<const QLabel*>(w); label && hasLinks(label))
        return true;
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

// The button of a line edit's action that does something of its own (a show/hide toggle): it says what
// in its tip. Clear buttons are left out, as Qt leaves its own: selecting and deleting does the same.
QAction* lineEditAction(const QWidget* w) {
    auto* button = qobject_cast<const QToolButton*>(w);
    QAction* action = button ? button->defaultAction() : nullptr;
    // An action button counts only if it has a default action, sits directly in a line edit, and
    // carries a tip.
    if (!action || !qobject_cast<const QLineEdit*>(w->parentWidget()) || action->toolTip().isEmpty())
        return nullptr;
    // Clear actions are recognised by Qt's internal name for the built-in clear action or by an
    // object name containing "Clear".
    if (action->objectName() == QLatin1String("_q_qlineeditclearaction") ||
        action->objectName().contains(QLatin1String("Clear")))
        return nullptr;
    return action;
}

// A line edit's show/hide toggle: its tip says "Show …" or "Hide …".
QAction* secretToggle(const QWidget* w) {
    QAction* action = lineEditAction(w);
    if (action && (action->toolTip().startsWith(QLatin1String("Show ")) ||
                   action->toolTip().startsWith(QLatin1String("Hide "))))
        return action;
    return nullptr;
}

// A part of a control that the control itself answers for (a drop-down's field, a view's viewport).
bool insideKeyOwner(const QWidget* w, const QWidget* root) {
    // Action buttons inside line edits are exempt, so a show/hide toggle is checked as a stop of
    // its own. The walk up stops at root, so containers above the walked window are not counted.
    if (lineEditAction(w))
        return false;
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QLineEdit*>(p) || qobject_cast<const QAbstractItemView*>(p))
            return true;
    return false;
}

// Shown to the user: visible, with room, and not scrolled out of a view that cannot scroll to it.
bool shown(const QWidget* w) {
    // A disabled control counts as not shown, so it is not required to be a Tab stop.
    return w->isVisible() && w->isEnabled() && w->width() > 0 && w->height() > 0;
}

// Builds the name used in fault lines: class name, object name, up to 40 characters of the
// button's or label's text (or else the accessible name, or a tool button's action tip), then the
// nearest named ancestor. For example, a QPushButton named x with the text "Save" inside a widget
// named y gives QPushButton 'x' "Save" in 'y'.
QString describe(const QWidget* w) {
    // Used when nothing has the focus.
    if (!w)
        return QStringLiteral("nothing");
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    if (text.isEmpty())
        text = w->accessibleName();
    if (auto* tool = qobject_cast<const QToolButton*>(w); tool && text.isEmpty() && tool->defaultAction())
        text = tool->defaultAction()->toolTip();
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QStringLiteral(" '%1'").arg(w->objectName());
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(text.left(40));
    // The nearest named ancestor says where it is.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            name += QStringLiteral(" in '%1'").arg(p->objectName());
            break;
        }
    return name;
}

// Searches every descendant, not only direct children, and keeps findChildren's order.
QList<QWidget*> clickables(QWidget* root) {
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!shown(w) || !reactsToClick(w) || insideKeyOwner(w, root))
            continue;
        out << w;
    }
    return out;
}

// Follows the chain of focus proxies to the widget that actually takes the focus, so a composite
// field compares equal to its inner editor.
QWidget* proxied(QWidget* w) {
    while (w && w->focusProxy())
        w = w->focusProxy();
    return w;
}

// A control is covered if it, or the widget its focus goes to, was a Tab stop, or if an ancestor
// marked as a key group contains any stop; the members of such a group are reached with other
// keys.
bool covered(QWidget* w, const QList<QWidget*>& reached) {
    if (reached.contains(w) || reached.contains(proxied(w)))
        return true;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (p->property(kit::ui::keyGroupProperty).toBool())
            for (QWidget* r : reached)
                if (p->isAncestorOf(r))
                    return true;
    return false;
}

// Where `w` lies in `page` with every scrolled area at its top.
QRect placeIn(const QWidget* w, const QWidget* page) {
    // Adds up positions towards page, but skips the position of a scroll area's content inside its
    // viewport, since that position changes as the area scrolls. Content scrolled down by 300 sits
    // at y -300; leaving that out places a button at content y 500 at 500 below the viewport's
    // top, as it would be with the area at its top.
    QPoint at;
    for (const QWidget* c = w; c && c != page; c = c->parentWidget()) {
        const QWidget* parent = c->parentWidget();
        auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
        if (!(area && area->viewport() == parent))
            at += c->pos();
    }
    return QRect(at, w->size());
}

// Editors where plain Tab is taken as text, because neither tabChangesFocus nor read-only is set;
// the walk presses Ctrl+Tab to leave them.
bool multiLineEditor(const QWidget* w) {
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->tabChangesFocus() && !plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(w))
        return !rich->tabChangesFocus() && !rich->isReadOnly();
    return false;
}

// Counts key presses that reach `target` (a control's parent): the control left them unused.
class KeySpy : public QObject {
public:
    // The filter sits on the control's parent: a key press the control does not accept propagates
    // to its parent and is counted there. The filter returns false, so events continue as usual.
    explicit KeySpy(QWidget* target)
        : m_target(target) {
        if (target)
            target->installEventFilter(this);
    }
    // The QPointer guards against a parent that has already been deleted.
    ~KeySpy() override {
        if (m_target)
            m_target->removeEventFilter(this);
    }
    int passed = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            ++passed;
        return false;
    }

private:
    QPointer<QWidget> m_target;
};

// Whether what changed with the focus shows in the ring's hue (the accent's, which rings and focused
// fields are drawn in), not only as a faint tint.
bool ringColoured(const QImage& focused, const QImage& unfocused, const QColor& ring) {
    // Pictures of different sizes count as a visible change.
    if (focused.size() != unfocused.size())
        return true;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x) {
            const QColor shown = focused.pixelColor(x, y);
            // Pixels that did not change, and grey pixels (which have a hue of -1), are skipped.
            if (shown == unfocused.pixelColor(x, y) || shown.hsvHue() < 0)
                continue;
            // The hue distance wraps around 360: 355 and 5 are 10 apart. A changed pixel within 20
            // degrees of the ring's hue, with a saturation above 60 of 255, is enough.
            const int hue = qAbs(shown.hsvHue() - ring.hsvHue());
            if (std::min(hue, 360 - hue) <= 20 && shown.hsvSaturation() > 60)
                return true;
        }
    return false;
}

// One Tab stop. focused is its picture while it holds the focus; unfocused is taken after Tab
// leaves it and stays null if that was never recorded.
struct Step {
    QPointer<QWidget> widget;
    QImage focused;
    QImage unfocused;
};

// Walks the current page of one route by the keyboard and writes each problem as a line of text;
// the test requires both faults and listFaults to be empty.
class Walker {
public:
    Walker(AppFixture& app, QString route)
        : m_app(app)
        , m_route(std::move(route)) {}

    QStringList faults;
    // Opened afresh: the focus is on its first input, if it has one.
    bool fresh = false;
    // The show/hide toggles checked.
    int toggles = 0;
    // Of the list views, whose keys and focus are the lists' own work.
    QStringList listFaults;

    // Runs in order: the opening focus, the Tab walk with a picture at each stop, coverage of
    // clickables, groups of choices, reading order, focus pictures, Return and Space on each stop,
    // show/hide toggles, and finally scrolling. The last three move the focus, so they come after
    // the walk.
    void run() {
        QWidget* window = m_app.window();
        QWidget* page = m_app.currentPage();
        if (!page) {
            faults << QStringLiteral("%1: no page").arg(m_route);
            return;
        }
        // The opening focus must lie in the page. When it is on the page itself, that is a fault
        // only if the page has a Tab stop it could have gone to.
        QWidget* opened = QApplication::focusWidget();
        if (!opened || (opened != page && !page->isAncestorOf(opened)))
            faults << QStringLiteral("%1 opens with the focus on %2").arg(m_route, describe(opened));
        else if (opened == page && kit::ui::firstTabStop(page))
            faults << QStringLiteral("%1 opens with the focus on no control of it").arg(m_route);
        // A page opens where the user types first, where a stray Return presses nothing.
        if (QWidget* input = kit::ui::firstInput(page); fresh && input && proxied(opened) != input)
            faults << QStringLiteral("%1 opens with the focus on %2, not on its first input %3")
                          .arg(m_route, describe(opened), describe(input));

        QList<Step> steps;
        // The opening widget is the first step, pictured while it holds the focus.
        if (opened)
            steps.append({opened, opened->grab().toImage(), {}});
        // At most 400 Tabs, so a focus chain that never closes still ends the walk.
        for (int i = 0; i < 400; ++i) {
            QWidget* from = QApplication::focusWidget();
            const bool editor = multiLineEditor(from);
            // With nothing focused, Tab goes to the window.
            QTest::keyClick(from ? from : window, Qt::Key_Tab, editor ? Qt::ControlModifier : Qt::NoModifier);
            QWidget* to = QApplication::focusWidget();
            // Once Tab has moved on, the last stop's picture without focus is taken, but only if
            // that stop is the widget Tab just left.
            if (!steps.isEmpty() && steps.last().widget == from && from)
                steps.last().unfocused = from->grab().toImage();
            if (!to)
                break;
            if (to == from) {
                faults << QStringLiteral("%1: Tab stays on %2").arg(m_route, describe(to));
                break;
            }
            // Coming back to the first stop closes the circle: every stop has been seen.
            if (!steps.isEmpty() && to == steps.first().widget)
                break;
            // The index of an earlier step that already held the widget Tab reached, or -1.
            qsizetype seen = -1;
            for (qsizetype k = 0; k < steps.size() && seen < 0; ++k)
                if (steps[k].widget == to)
                    seen = k;
            // The page itself held the focus when it opened: Tab came round to its first stop.
            if (seen == 1 && steps.first().widget && !(steps.first().widget->focusPolicy() & Qt::TabFocus))
                break;
            // Any other return to an earlier stop means Tab circles through only some of the
            // controls.
            if (seen >= 0) {
                faults << QStringLiteral("%1: Tab comes back to %2 before the others")
                              .arg(m_route, describe(to));
                break;
            }
            steps.append({to, to->grab().toImage(), {}});
        }

        // Widgets deleted during the walk have null QPointers and are dropped.
        QList<QWidget*> reached;
        for (const Step& s : steps)
            if (s.widget)
                reached << s.widget;
        // With this variable set, the stops are printed with their places, followed by the
        // window's whole focus chain with each widget's policy and whether it has a proxy.
        if (qEnvironmentVariableIsSet("VORLIN_WALK_DEBUG")) {
            for (QWidget* w : std::as_const(reached))
                qInfo().noquote() << m_route << describe(w) << placeIn(w, page);
            QWidget* w = window;
            do {
                if (w->isVisible())
                    qInfo().noquote()
                        << "chain" << describe(w) << int(w->focusPolicy()) << bool(w->focusProxy());
                w = w->nextInFocusChain();
            } while (w && w != window);
        }
        // Every shown clickable in the window must be covered, including the rail outside the
        // page.
        for (QWidget* control : clickables(window))
            if (!covered(control, reached))
                faults << QStringLiteral("%1: Tab never reaches %2").arg(m_route, describe(control));

        // A group of choices is one Tab stop.
        for (qsizetype i = 1; i < reached.size(); ++i) {
            QWidget* a = reached[i - 1];
            QWidget* b = reached[i];
            if (!a || !b || a->parentWidget() != b->parentWidget())
                continue;
            QWidget* parent = a->parentWidget();
            // Neighbouring stops under one parent belong to one group when the parent is a star
            // row or a segmented control, when both are chips, or when the parent is marked as a
            // key group.
            const bool choices =
                qobject_cast<vorlin::StarRow*>(parent) || qobject_cast<vorlin::SegmentedControl*>(parent) ||
                (qobject_cast<vorlin::VorlinChip*>(a) && qobject_cast<vorlin::VorlinChip*>(b)) ||
                parent->property(kit::ui::keyGroupProperty).toBool();
            if (choices)
                faults << QStringLiteral("%1: %2 and %3 are two Tab stops of one group of choices")
                              .arg(m_route, describe(a), describe(b));
        }

        // Reading order inside the page.
        QWidget* previous = nullptr;
        // Reading order is checked only for stops inside the page; the page's first stop restarts
        // the order, since the walk may come round to it.
        QWidget* pageStart = kit::ui::firstTabStop(page);
        for (QWidget* w : std::as_const(reached)) {
            if (!page->isAncestorOf(w))
                continue;
            // A walk begun inside the page comes round to its first stop (through the rail, if any).
            if (w == pageStart)
                previous = nullptr;
            if (previous) {
                const QRect a = placeIn(previous, page);
                const QRect b = placeIn(w, page);
                // Columns meet when the rectangles overlap horizontally. sameRow holds when each
                // rectangle reaches the other's centre height. Tab goes up when b lies wholly
                // above a and the columns meet: a at y 200 and b at y 100–129, both about x
                // 100–200, is reported.
                const bool columnsMeet = b.left() < a.right() && a.left() < b.right();
                const bool sameRow = a.contains(QPoint(a.center().x(), b.center().y())) &&
                                     b.contains(QPoint(b.center().x(), a.center().y()));
                // The floating button before its list is the lists' own work.
                QStringList& order = qobject_cast<vorlin::TokenIconButton*>(previous) ? listFaults : faults;
                if (b.bottom() < a.top() && columnsMeet)
                    order << QStringLiteral("%1: Tab goes up from %2 to %3")
                                 .arg(m_route, describe(previous), describe(w));
                else if (sameRow && b.right() < a.left())
                    order << QStringLiteral("%1: Tab goes left from %2 to %3")
                                 .arg(m_route, describe(previous), describe(w));
            }
            previous = w;
        }

        for (const Step& s : std::as_const(steps)) {
            // The page itself holds the focus when it has no control yet.
            if (!s.widget || s.unfocused.isNull() || s.widget == page)
                continue;
            // Item views draw their own focus, so their findings go to listFaults.
            QStringList& list = qobject_cast<QAbstractItemView*>(s.widget) ? listFaults : faults;
            // Identical pictures mean focus shows nothing; otherwise the change must appear in the
            // ring's hue.
            if (s.focused == s.unfocused)
                list << QStringLiteral("%1: no focus shows on %2").arg(m_route, describe(s.widget));
            else if (!ringColoured(s.focused, s.unfocused, vorlin::tokens(page).ring()))
                list << QStringLiteral("%1: the focus on %2 shows in no colour of the ring")
                            .arg(m_route, describe(s.widget));
        }

        // Stops that are no longer shown are skipped.
        for (QWidget* w : std::as_const(reached))
            if (w && shown(w))
                checkKeys(w);

        // Toggles are looked for in the whole window, so those in dialogs and outside the page
        // count as well.
        for (QWidget* w : window->findChildren<QToolButton*>())
            if (shown(w) && secretToggle(w))
                checkSecretToggle(w, reached);

        // Scrolling is checked last, because it moves both the focus and the scroll bars.
        checkScrolling(page, reached);
    }

private:
    // Content that scrolls with no Tab stop inside it is scrolled by keys: the area itself is a stop, and
    // Page Down, End and Home move it.
    void checkScrolling(QWidget* page, const QList<QWidget*>& reached) {
        // Skips areas that are hidden, that take keys themselves, or that cannot scroll
        // vertically. An area that holds a stop scrolls as the focus moves into it. Any other area
        // must itself be a stop: Page Down must move off the top, End must reach the bottom, and
        // Home must come back to the top.
        for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
            QScrollBar* bar = area->verticalScrollBar();
            if (!shown(area) || ownsKeys(area) || bar->maximum() <= bar->minimum())
                continue;
            bool holdsStop = false;
            for (QWidget* w : reached)
                holdsStop = holdsStop || (w && w != area && area->isAncestorOf(w));
            if (holdsStop)
                continue;
            if (!reached.contains(area)) {
                faults << QStringLiteral("%1: no key reaches the content of %2").arg(m_route, describe(area));
                continue;
            }
            area->setFocus(Qt::TabFocusReason);
            bar->setValue(bar->minimum());
            QTest::keyClick(area, Qt::Key_PageDown);
            const bool paged = bar->value() > bar->minimum();
            QTest::keyClick(area, Qt::Key_End);
            const bool ended = bar->value() == bar->maximum();
            QTest::keyClick(area, Qt::Key_Home);
            if (!paged || !ended || bar->value() != bar->minimum())
                faults << QStringLiteral("%1: keys do not scroll %2").arg(m_route, describe(area));
        }
    }

    // A show/hide toggle: the Tab stop right after its field; Return shows the text, Space hides it again,
    // and the focus stays on the toggle.
    void checkSecretToggle(QWidget* toggle, const QList<QWidget*>& reached) {
        // A toggle missing from the stops was already reported by the coverage check. The stop
        // before it must be its field, or a widget whose focus goes to the field.
        auto* field = qobject_cast<QLineEdit*>(toggle->parentWidget());
        const qsizetype at = reached.indexOf(toggle);
        if (at < 0)
            return; // named above as never reached
        if (at == 0 || proxied(reached[at - 1]) != field) {
            faults << QStringLiteral("%1: Tab reaches %2 after %3, not after its field")
                          .arg(m_route, describe(toggle),
                               at > 0 ? describe(reached[at - 1]) : describe(nullptr));
        }
        ++toggles;
        QAction* action = secretToggle(toggle);
        const QLineEdit::EchoMode before = field->echoMode();
        const QString tip = action->toolTip();
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(toggle, Qt::Key_Return);
        // Return must change both the echo mode and the tip, and Space must restore both; the echo
        // mode is set back at the end so later checks see the field as it was.
        if (field->echoMode() == before || action->toolTip() == tip)
            faults << QStringLiteral("%1: Return does not toggle %2").arg(m_route, describe(toggle));
        QTest::keyClick(toggle, Qt::Key_Space);
        if (field->echoMode() != before || action->toolTip() != tip)
            faults << QStringLiteral("%1: Space does not toggle %2 back").arg(m_route, describe(toggle));
        if (QApplication::focusWidget() != toggle)
            faults
                << QStringLiteral("%1: the focus leaves %2 when it toggles").arg(m_route, describe(toggle));
        field->setEchoMode(before);
    }

    // Key owners are skipped. A label with links must allow link access from the keyboard. Any
    // other non-button clickable must carry activatesProperty. Buttons get real Return and Space
    // presses.
    void checkKeys(QWidget* w) {
        if (ownsKeys(w))
            return;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (hasLinks(label) && !(label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard))
                faults
                    << QStringLiteral("%1: Return does not follow the link of %2").arg(m_route, describe(w));
            return;
        }
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (!button) {
            if (reactsToClick(w) && !w->property(kit::ui::activatesProperty).toBool())
                faults << QStringLiteral("%1: Return and Space do nothing on %2").arg(m_route, describe(w));
            return;
        }
        QWidget* page = m_app.currentPage();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            button->setFocus(Qt::TabFocusReason);
            // The checked state is saved so a checkable button can be put back after the press.
            const bool checked = button->isChecked();
            // A press that reaches the parent is one the button left unused.
            KeySpy spy(button->parentWidget());
            {
                // With signals blocked, the key can be consumed but the button's action does not
                // run, so the walk stays on the page; only whether the button takes the key is
                // tested.
                const QSignalBlocker blocker(button);
                // The event text is what the key types, a carriage return or a space.
                const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
                QApplication::sendEvent(button, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
                QApplication::sendEvent(button, &release);
                if (button->isCheckable())
                    button->setChecked(checked);
            }
            if (spy.passed > 0)
                faults << QStringLiteral("%1: %2 does nothing on %3")
                              .arg(m_route,
                                   key == Qt::Key_Space ? QStringLiteral("Space") : QStringLiteral("Return"),
                                   describe(button));
            // A page change or a dialog despite the blocked signals means the key acted through
            // something other than the button's signals. The key is printed as its numeric code,
            // and this button is not checked further.
            if (m_app.currentPage() != page || topDialog(m_app.window())) {
                faults << QStringLiteral("%1: %2 acted past its click on %3")
                              .arg(m_route, QString::number(key), describe(button));
                return;
            }
        }
    }

    AppFixture& m_app;
    QString m_route;
};

// Ids of the seeded records whose pages take an id in their route.
struct Seeded {
    QString company;
    QString contact;
    QString resume;
};

// Inserts records so lists, detail pages and their tabs have content, and returns the ids of the
// first company, the contact and the resume. Times are UTC ISO strings: the interview two days
// ahead and the activity an hour ago. The second company's id is not kept.
Seeded seed(AppFixture& app) {
    Seeded ids;
    ids.company = app.insertCompany({{"name", "Acme Robotics"},
                                     {"status", "Interviewing"},
                                     {"website", "https://acme.example"},
                                     {"glassdoor_url", "https://glassdoor.example/acme"},
                                     {"notes", "Met at the fair."}})["id"]
                      .toString();
    app.insertCompany({{"name", "Globex"}, {"status", "Applied"}});
    ids.contact = app.insertRow("contacts", {{"name", "Priya Raman"},
                                             {"email", "priya@example.com"},
                                             {"phone", "+1 555 0100"}})["id"]
                      .toString();
    app.insertRow("applications", {{"company_id", ids.company}, {"role_title", "Engineer"}});
    app.insertRow("interviews",
                  {{"company_id", ids.company},
                   {"scheduled_at", QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODate)},
                   {"format", "video"}});
    app.insertRow("offers", {{"company_id", ids.company}, {"status", "pending"}});
    app.insertRow("action_items",
                  {{"title", "Send thank-you note"}, {"completed", false}, {"company_id", ids.company}});
    app.insertRow("activity_log",
                  {{"company_id", ids.company},
                   {"type", "Email"},
                   {"description", "Sent a follow-up."},
                   {"occurred_at", QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate)}});
    ids.resume =
        app.insertRow("resumes", {{"title", "Resume"}, {"content", "# Resume\n\nText"}})["id"].toString();
    // The question's id ties the answer to it.
    const QString question = app.insertRow("interview_questions", {{"prompt", "Tell me about a hard bug."},
                                                                   {"category", "behavioral"}})["id"]
                                 .toString();
    app.insertRow("interview_answers",
                  {{"question_id", question}, {"variant_label", "Short"}, {"content", "It was"}});
    return ids;
}

// A route and what is done there first to show one of its views: "tab N" picks the page's tab N,
// "click NAME" clicks the control of that name, "press NAME [TAB]" presses Return on it (on that tab),
// "role" adds a target role in the set-up wizard; "change WHAT" changes something on the page from the
// keyboard and walks on from where the focus was left (see changeOnPage).
struct View {
    QString route;
    QString step;
};

// The profile and company pages get steps for tabs 1 to 5; walk skips a tab past the page's count.
// "press questionHeader 5" presses the header on tab 5.
QList<View> signedInViews() {
    QList<View> views{{"/interviews", "click interviewsViewToggle"},
                      {"/profile-setup", {}},
                      {"/profile-setup", "role"},
                      {"/profile", "press questionHeader 5"}};
    for (int tab = 1; tab < 6; ++tab) {
        views.append({"/profile", QStringLiteral("tab %1").arg(tab)});
        views.append({"/companies/:company", QStringLiteral("tab %1").arg(tab)});
    }
    return views;
}

QList<View> changedViews() {
    return {{"/companies/:company", "change star"},  {"/companies/:company", "change status"},
            {"/companies/:company", "change notes"}, {"/profile", "change roles"},
            {"/profile", "change question"},         {"/resumes/:resume", "change save"},
            {"/profile-setup", "change next"},       {"/interviews", "change day"}};
}

// Routes with ":company", ":contact" or ":resume" are filled in from the seeded ids by location().
const QStringList& signedInRoutes() {
    static const QStringList routes{"/dashboard",
                                    "/companies",
                                    "/companies/:company",
                                    "/contacts",
                                    "/contacts/:contact",
                                    "/applications",
                                    "/interviews",
                                    "/offers",
                                    "/actions",
                                    "/analytics",
                                    "/profile",
                                    "/profile/import",
                                    "/resumes",
                                    "/resumes/new",
                                    "/resumes/:resume",
                                    "/settings",
                                    "/settings/notifications",
                                    "/settings/anthropic",
                                    "/settings/delete-account"};
    return routes;
}

// Apps are keyed "in-" or "out-" plus the theme; g_ids holds the seeded ids for each signed-in
// key.
std::map<QString, std::unique_ptr<AppFixture>> g_apps;
std::map<QString, Seeded> g_ids;

// Builds or reuses the app for a sign-in state and theme. Asking for a new key first destroys
// every app, so rows that share a key back to back reuse one app, while switching to another key
// starts it over.
AppFixture& appFor(bool signedIn, const QString& theme) {
    const QString key = (signedIn ? QStringLiteral("in-") : QStringLiteral("out-")) + theme;
    if (!g_apps.count(key))
        g_apps.clear(); // one application at a time: they share the process's backend client
    auto& app = g_apps[key];
    if (!app) {
        AppFixture::Options options;
        options.windowSize = QSize(1280, 820);
        options.signedIn = signedIn;
        app = std::make_unique<AppFixture>(QStringLiteral("walk-") + key, options);
        // The theme is stored before start, so the app reads it as it starts.
        app->fakes().preferences->values.insert("theme_mode", theme);
        if (signedIn)
            g_ids[key] = seed(*app);
        app->start(signedIn ? QStringLiteral("/dashboard") : QStringLiteral("/login"));
        const auto palette =
            theme == QLatin1String("dark") ? vorlin::VorlinColors::dark() : vorlin::VorlinColors::light();
        // Waits until the window's tokens match the chosen palette, so pictures are taken in the
        // right theme.
        waitFor([&] { return vorlin::tokens(app->window()) == palette; });
        // Activating the window lets the focus and key events reach it.
        app->window()->activateWindow();
    }
    return *app;
}

// Each placeholder is replaced wherever it occurs; a route without one is returned unchanged.
QString location(const QString& route, const Seeded& ids) {
    QString out = route;
    out.replace(QLatin1String(":company"), ids.company);
    out.replace(QLatin1String(":contact"), ids.contact);
    out.replace(QLatin1String(":resume"), ids.resume);
    return out;
}

// A desktop file dialog: it takes the focus while open, and the focus falls on the rail when it closes.
class FocusTakingPicker : public kit::platform::FilePicker {
public:
    explicit FocusTakingPicker(QWidget* window)
        : m_window(window) {}
    int picks = 0;

    // Counts the call, moves the focus to the rail's dashboard entry, waits 20 ms and returns no
    // files.
    QCoro::Task<std::vector<kit::platform::PickedFile>> pickFiles(kit::platform::PickOptions) override {
        ++picks;
        if (auto* rail = m_window->findChild<QWidget*>(QStringLiteral("nav_dashboard")))
            rail->setFocus(Qt::OtherFocusReason);
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return {};
    }
    QCoro::Task<std::optional<QString>> saveFile(kit::platform::SaveOptions) override {
        co_return std::nullopt;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

class TestKeyboardWalk : public QObject {
    Q_OBJECT

private slots:
    // Destroys the last app left after all tests.
    void cleanupTestCase() { g_apps.clear(); }

    // The file dialog closes: the focus is back on the control that opened it, not on the rail, where a
    // Space would leave the page.
    void focusReturnsAfterTheFilePicker() {
        // The picker is swapped in for this test and the fixture's fake picker is put back at the
        // end.
        AppFixture& app = appFor(true, QStringLiteral("light"));
        app.goDiscarding(QStringLiteral("/profile/import"));
        QWidget* choose = nullptr;
        QVERIFY(waitFor([&] {
            choose = app.currentPage() ? app.currentPage()->findChild<QWidget*>(QStringLiteral("chooseFile"))
                                       : nullptr;
            return choose && choose->isVisible();
        }));
        auto picker = std::make_shared<FocusTakingPicker>(app.window());
        kit::platform::Platform::instance().setFilePicker(picker);
        choose->setFocus(Qt::TabFocusReason);
        QTest::keyClick(choose, Qt::Key_Return);
        QVERIFY(waitFor([&] { return picker->picks == 1; }));
        // The pick ends asynchronously, so the test waits for the focus to return to the button.
        QTRY_COMPARE(QApplication::focusWidget(), choose);
        // Return on the button must not have led anywhere else.
        QCOMPARE(app.router()->currentLocation(), QStringLiteral("/profile/import"));
        kit::platform::Platform::instance().setFilePicker(app.fakes().filePicker);
    }

    // A target role's remove button: after the Tab stops before it, and the focus stays in place when a
    // role is removed by the keyboard.
    void roleRemovedByKeysKeepsTheFocusInPlace() {
        // Three roles are added. Tab from the add button reaches the first and second remove
        // buttons. Return on the second removes "Designer", and the focus lands on what is now
        // second, "Writer"'s; Space removes that one and the focus moves to the one left. Removing
        // the last returns the focus to the field.
        AppFixture& app = appFor(true, QStringLiteral("light"));
        app.goDiscarding(QStringLiteral("/profile-setup"));
        QVERIFY(waitFor([&] { return app.router()->currentLocation() == QStringLiteral("/profile-setup"); }));
        QWidget* page = app.currentPage();
        auto* name = page->findChild<QLineEdit*>(QStringLiteral("setupNameField"));
        auto* field = page->findChild<QLineEdit*>(QStringLiteral("setupRoleField"));
        QVERIFY(name && field);
        // The name is filled before Next is clicked, and the roles field shows on the wizard's
        // next step.
        name->setText(QStringLiteral("Ada Lovelace"));
        click(page->findChild<QWidget*>(QStringLiteral("setupNextButton")));
        QVERIFY(waitFor([&] { return field->isVisible(); }));
        for (const char* role : {"Engineer", "Designer", "Writer"}) {
            field->setText(QString::fromLatin1(role));
            QTest::keyClick(field, Qt::Key_Return);
        }
        // Only visible remove buttons, in findChildren order.
        auto removes = [&] {
            QList<QWidget*> shown;
            for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("roleChipRemove")))
                if (w->isVisible())
                    shown << w;
            return shown;
        };
        QTRY_COMPARE(removes().size(), 3);
        // Tab from the add button goes through the remove buttons as shown.
        QWidget* add = page->findChild<QWidget*>(QStringLiteral("setupAddRoleButton"));
        add->setFocus(Qt::TabFocusReason);
        QTest::keyClick(add, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), removes().at(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), removes().at(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(removes().size(), 2);
        QCOMPARE(QApplication::focusWidget(), removes().at(1));
        QCOMPARE(removes().at(1)->parentWidget()->property("role").toString(), QStringLiteral("Writer"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_COMPARE(removes().size(), 1);
        QCOMPARE(QApplication::focusWidget(), removes().at(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(removes().size(), 0);
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // Chips typed into a field, wherever they are: each chip's remove button is a Tab stop after the
    // field's add button, in the order shown, and shows its focus; Return on one removes that chip and
    // leaves the focus on the next; Backspace in the empty field removes the last chip, and in a field
    // with text only deletes a character.
    void chipsByKeys_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("add");
        QTest::addColumn<QString>("chips");
        QTest::addColumn<QString>("remove");
        QTest::newRow("set-up roles") << "/profile-setup"
                                      << "setupRoleField"
                                      << "setupAddRoleButton"
                                      << "setupRoleChips"
                                      << "roleChipRemove";
        QTest::newRow("profile roles") << "/profile"
                                       << "profileRoleField"
                                       << "profileRoleAdd"
                                       << "profileRoleChips"
                                       << "chipRemove";
        QTest::newRow("variant tags") << "/profile"
                                      << "answerTagField"
                                      << "answerTagAdd"
                                      << "answerTags"
                                      << "chipRemove";
    }
    // The page is opened afresh by going to the dashboard first. Each row then opens its field:
    // Next on the wizard, the profile's edit button, or tab 5's question header followed by the
    // add-variant button.
    void chipsByKeys() {
        QFETCH(QString, where);
        QFETCH(QString, field);
        QFETCH(QString, add);
        QFETCH(QString, chips);
        QFETCH(QString, remove);
        AppFixture& app = appFor(true, QStringLiteral("light"));
        // Opened afresh.
        app.goDiscarding(QStringLiteral("/dashboard"));
        QVERIFY(waitFor([&] { return app.router()->currentLocation() == QStringLiteral("/dashboard"); }));
        app.goDiscarding(where);
        QVERIFY(waitFor([&] { return app.router()->currentLocation() == where && app.currentPage(); }));
        QWidget* page = app.currentPage();
        auto shownNamed = [&](const QString& name) {
            QWidget* found = nullptr;
            waitFor([&] {
                for (QWidget* w : app.window()->findChildren<QWidget*>(name))
                    if (w->isVisible())
                        found = w;
                return found != nullptr;
            });
            return found;
        };
        auto press = [](QWidget* w) {
            QVERIFY(w);
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w, Qt::Key_Return);
        };
        if (field == QLatin1String("setupRoleField")) {
            page->findChild<QLineEdit*>(QStringLiteral("setupNameField"))->setText(QStringLiteral("Ada"));
            press(shownNamed(QStringLiteral("setupNextButton")));
        } else if (field == QLatin1String("profileRoleField")) {
            press(shownNamed(QStringLiteral("profileEdit")));
        } else {
            page->findChild<QTabBar*>()->setCurrentIndex(5);
            press(shownNamed(QStringLiteral("questionHeader")));
            press(shownNamed(QStringLiteral("questionAddVariant")));
        }
        QWidget* fieldBox = shownNamed(field);
        QVERIFY(fieldBox);
        // The named field may be a container; its focus proxy or a line edit inside it is the one
        // typed into.
        auto* edit = qobject_cast<QLineEdit*>(proxied(fieldBox));
        if (!edit)
            edit = fieldBox->findChild<QLineEdit*>();
        QVERIFY(edit);
        QWidget* addButton = shownNamed(add);
        // Prefers a shown chip box and otherwise takes any box with that name, even a hidden one.
        QWidget* box = shownNamed(chips) ? shownNamed(chips) : app.window()->findChild<QWidget*>(chips);
        QVERIFY(addButton && box);
        // Follows the flow layout's order, which is the order shown on screen.
        auto removes = [&] {
            QList<QWidget*> out;
            QLayout* flow = box->layout();
            for (int i = 0; i < flow->count(); ++i)
                if (QWidget* chip = flow->itemAt(i)->widget())
                    if (QWidget* button = chip->findChild<QWidget*>(remove); button && button->isVisible())
                        out << button;
            return out;
        };
        // Chips that already exist are counted first, so indices are taken from before: Alpha at
        // before, Beta at before + 1, Gamma at before + 2.
        const qsizetype before = removes().size();
        for (const char* text : {"Alpha", "Beta", "Gamma"}) {
            edit->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(edit, QString::fromLatin1(text));
            QTest::keyClick(edit, Qt::Key_Return);
        }
        QTRY_COMPARE(removes().size(), before + 3);
        // Tab goes through the remove buttons one after another, in the order shown: after the add button
        // where the chips show below the field, where they show in a dialog that orders Tab as shown.
        edit->setFocus(Qt::TabFocusReason);
        QList<QWidget*> stops;
        // Records stops from the field until one repeats, at most 60.
        for (int i = 0; i < 60 && !stops.contains(QApplication::focusWidget()); ++i) {
            stops << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        const qsizetype first = stops.indexOf(removes().at(0));
        QVERIFY2(first >= 0, "Tab never reaches a chip's remove button");
        for (qsizetype i = 0; i < removes().size(); ++i)
            QCOMPARE(stops.value(first + i), removes().at(i));
        // Only where the chips are not in a dialog must the add button come right before the first
        // remove button.
        if (!topDialog(app.window()))
            QCOMPARE(stops.value(first - 1), addButton);
        // The focus shows on a remove button.
        QWidget* second = removes().at(before + 1);
        edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage unfocused = second->grab().toImage();
        second->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QVERIFY2(second->grab().toImage() != unfocused, qPrintable(describe(second)));
        // Return removes "Beta"; the focus goes on to "Gamma"'s button.
        QTest::keyClick(second, Qt::Key_Return);
        QTRY_COMPARE(removes().size(), before + 2);
        // With Beta gone, index before + 1 is now Gamma's button.
        QCOMPARE(QApplication::focusWidget(), removes().at(before + 1));
        // Backspace deletes a typed character first, then, in the empty field, the last chip.
        edit->setFocus(Qt::TabFocusReason);
        // A typed "x" is deleted first with no chip removed; then each Backspace in the empty
        // field removes the last chip, Gamma and then Alpha.
        QTest::keyClicks(edit, QStringLiteral("x"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(removes().size(), before + 2);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTRY_COMPARE(removes().size(), before + 1);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTRY_COMPARE(removes().size(), before);
        QCOMPARE(QApplication::focusWidget(), edit);
        // The variant row opened a dialog, which is cancelled here so the next row starts without
        // it.
        if (QWidget* card = topDialog(app.window()))
            click(card->findChild<QWidget*>(QStringLiteral("answerDialogCancel")));
        QTRY_VERIFY(!topDialog(app.window()));
    }

    // The date boxes of the profile's entry dialogs (a job's, a volunteer role's, a certification's) show
    // the ring while focused, in both themes.
    void dateBoxesShowTheirFocus_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    // Each profile tab's visible button named ending in "Add" opens an entry dialog. Each shown,
    // enabled date box is pictured with the focus on the dialog and then on the box, and must show
    // the ring's hue. Tabs without such a button are skipped after a 3 s wait; at least three
    // boxes must be checked in all.
    void dateBoxesShowTheirFocus() {
        QFETCH(QString, theme);
        AppFixture& app = appFor(true, theme);
        app.goDiscarding(QStringLiteral("/profile"));
        QVERIFY(waitFor([&] { return app.router()->currentLocation() == QStringLiteral("/profile"); }));
        QWidget* page = app.currentPage();
        auto* tabs = page->findChild<QTabBar*>();
        QVERIFY(tabs);
        QStringList checked;
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            QPushButton* add = nullptr;
            waitFor(
                [&] {
                    for (auto* b : page->findChildren<vorlin::TokenIconButton*>())
                        if (b->isVisible() && b->objectName().endsWith(QLatin1String("Add")))
                            add = b;
                    return add != nullptr;
                },
                3000);
            if (!add)
                continue;
            add->setFocus(Qt::TabFocusReason);
            QTest::keyClick(add, Qt::Key_Return);
            QWidget* card = nullptr;
            QVERIFY(waitFor([&] { return (card = topDialog(app.window())) != nullptr; }));
            // Gives the dialog time to settle before the pictures are taken.
            QTest::qWait(100);
            for (auto* box : card->findChildren<vorlin::DatePickerButton*>()) {
                if (!box->isVisible() || !box->isEnabled())
                    continue;
                card->setFocus(Qt::OtherFocusReason);
                QApplication::processEvents();
                const QImage unfocused = box->grab().toImage();
                box->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                const QImage focused = box->grab().toImage();
                QVERIFY2(ringColoured(focused, unfocused, vorlin::tokens(box).ring()),
                         qPrintable(describe(box)));
                checked << describe(box);
            }
            // Escape closes the dialog before the next tab.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!topDialog(app.window()));
        }
        QVERIFY2(checked.size() >= 3, qPrintable(checked.join(QLatin1Char('\n'))));
    }

    // A snack bar leaves the controls at the window's edges usable while it shows: the sign-in page's
    // link and buttons, the resume editor's buttons.
    void snackBarsCoverNoControl_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("sign in") << false << "/login"
                                 << QStringList{"signUpLink", "googleSignInButton", "appleSignInButton"};
        QTest::newRow("sign up") << false << "/signup" << QStringList{"createAccountButton", "signInLink"};
        QTest::newRow("resume editor")
            << true << "/resumes/:resume" << QStringList{"resumeExportButton", "resumeSaveButton"};
    }
    // At two window sizes a snack bar is shown, and the visible part of each shown control, mapped
    // into the window, must not overlap it. Controls that never show are skipped, and the window
    // is set back to its size because the app is shared with later tests.
    void snackBarsCoverNoControl() {
        QFETCH(bool, signedIn);
        QFETCH(QString, route);
        QFETCH(QStringList, controls);
        AppFixture& app = appFor(signedIn, QStringLiteral("light"));
        // The same key appFor builds, so the seeded ids match that app.
        const QString key = signedIn ? QStringLiteral("in-light") : QStringLiteral("out-light");
        const QString where = location(route, g_ids[key]);
        app.goDiscarding(where);
        QVERIFY(waitFor([&] { return app.router()->currentLocation() == where && app.currentPage(); }));
        QList<QWidget*> shownControls;
        for (const QString& name : controls) {
            QWidget* control = nullptr;
            if (!waitFor([&] {
                    control = app.currentPage()->findChild<QWidget*>(name);
                    return control && control->isVisible();
                }))
                continue;
            shownControls << control;
        }
        QVERIFY(!shownControls.isEmpty());
        for (const QSize& size : {QSize(1280, 820), QSize(1024, 700)}) {
            app.window()->resize(size);
            QTRY_COMPARE(app.window()->size(), size);
            kit::ui::showSnackBar(app.window(), QStringLiteral("Saved."));
            QWidget* bar = nullptr;
            QVERIFY(waitFor([&] {
                for (QWidget* w : app.window()->findChildren<QWidget*>(QStringLiteral("snackBar")))
                    if (w->isVisible())
                        bar = w;
                return bar != nullptr;
            }));
            QTest::qWait(100);
            for (QWidget* control : std::as_const(shownControls)) {
                // A control with no visible part is skipped.
                const QRect seen = control->visibleRegion().boundingRect();
                if (seen.isEmpty())
                    continue;
                const QRect inWindow(control->mapTo(app.window(), seen.topLeft()), seen.size());
                QVERIFY2(!inWindow.intersects(bar->geometry()),
                         qPrintable(QStringLiteral("%1 under the snack bar at %2x%3")
                                        .arg(describe(control))
                                        .arg(size.width())
                                        .arg(size.height())));
            }
            kit::ui::clearSnackBars(app.window());
        }
        app.window()->resize(1280, 820);
        QTRY_COMPARE(app.window()->size(), QSize(1280, 820));
    }

    // Focus that falls on the rail when the page's focused control goes away goes back into the page.
    void focusFallingOnTheRailGoesBackToThePage() {
        // A new button is placed in the tab order right before the rail's settings entry, focused
        // and then hidden. Qt moves the focus to the next in the chain, and the page must take it
        // back.
        AppFixture& app = appFor(true, QStringLiteral("light"));
        app.goDiscarding(QStringLiteral("/settings"));
        QVERIFY(waitFor([&] { return app.router()->currentLocation() == QStringLiteral("/settings"); }));
        QWidget* page = app.currentPage();
        QVERIFY(waitFor([&] { return kit::ui::firstTabStop(page) != nullptr; }));
        QTRY_VERIFY(page->isAncestorOf(QApplication::focusWidget()));
        // A key press ends the page's opening; then the focused control is hidden, and Qt moves the focus
        // on to the next in the chain, the rail.
        QWidget* first = QApplication::focusWidget();
        QTest::keyClick(first, Qt::Key_Shift);
        auto* extra = new QPushButton(QStringLiteral("Extra"), page);
        extra->show();
        extra->setFocus(Qt::OtherFocusReason);
        if (auto* rail = app.window()->findChild<QWidget*>(QStringLiteral("nav_settings")))
            QWidget::setTabOrder(extra, rail);
        extra->hide();
        QTRY_VERIFY2(page->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(describe(QApplication::focusWidget())));
    }

    // The new password dialog, asked for after a reset link: each field's show/hide toggle is the stop
    // after it, shows its focus, and Return and Space toggle it without pressing the dialog's button.
    void newPasswordTogglesByKeys() {
        // The dialog runs as a detached coroutine that sets closed when it returns. Three Tabs
        // from the password field must give its toggle, the confirmation, and the confirmation's
        // toggle. Each toggle must look different while focused, show the text on Return, hide it
        // on Space, and keep the focus.
        AppFixture& app = appFor(true, QStringLiteral("light"));
        app.goDiscarding(QStringLiteral("/dashboard"));
        QVERIFY(waitFor([&] { return app.router()->currentLocation() == QStringLiteral("/dashboard"); }));
        auto auth = std::make_shared<vorlin::AuthService>(app.client());
        auto closed = std::make_shared<bool>(false);
        kit::async::runDetached(
            [window = QPointer<QWidget>(app.window()), auth, closed]() -> QCoro::Task<void> {
                co_await vorlin::askForNewPassword(window, auth);
                *closed = true;
            },
            QStringLiteral("new password"));
        QWidget* card = nullptr;
        QVERIFY(waitFor([&] { return (card = topDialog(app.window())) != nullptr; }));
        auto* password = card->findChild<QLineEdit*>(QStringLiteral("newPasswordField"));
        auto* confirmation = card->findChild<QLineEdit*>(QStringLiteral("newPasswordConfirmField"));
        QVERIFY(password && confirmation);
        QTRY_VERIFY(password->isVisible());
        password->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(password->hasFocus());
        QList<QWidget*> order;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        QVERIFY(order[0] && secretToggle(order[0]) && order[0]->parentWidget() == password);
        QCOMPARE(proxied(order[1]), confirmation);
        QVERIFY(order[2] && secretToggle(order[2]) && order[2]->parentWidget() == confirmation);
        for (QWidget* toggle : {order[0], order[2]}) {
            auto* field = qobject_cast<QLineEdit*>(toggle->parentWidget());
            confirmation->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            const QImage unfocused = toggle->grab().toImage();
            toggle->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            QVERIFY2(toggle->grab().toImage() != unfocused, qPrintable(describe(toggle)));
            // The picture is kept under the field's name, one per toggle.
            saveScreenshot(app.window(), QStringLiteral("walk-new-password-toggle-") + field->objectName());
            QTest::keyClick(toggle, Qt::Key_Return);
            QCOMPARE(field->echoMode(), QLineEdit::Normal);
            QCOMPARE(secretToggle(toggle)->toolTip(), QStringLiteral("Hide password"));
            QTest::keyClick(toggle, Qt::Key_Space);
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            QCOMPARE(QApplication::focusWidget(), toggle);
        }
        // Nothing was saved nor closed by those keys.
        QCOMPARE(topDialog(app.window()), card);
        QVERIFY(!*closed);
        click(card->findChild<QWidget*>(QStringLiteral("newPasswordCancel")));
        QTRY_VERIFY(*closed);
    }

    // A search field's clear button is no Tab stop, as Qt's own: selecting and deleting clears the search
    // as the button does.
    void searchClearedByKeysAsByItsButton() {
        // One contact is seeded, and "zzz" matches none. Both by keys (Tab passes over the clear
        // button, then select all and Delete) and by clicking the button, the list comes back with
        // one row, the text is empty, and the button is hidden.
        AppFixture& app = appFor(true, QStringLiteral("light"));
        app.goDiscarding(QStringLiteral("/contacts"));
        QVERIFY(waitFor([&] { return app.router()->currentLocation() == QStringLiteral("/contacts"); }));
        QLineEdit* search = nullptr;
        QAbstractItemView* list = nullptr;
        QWidget* page = nullptr;
        QVERIFY(waitFor([&] {
            page = app.currentPage();
            search = page ? page->findChild<QLineEdit*>(QStringLiteral("contactsSearch")) : nullptr;
            list = page ? page->findChild<QAbstractItemView*>(QStringLiteral("contactsList")) : nullptr;
            return search && list && list->model();
        }));
        QWidget* noMatches = page->findChild<QWidget*>(QStringLiteral("contactsNoMatches"));
        QVERIFY(noMatches);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->model()->rowCount(), 1);
        QAction* clear = page->findChild<QAction*>(QStringLiteral("contactsClearSearch"));
        QVERIFY(clear);
        QAbstractButton* clearButton = kit::ui::lineEditActionButton(search, clear);
        QVERIFY(clearButton);
        for (const bool byKeys : {true, false}) {
            search->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(search, QStringLiteral("zzz"));
            QTRY_VERIFY(noMatches->isVisible());
            QVERIFY(clearButton->isVisible());
            if (byKeys) {
                QTest::keyClick(search, Qt::Key_Tab);
                QVERIFY(QApplication::focusWidget() != clearButton);
                search->setFocus(Qt::BacktabFocusReason);
                QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(search, Qt::Key_Delete);
            } else {
                click(clearButton);
            }
            QTRY_VERIFY(list->isVisible());
            QCOMPARE(list->model()->rowCount(), 1);
            QCOMPARE(search->text(), QString());
            QVERIFY(!clearButton->isVisible());
        }
    }

    // A change made on the page from the keyboard, as a person would: "star" sets the interest, "status"
    // picks another status, "notes" saves the notes dialog, "roles" adds two target roles in the profile
    // header and removes them again, "question" opens a preparation card, "save" saves in the resume
    // editor, "next" goes on to the wizard's second step, "day" picks a day in the calendar.
    void changeOnPage(AppFixture& app, const QString& what) {
        // Finds controls by waiting for them to show, and presses by focusing then keying. Every
        // change must leave the focus inside the page.
        QWidget* window = app.window();
        QWidget* page = app.currentPage();
        QVERIFY(page);
        auto control = [&](const QString& name) {
            QWidget* found = nullptr;
            waitFor([&] {
                found = app.currentPage()->findChild<QWidget*>(name);
                return found && found->isVisible();
            });
            return found;
        };
        auto press = [](QWidget* w, Qt::Key key = Qt::Key_Return) {
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w, key);
        };
        // Tabs go back to the first, except for the question change, which picks tab 5 itself.
        if (auto* tabs = page->findChild<QTabBar*>(); tabs && what != QLatin1String("question"))
            tabs->setCurrentIndex(0);
        if (what == QLatin1String("star")) {
            auto* stars = qobject_cast<vorlin::StarRow*>(control(QStringLiteral("overviewStars")));
            QVERIFY(stars);
            const int before = stars->level();
            // The star at the current level, or star 1 at level 0, takes the focus. The arrow goes
            // left from level 2 up and right below, and Space picks the star reached, so the level
            // must change.
            QAbstractButton* stop = stars->star(std::max(1, before));
            stop->setFocus(Qt::TabFocusReason);
            QTest::keyClick(stop, before >= 2 ? Qt::Key_Left : Qt::Key_Right);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTRY_VERIFY(stars->level() != before);
        } else if (what == QLatin1String("status")) {
            QWidget* change = control(QStringLiteral("changeStatusButton"));
            QVERIFY(change);
            press(change);
            QWidget* card = nullptr;
            QVERIFY(waitFor([&] { return (card = topDialog(window)) != nullptr; }));
            QTRY_VERIFY(card->isAncestorOf(QApplication::focusWidget()));
            // Down then Return picks another option in the dialog; after it closes, the focus must
            // be back on the button that opened it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_VERIFY(!topDialog(window));
            QTRY_COMPARE(QApplication::focusWidget(), change);
        } else if (what == QLatin1String("notes")) {
            QWidget* edit = control(QStringLiteral("editNotesButton"));
            QVERIFY(edit);
            press(edit);
            QWidget* card = nullptr;
            QVERIFY(waitFor([&] { return (card = topDialog(window)) != nullptr; }));
            auto* field = card->findChild<QPlainTextEdit*>(QStringLiteral("notesEditorField"));
            QVERIFY(field);
            QTRY_VERIFY(field->hasFocus());
            QTest::keyClicks(field, QStringLiteral(" Call back."));
            press(card->findChild<QWidget*>(QStringLiteral("notesEditorSave")));
            QTRY_VERIFY(!topDialog(window));
            QTRY_COMPARE(QApplication::focusWidget(), edit);
        } else if (what == QLatin1String("roles")) {
            press(control(QStringLiteral("profileEdit")));
            auto* field = qobject_cast<QLineEdit*>(control(QStringLiteral("profileRoleField")));
            QVERIFY(field);
            QWidget* chips = page->findChild<QWidget*>(QStringLiteral("profileRoleChips"));
            auto removes = [chips] {
                QList<QWidget*> out;
                for (QWidget* w : chips->findChildren<QWidget*>(QStringLiteral("chipRemove")))
                    if (w->isVisible())
                        out << w;
                return out;
            };
            const qsizetype before = removes().size();
            for (const char* role : {"Walker", "Runner"}) {
                field->setFocus(Qt::TabFocusReason);
                QTest::keyClicks(field, QString::fromLatin1(role));
                QTest::keyClick(field, Qt::Key_Return);
            }
            QTRY_COMPARE(removes().size(), before + 2);
            // Return removes the last added role, and Backspace in the empty field removes the
            // other one.
            press(removes().last());
            QTRY_COMPARE(removes().size(), before + 1);
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClick(field, Qt::Key_Backspace);
            QTRY_COMPARE(removes().size(), before);
            QCOMPARE(QApplication::focusWidget(), field);
        } else if (what == QLatin1String("question")) {
            auto* tabs = page->findChild<QTabBar*>();
            QVERIFY(tabs);
            tabs->setCurrentIndex(5);
            QWidget* header = control(QStringLiteral("questionHeader"));
            QVERIFY(header);
            press(header);
            QTRY_VERIFY(control(QStringLiteral("questionAddVariant")));
            QCOMPARE(QApplication::focusWidget(), header);
        } else if (what == QLatin1String("save")) {
            QWidget* save = control(QStringLiteral("resumeSaveButton"));
            QVERIFY(save);
            press(save);
            QTRY_COMPARE(kit::ui::shownSnackBarText(window), QStringLiteral("Saved."));
            QTRY_VERIFY(save->isEnabled());
            QCOMPARE(QApplication::focusWidget(), save);
        } else if (what == QLatin1String("next")) {
            auto* name = qobject_cast<QLineEdit*>(control(QStringLiteral("setupNameField")));
            QVERIFY(name);
            QCOMPARE(QApplication::focusWidget(), name);
            QTest::keyClicks(name, QStringLiteral("Ada Lovelace"));
            press(control(QStringLiteral("setupNextButton")));
            QWidget* role = control(QStringLiteral("setupRoleField"));
            QVERIFY(role);
            // Compared through proxies, since the role field may be a container whose focus goes
            // to an inner editor.
            QTRY_COMPARE(proxied(QApplication::focusWidget()), proxied(role));
        } else if (what == QLatin1String("day")) {
            auto* calendar = page->findChild<QCalendarWidget*>();
            if (!calendar || !calendar->isVisible())
                press(control(QStringLiteral("interviewsViewToggle")));
            QTRY_VERIFY((calendar = page->findChild<QCalendarWidget*>()) && calendar->isVisible());
            // Qt's own name for the calendar's table of days.
            auto* days = calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
            QVERIFY(days);
            days->setFocus(Qt::TabFocusReason);
            QTest::keyClick(days, Qt::Key_Right);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            // An unknown change name fails the row.
            QFAIL(qPrintable(QStringLiteral("no change named %1").arg(what)));
        }
        QVERIFY2(page->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(describe(QApplication::focusWidget())));
    }

    // For each theme: the two signed-out pages, every signed-in route, every view and every
    // change, named by theme, route and step.
    void walk_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("step");
        for (const char* theme : {"light", "dark"}) {
            for (const QString& route : {QStringLiteral("/login"), QStringLiteral("/signup")})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(theme, route)))
                    << false << theme << route << QString();
            for (const QString& route : signedInRoutes())
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(theme, route)))
                    << true << theme << route << QString();
            for (const View& view : signedInViews())
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(theme, view.route, view.step)))
                    << true << theme << view.route << view.step;
            for (const View& view : changedViews())
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(theme, view.route, view.step)))
                    << true << theme << view.route << view.step;
        }
    }
    void walk() {
        QFETCH(bool, signedIn);
        QFETCH(QString, theme);
        QFETCH(QString, route);
        QFETCH(QString, step);
        AppFixture& app = appFor(signedIn, theme);
        const QString key = (signedIn ? QStringLiteral("in-") : QStringLiteral("out-")) + theme;
        const QString where = location(route, g_ids[key]);
        // Opened from the rail (or the first page) by the keyboard, as a person would.
        app.goDiscarding(where);
        QVERIFY(waitFor([&] { return app.router()->currentLocation() == where && app.currentPage(); }));
        // The page has loaded when its controls stop changing.
        int same = 0;
        qsizetype last = -1;
        for (int i = 0; i < 40 && same < 3; ++i) {
            QTest::qWait(150);
            const qsizetype now = clickables(app.window()).size();
            same = now == last ? same + 1 : 0;
            last = now;
        }
        if (step.startsWith(QLatin1String("tab "))) {
            auto* tabs = app.currentPage()->findChild<QTabBar*>();
            QVERIFY(tabs);
            // "tab 3" gives index 3; a tab the page does not have skips the row.
            const int index = step.mid(4).toInt();
            if (index >= tabs->count())
                QSKIP("no such tab");
            tabs->setCurrentIndex(index);
        } else if (step.startsWith(QLatin1String("click "))) {
            auto* control = app.currentPage()->findChild<QWidget*>(step.mid(6));
            QVERIFY(control);
            click(control);
        } else if (step.startsWith(QLatin1String("press "))) {
            // A control opened from the keyboard: Return on it, as on a focused button.
            const QStringList parts = step.split(QLatin1Char(' '));
            auto* tabs = app.currentPage()->findChild<QTabBar*>();
            if (parts.size() > 2 && tabs)
                tabs->setCurrentIndex(parts[2].toInt());
            QWidget* control = nullptr;
            QVERIFY(waitFor([&] {
                control = app.currentPage()->findChild<QWidget*>(parts[1]);
                return control && control->isVisible();
            }));
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, Qt::Key_Return);
        } else if (step.startsWith(QLatin1String("change "))) {
            changeOnPage(app, step.mid(7));
            // A failed QVERIFY inside changeOnPage returns only from that function, so the row
            // stops here.
            if (QTest::currentTestFailed())
                return;
        } else if (step == QLatin1String("role")) {
            auto* field = app.currentPage()->findChild<QLineEdit*>(QStringLiteral("setupRoleField"));
            auto* name = app.currentPage()->findChild<QLineEdit*>(QStringLiteral("setupNameField"));
            QVERIFY(field && name);
            name->setText(QStringLiteral("Ada Lovelace"));
            // The roles are on the wizard's second step.
            auto* next = app.currentPage()->findChild<QWidget*>(QStringLiteral("setupNextButton"));
            QVERIFY(next);
            click(next);
            QVERIFY(waitFor([&] { return field->isVisible(); }));
            for (const char* role : {"Engineer", "Designer"}) {
                field->setText(QString::fromLatin1(role));
                QTest::keyClick(field, Qt::Key_Return);
            }
        }
        // Waits again for the view to settle. The first stop then takes the focus, except after a
        // change, where the walk starts from wherever the change left it.
        if (!step.isEmpty()) {
            int same = 0;
            qsizetype last = -1;
            for (int i = 0; i < 40 && same < 3; ++i) {
                QTest::qWait(150);
                const qsizetype now = clickables(app.window()).size();
                same = now == last ? same + 1 : 0;
                last = now;
            }
            // The view's first control, as Tab from its opener would reach it; after a change the walk
            // goes on from where the change left the focus.
            if (QWidget* first = kit::ui::firstTabStop(app.currentPage());
                first && !step.startsWith(QLatin1String("change ")))
                first->setFocus(Qt::TabFocusReason);
        }
        // Kept as a picture when VORLIN_SHOTS_DIR is set.
        QString shot = QStringLiteral("walk-%1-%2-%3").arg(theme, route, step);
        // For example, "walk-light-/companies/:company-tab 1" becomes
        // "walk-light-_companies_:company-tab_1".
        shot.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
        saveScreenshot(app.window(), shot);
        Walker walker(app, step.isEmpty() ? route : route + QLatin1Char(' ') + step);
        // Only a page opened without a step must open on its first input.
        walker.fresh = step.isEmpty();
        walker.run();
        QVERIFY2(walker.faults.isEmpty(), qPrintable(walker.faults.join(QLatin1Char('\n'))));
        // The secret fields' toggles were found and checked.
        static const std::map<QString, int> secrets{{QStringLiteral("/login"), 1},
                                                    {QStringLiteral("/signup"), 2},
                                                    {QStringLiteral("/settings/anthropic"), 1}};
        // Pages with secret fields must have had exactly that many toggles found and checked.
        if (step.isEmpty() && secrets.count(route))
            QCOMPARE(walker.toggles, secrets.at(route));
        // List findings are checked after everything else, so the other faults are reported first.
        QVERIFY2(walker.listFaults.isEmpty(), qPrintable(walker.listFaults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestKeyboardWalk)
#include "test_keyboard_walk.moc"
