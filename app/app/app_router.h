#pragma once

#include <routing/router.h>
#include <state/state.h>

#include <QObject>

#include <memory>

namespace vorlin {

// Raised on every authentication event; the router evaluates its redirect again each time.
class RouterRefreshCounter : public QObject {
    Q_OBJECT
public:
    int value() const { return m_value; }
    void raise() {
        ++m_value;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();

private:
    int m_value = 0;
};

// The sign-in gate: signed out, only "/login", "/signup" and "/profile-setup" are open; signed in,
// "/login" leads to "/dashboard".
std::optional<QString> redirectRule(bool signedIn, const QString& matchedPath);

// The route table of the application.
kit::routing::RouterConfig routerConfig();

// Where the router starts: "/" in the application; a test can start on the screen it looks at.
extern const kit::state::Provider<QString> startLocationProvider;

// The widget the router's root navigator is made in (none: it is made on its own).
extern const kit::state::Provider<QWidget*> routerHostProvider;

// The application's one router, built once for the run.
extern const kit::state::Provider<std::shared_ptr<kit::routing::Router>> routerProvider;

} // namespace vorlin
