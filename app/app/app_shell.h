#pragma once

#include <routing/shell_widget.h>

#include <QList>
#include <QString>

class QAbstractButton;
class QBoxLayout;
class QFrame;
class QLabel;

namespace vorlin {

class NavItem;
class VorlinLogo;

struct NavDestination {
    QString label;
    QString icon; // outlined when not selected, filled when selected
    QString route;
};

// The ten destinations of the shell, in order.
const QList<NavDestination>& navDestinations();

// The first destination whose route is a prefix of `location`, else 0.
int selectedNavIndex(const QString& location);

// Frames every signed-in page: a side rail from a width of 600 (labels from 900), otherwise a bottom
// bar of the first five destinations. A page opens with the focus on its own first control.
class AppShell : public kit::routing::ShellWidget {
    Q_OBJECT
public:
    static constexpr int railMinWidth = 600;
    static constexpr int railExtendedMinWidth = 900;

    explicit AppShell(QWidget* navigator, QWidget* parent = nullptr);

    void setLocation(const QString& location) override;
    QString location() const { return m_location; }
    bool showsRail() const;
    bool railExtended() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(int index);
    void updateLayout();
    void updateSelection();
    void keepFocusInPage(QWidget* focus);

    QString m_location;
    QWidget* m_navigator = nullptr;
    // From a page's opening to the user's next key or click: focus that leaves the page (its focused
    // widget rebuilt or removed) goes back to it.
    bool m_opening = false;
    // The latest input was Tab, Shift+Tab or a click: the focus goes where the user sent it.
    bool m_userMovesFocus = false;
    QFrame* m_rail = nullptr;
    QFrame* m_divider = nullptr;
    QFrame* m_bottomBar = nullptr;
    QList<NavItem*> m_railItems;
    QList<NavItem*> m_barItems;
    QAbstractButton* m_contactButton = nullptr;
};

} // namespace vorlin
