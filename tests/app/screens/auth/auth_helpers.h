#pragma once

// Driving the sign-in, sign-up and profile set-up screens in tests.

#include "app_fixture.h"
#include "widget_helpers.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QLineEdit;

// Starts the application signed out (the client follows injected links) and waits for "/login".
struct SignedOutApp {
    explicit SignedOutApp(const QString& tag, QSize windowSize = QSize(1100, 760),
                          const QString& fallbackFolder = QString(), std::function<QDateTime()> clock = {});
    AppFixture app;
};

// A clock the test moves on, for the client's waiting sign-ins.
struct TestClock {
    std::shared_ptr<qint64> aheadMs = std::make_shared<qint64>(0);
    void advance(std::chrono::seconds by) { *aheadMs += qint64(by.count()) * 1000; }
    std::function<QDateTime()> function() const {
        return [ahead = aheadMs] { return QDateTime::currentDateTimeUtc().addMSecs(*ahead); };
    }
};

// The page on top, once it is of that type (null after a few seconds otherwise).
template <class Screen> Screen* waitForPage(AppFixture& app) {
    Screen* screen = nullptr;
    waitFor([&] { return (screen = qobject_cast<Screen*>(app.currentPage())) != nullptr; });
    return screen;
}

QLineEdit* lineEdit(QWidget* root, const QString& name);
void typeInto(QWidget* root, const QString& name, const QString& text);
// The message under the field `name`, or an empty text when none is shown.
QString fieldError(QWidget* root, const QString& name);
// Presses Enter in the field.
void pressEnter(QWidget* root, const QString& name);

// The shown snack bar's text in the application's window.
QString snackText(AppFixture& app);

// A fresh address whose account waits for its confirmation mail.
QString unconfirmedAccount(const test_support::BackendApi& api, const QString& password);

// Follows the development provider page at `authorizeUrl` ("Continue") and returns where its 303 points.
QUrl continueOnProviderPage(const QUrl& authorizeUrl);
// Opens a mailed link and returns where its 303 points.
QUrl followMailLink(const QUrl& link);
