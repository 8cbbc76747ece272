/*
 * Frames the signed-in pages. Next to the router's navigator widget sits either a side rail of
 * NavItems or, on narrow windows, a bottom bar with the first five destinations; the window width
 * decides which is shown. The router calls setLocation on each navigation, which checks the
 * matching items and focuses the new page. A click on an item goes through choose, which resyncs
 * the checked state and asks the router to go. An application-wide event filter and focusChanged
 * together track whether the latest input was a key or a click. Focus that drops onto the rail
 * while a page opens is then handed back to the page. InputKind decides separately whether
 * NavItems draw a focus ring.
 */
#include "app_shell.h"

#include "core/app_theme.h"
#include "core/fonts.h"
#include "core/icons.h"
#include "core/support_config.h"
#include "core/vorlin_colors.h"
#include "widgets/icon_text_button.h"
#include "widgets/vorlin_logo.h"

#include <async/async.h>
#include <routing/router.h>
#include <ui/button_text.h>
#include <ui/keyboard.h>
#include <ui/snack_bar.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vorlin {

// Order matters. selectedNavIndex returns positions in this list, and the first five entries also
// get bottom-bar items.
const QList<NavDestination>& navDestinations() {
    static const QList<NavDestination> destinations{
        {QStringLiteral("Dashboard"), QStringLiteral("home"), QStringLiteral("/dashboard")},
        {QStringLiteral("Companies"), QStringLiteral("business"), QStringLiteral("/companies")},
        {QStringLiteral("Applications"), QStringLiteral("description"), QStringLiteral("/applications")},
        {QStringLiteral("Contacts"), QStringLiteral("person"), QStringLiteral("/contacts")},
        {QStringLiteral("Interviews"), QStringLiteral("event"), QStringLiteral("/interviews")},
        {QStringLiteral("Offers"), QStringLiteral("card_giftcard"), QStringLiteral("/offers")},
        {QStringLiteral("Actions"), QStringLiteral("check_circle"), QStringLiteral("/actions")},
        {QStringLiteral("Analytics"), QStringLiteral("stacked_bar_chart"), QStringLiteral("/analytics")},
        {QStringLiteral("Resume"), QStringLiteral("edit_note"), QStringLiteral("/resumes")},
        {QStringLiteral("Settings"), QStringLiteral("settings"), QStringLiteral("/settings")},
    };
    return destinations;
}

// First prefix match wins. "/companies/abc" gives 1, "/resumes/new" gives 8,
// "/settings/notifications" gives 9.
int selectedNavIndex(const QString& location) {
    const auto& destinations = navDestinations();
    for (int i = 0; i < destinations.size(); ++i)
        if (location.startsWith(destinations[i].route))
            return i;
    // A location that matches no route, such as "/profile", highlights Dashboard.
    return 0;
}

// Whether the user's latest input came from the keyboard: focus moved there by a click elsewhere (a page
// pushed, a widget removed) shows no focus ring.
class InputKind : public QObject {
public:
    // The first call creates a single tracker and installs it as a filter on the whole
    // application. The tracker is never deleted, and every later call only reads its flag.
    static bool keyboard() {
        static InputKind* tracker = [] {
            auto* t = new InputKind;
            qApp->installEventFilter(t);
            return t;
        }();
        return tracker->m_keyboard;
    }

protected:
    // Returning false lets every event pass on. Only key presses and mouse button presses change
    // the flag; all other events leave it as it was.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            m_keyboard = true;
        else if (event->type() == QEvent::MouseButtonPress)
            m_keyboard = false;
        return false;
    }

private:
    // Starts false, so no focus ring is drawn until the first key press.
    bool m_keyboard = false;
};

// One destination of the rail or the bar.
// The rail, the bar and the line between the rail and the pages: flat, in a colour of the palette.
class Panel : public QFrame {
public:
    Panel(VorlinColors::Token token, QWidget* parent)
        : QFrame(parent)
        , m_token(token) {}

protected:
    // Fills the whole frame with the token's colour, looked up on every paint.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens(this).color(m_token)); }

private:
    VorlinColors::Token m_token;
};

class NavItem : public QAbstractButton {
public:
    enum class Form { RailCompact, RailExtended, Bar };

    NavItem(const NavDestination& destination, QWidget* parent)
        : QAbstractButton(parent)
        , m_destination(destination) {
        // The item is checkable but not auto-exclusive. AppShell::updateSelection sets the checked
        // state of every item itself.
        setCheckable(true);
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        // Tab focus only: a click does not give the item focus.
        setFocusPolicy(Qt::TabFocus);
        kit::ui::setButtonText(this, destination.label);
        setAccessibleName(destination.label);
        // The leading slash is dropped, so "/dashboard" becomes "nav_dashboard".
        setObjectName(QStringLiteral("nav_") + destination.route.mid(1));
        // The return value is ignored. The call is made so the global input tracker exists before
        // any item can take focus.
        InputKind::keyboard(); // watches the input from now on
    }

    void setForm(Form form) {
        m_form = form;
        // The label is only drawn in the rail forms and the bar, so the compact rail shows it as a
        // tooltip instead.
        setToolTip(form == Form::RailCompact ? m_destination.label : QString());
        updateGeometry();
        update();
    }
    Form form() const { return m_form; }

    // Rail widths of 80 and 256 match the fixed rail widths set in updateLayout. The bar's height
    // of 64 matches the bar's fixed height.
    QSize sizeHint() const override {
        switch (m_form) {
        case Form::RailCompact:
            return {80, 56};
        case Form::RailExtended:
            return {256, 56};
        case Form::Bar:
            break;
        }
        return {72, 64};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VorlinColors& t = tokens(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const int iconSize = m_form == Form::Bar ? 22 : 24;
        const QColor iconColor = selected ? t.accent() : t.muted();
        QRectF indicator;
        // The pill is 56×32, centred vertically in the rail forms. Example: a 56-high item puts it
        // at y = 12. On an 80-wide compact item its x is (80 − 56) / 2 = 12, the same as in the
        // extended form. In the bar form the pill is 64 wide and sits at y = 8, leaving room for
        // the label below.
        if (m_form == Form::RailExtended)
            indicator = QRectF(12, (height() - 32) / 2.0, 56, 32);
        else if (m_form == Form::RailCompact)
            indicator = QRectF((width() - 56) / 2.0, (height() - 32) / 2.0, 56, 32);
        else
            indicator = QRectF((width() - 64) / 2.0, 8, 64, 32);
        // The enter and leave overrides repaint the item, so the hover fill appears and clears
        // with the mouse.
        if (selected || underMouse()) {
            QPainterPath path;
            path.addRoundedRect(indicator, 16, 16);
            p.fillPath(path, selected ? t.accentTint() : t.hover());
        }
        // The ring needs both focus and m_keyboardFocus, which focusInEvent sets only for
        // keyboard-driven focus.
        if (hasFocus() && m_keyboardFocus) {
            p.setPen(QPen(t.ring(), 2));
            // Drawn one pixel outside the pill, with the radius grown by one to match.
            p.drawRoundedRect(indicator.adjusted(-1, -1, 1, 1), 17, 17);
        }
        const QIcon icon = vorlinIcon(m_destination.icon, selected, iconColor);
        // The icon is centred on the pill in every form.
        const QRect iconRect(int(indicator.center().x() - iconSize / 2.0),
                             int(indicator.center().y() - iconSize / 2.0), iconSize, iconSize);
        icon.paint(&p, iconRect);
        // The compact rail shows the icon only.
        if (m_form == Form::RailCompact)
            return;
        const TextTheme text = AppTheme::textTheme(t);
        p.setFont((m_form == Form::Bar ? text.labelSmall : text.labelMedium).font());
        p.setPen(selected ? t.ink() : t.muted());
        if (m_form == Form::RailExtended) {
            // Extended form: the label starts 12 px right of the pill (x = 68 + 12 = 80) and ends
            // 12 px before the right edge.
            p.drawText(QRectF(indicator.right() + 12, 0, width() - indicator.right() - 24, height()),
                       Qt::AlignVCenter | Qt::AlignLeft, m_destination.label);
        } else {
            // Bar form: the label sits centred below the pill, starting at y = 8 + 32 + 4 = 44.
            p.drawText(QRectF(0, indicator.bottom() + 4, width(), height() - indicator.bottom() - 4),
                       Qt::AlignHCenter | Qt::AlignTop, m_destination.label);
        }
    }
    void focusInEvent(QFocusEvent* e) override {
        // A Tab focus reason is not enough on its own. If the last input was a click, for example
        // focus moved along the chain because a widget was removed, no ring is drawn.
        m_keyboardFocus = (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason) &&
                          InputKind::keyboard();
        QAbstractButton::focusInEvent(e);
    }
    void enterEvent(QEnterEvent* e) override {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    NavDestination m_destination;
    Form m_form = Form::RailCompact;
    bool m_keyboardFocus = false;
};

AppShell::AppShell(QWidget* navigator, QWidget* parent)
    : ShellWidget(parent)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("appShell"));
    // Snack bars go over the pages only: the rail neither moves nor is covered.
    kit::ui::setSnackBarArea(navigator);
    // The outer column holds the row of rail, divider and pages, with the bottom bar underneath.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    outer->addLayout(row, 1);

    m_rail = new Panel(VorlinColors::surfaceToken, this);
    m_rail->setObjectName(QStringLiteral("navigationRail"));
    auto* railLayout = new QVBoxLayout(m_rail);
    railLayout->setContentsMargins(0, 16, 0, 16);
    railLayout->setSpacing(0);
    // The logo sits above the scrolling destinations, so it stays in place when the list scrolls.
    auto* logo = new VorlinLogo(40, true, m_rail);
    logo->setObjectName(QStringLiteral("railLogo"));
    railLayout->addWidget(logo, 0, Qt::AlignHCenter);
    railLayout->addSpacing(16);

    m_bottomBar = new Panel(VorlinColors::surfaceToken, this);
    m_bottomBar->setObjectName(QStringLiteral("bottomNavigationBar"));
    // Same height as a bar item's size hint.
    m_bottomBar->setFixedHeight(64);
    auto* barLayout = new QHBoxLayout(m_bottomBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);

    // The destinations scroll when the window is lower than the rail, so any height fits.
    auto* railScroll = new QScrollArea(m_rail);
    railScroll->setObjectName(QStringLiteral("railDestinations"));
    railScroll->setFrameShape(QFrame::NoFrame);
    railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    railScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    railScroll->setWidgetResizable(true);
    // Ignored vertically, the scroll area takes whatever height the rail leaves rather than asking
    // for the full height of its items. That is what lets the list scroll.
    railScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // Transparent viewport and content, so the rail Panel's colour shows through.
    railScroll->viewport()->setAutoFillBackground(false);
    auto* railItems = new QWidget(railScroll);
    railItems->setAutoFillBackground(false);
    auto* itemsLayout = new QVBoxLayout(railItems);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    itemsLayout->setSpacing(0);

    const auto& destinations = navDestinations();
    for (int i = 0; i < destinations.size(); ++i) {
        auto* item = new NavItem(destinations[i], railItems);
        // As wide as the rail leaves beside a scroll bar.
        item->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Captures the index, so choose looks up the route in navDestinations.
        connect(item, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        itemsLayout->addWidget(item);
        m_railItems << item;
        // Only indices 0 to 4 (Dashboard through Interviews) get a bar item. Index i in m_barItems
        // therefore matches index i in the destinations.
        if (i < 5) {
            auto* barItem = new NavItem(destinations[i], m_bottomBar);
            // The "bar_" prefix keeps these names apart from the rail items' "nav_" names.
            barItem->setObjectName(QStringLiteral("bar_") + destinations[i].route.mid(1));
            barItem->setForm(NavItem::Form::Bar);
            connect(barItem, &QAbstractButton::clicked, this, [this, i] { choose(i); });
            barLayout->addWidget(barItem, 1);
            m_barItems << barItem;
        }
    }
    // The stretch keeps the items packed at the top when the rail is taller than they need.
    itemsLayout->addStretch(1);
    railScroll->setWidget(railItems);
    railLayout->addWidget(railScroll, 1);
    // The contact button exists only when support contact is enabled. Otherwise m_contactButton
    // stays nullptr.
    if (SupportConfig::isContactEnabled()) {
        auto* contact = new IconButton(QStringLiteral("mail"), 24, m_rail);
        contact->setColorToken(VorlinColors::inkToken);
        contact->setFixedSize(47, 47);
        contact->setObjectName(QStringLiteral("contactDeveloperButton"));
        contact->setToolTip(QStringLiteral("Contact Developer"));
        contact->setAccessibleName(QStringLiteral("Contact Developer"));
        connect(contact, &QAbstractButton::clicked, this, [this] { openContactPage(this); });
        railLayout->addWidget(contact, 0, Qt::AlignHCenter);
        m_contactButton = contact;
    }

    m_divider = new Panel(VorlinColors::lineToken, this);
    m_divider->setObjectName(QStringLiteral("railDivider"));
    m_divider->setFixedWidth(1);

    row->addWidget(m_rail);
    row->addWidget(m_divider);
    // The navigator takes all width not used by the rail and divider.
    row->addWidget(navigator, 1);
    outer->addWidget(m_bottomBar);
    // Sets rail or bar visibility for the starting width before the first resize event.
    updateLayout();
    // An application-wide filter, so key and mouse presses anywhere count, not just those inside
    // the shell.
    qApp->installEventFilter(this);
    // Every focus change in the application is checked against the current page.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { keepFocusInPage(now); });
}

// Called by the router on each navigation. It opens the focus-reclaim window that lasts until the
// next key or click.
void AppShell::setLocation(const QString& location) {
    m_location = location;
    updateSelection();
    m_opening = true;
    // Page focusing only happens when the navigator is a QStackedWidget. The same cast gates
    // keepFocusInPage.
    if (auto* pages = qobject_cast<QStackedWidget*>(m_navigator))
        kit::ui::focusPage(pages->currentWidget());
}

// Example: Enter ends the opening and clears m_userMovesFocus; Tab or Shift+Tab sets it; a click
// sets it too.
bool AppShell::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        m_opening = false;
        m_userMovesFocus = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    } else if (event->type() == QEvent::MouseButtonPress) {
        m_opening = false;
        m_userMovesFocus = true;
    }
    // Only observes the event; whatever the base class returns decides whether it is consumed.
    return ShellWidget::eventFilter(watched, event);
}

// Checks a new focus widget and may put focus back on the current page.
void AppShell::keepFocusInPage(QWidget* focus) {
    auto* pages = qobject_cast<QStackedWidget*>(m_navigator);
    QWidget* page = pages ? pages->currentWidget() : nullptr;
    // Without a current page there is nothing to return to, and focus that is already inside the
    // page is fine.
    if (!page || (focus && (focus == page || page->isAncestorOf(focus))))
        return;
    // Focus in another window, or outside this shell, is left alone.
    if (focus && (focus->window() != window() || !isAncestorOf(focus)))
        return;
    // Past the opening, only focus that fell to the rail when its widget went away is taken back.
    if (!m_opening &&
        (!focus || m_userMovesFocus || !(m_rail->isAncestorOf(focus) || m_bottomBar->isAncestorOf(focus))))
        return;
    // Deferred one event-loop turn so the page can finish rebuilding first. The QPointer and the
    // current-widget check skip the call if the page was deleted or replaced in the meantime.
    QTimer::singleShot(0, this, [this, page = QPointer<QWidget>(page)] {
        auto* pages = qobject_cast<QStackedWidget*>(m_navigator);
        if (page && pages && pages->currentWidget() == page)
            kit::ui::focusPage(page);
    });
}

// Width below 600 shows the bar; 600 to 899 shows the compact rail; 900 and above shows the
// extended rail.
bool AppShell::showsRail() const {
    return width() >= railMinWidth;
}
bool AppShell::railExtended() const {
    return width() >= railExtendedMinWidth;
}

void AppShell::resizeEvent(QResizeEvent* event) {
    ShellWidget::resizeEvent(event);
    // Re-evaluated on every resize, so crossing either width threshold switches forms at once.
    updateLayout();
}

void AppShell::choose(int index) {
    updateSelection(); // a click must not leave its item toggled when the location stays
    // Without a router in reach, the click only resyncs the checked state.
    if (auto* router = kit::routing::Router::of(this))
        router->go(navDestinations()[index].route);
}

void AppShell::updateLayout() {
    const bool rail = showsRail();
    const bool extended = railExtended();
    m_rail->setVisible(rail);
    m_divider->setVisible(rail);
    m_bottomBar->setVisible(!rail);
    for (auto* item : std::as_const(m_railItems))
        item->setForm(extended ? NavItem::Form::RailExtended : NavItem::Form::RailCompact);
    // Matches the rail items' size hints for each form.
    m_rail->setFixedWidth(extended ? 256 : 80);
}

void AppShell::updateSelection() {
    const int selected = selectedNavIndex(m_location);
    for (int i = 0; i < m_railItems.size(); ++i)
        m_railItems[i]->setChecked(i == selected);
    // Locations past the first five check the last bar item. Example: "/offers" is index 5, so
    // Interviews at index 4 is checked.
    const int barSelected = selected < 5 ? selected : 4;
    for (int i = 0; i < m_barItems.size(); ++i)
        m_barItems[i]->setChecked(i == barSelected);
}

} // namespace vorlin
