#pragma once

#include <routing/leave_guard.h>
#include <routing/route.h>
#include <routing/router_state.h>
#include <routing/shell_widget.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QAbstractButton;
class QWidget;

namespace kit::routing {

// Dynamic property of every page widget: the location it was built for. A page whose builder left
// its objectName empty is also named after that location.
inline constexpr char kLocationProperty[] = "routerLocation";

// Marks `button` as its page's back arrow: the platform's Back key (Alt+Left), pressed while the focus is
// in the router's pages or their shell, presses the top page's back arrow while it is shown.
void setBackButton(QAbstractButton* button);

// Maps locations to pages in a root navigator (a stacked widget); pages of the shell route stack in
// the shell's own navigator. Pages below the top stay alive; removed pages are deleted later, so a
// page may navigate from its own event handlers. Every page's typed text is watched by a change check
// (RouterConfig::askToDropChanges asks before it is dropped).
class Router : public QObject {
    Q_OBJECT
public:
    // Shows the initial location at once.
    explicit Router(RouterConfig config, QObject* parent = nullptr);
    ~Router() override;

    // The router of the tree `widget` lies in (or of its window), or nullptr.
    static Router* of(const QWidget* widget);

    // The root navigator, to be installed as the window's content; deleted with the router.
    QWidget* widget() const;

    // Replaces the stack with the page(s) for `location`; the shell and a bottom page already showing
    // `location` are kept. When a page to be removed has a leave guard holding work, the guard asks
    // first, and the stack stays as it is unless it lets the page go.
    void go(const QString& location);
    // Stacks the page for `location` on the shell's navigator when it is a shell location and the shell
    // is on top, otherwise on the root navigator. Completes with the result given to pop(), or with no
    // result when the page is removed in another way.
    QCoro::Task<std::optional<QVariant>> push(const QString& location);
    // Replaces the top page by the page for `location`, as push() places it.
    QCoro::Task<std::optional<QVariant>> pushReplacement(const QString& location);
    void pop(std::optional<QVariant> result = std::nullopt);
    // The user's way back: pop(), once the top page's leave guard (if it holds work) lets it go.
    // Completes with whether the page was popped.
    QCoro::Task<bool> maybePop(std::optional<QVariant> result = std::nullopt);
    // maybePop(), not waited for.
    void back();
    bool canPop() const;

    QString currentLocation() const;
    RouterState currentState() const;
    QWidget* currentPage() const;

    // Calls refresh() whenever `signal` of `sender` fires.
    template <typename Sender, typename Signal>
    QMetaObject::Connection refreshOn(const Sender* sender, Signal signal) {
        return connect(sender, signal, this, &Router::refresh);
    }

public Q_SLOTS:
    // Runs the redirects again for the current location; the pages stay untouched unless it redirects.
    void refresh();

Q_SIGNALS:
    void locationChanged(const QString& location);

protected:
    // Closing the window asks the leave guards of its open dialogs, then those of every page.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressBackButton();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kit::routing
