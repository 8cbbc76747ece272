/*
 * Helps tests drive the sign-in, sign-up and profile screens. SignedOutApp starts the app signed
 * out and checks that it lands on "/login". The field helpers find a QLineEdit by object name,
 * type real key events into it and read the error label named after it. The account and link
 * helpers talk to the backend over plain HTTP and return the Location of each 303, which a test
 * can then inject into the app.
 */
#include "auth_helpers.h"

#include <http_client.h>

#include "widgets/styled_text.h"

#include <ui/snack_bar.h>

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

SignedOutApp::SignedOutApp(const QString& tag, QSize windowSize, const QString& fallbackFolder,
                           std::function<QDateTime()> clock)
    : app(tag, AppFixture::Options{.windowSize = windowSize,
                                   .signedIn = false,
                                   .followLinks = true,
                                   .fallbackFolder = fallbackFolder,
                                   .clock = std::move(clock)}) {
    // Throws instead of returning if the router never reaches "/login", so a SignedOutApp always
    // begins on the sign-in route.
    app.start();
    if (!waitFor([this] { return app.router()->currentLocation() == QLatin1String("/login"); }))
        throw std::runtime_error("the application did not open on /login");
}

QLineEdit* lineEdit(QWidget* root, const QString& name) {
    auto* edit = findNamed<QLineEdit>(root, name);
    if (!edit)
        throw std::runtime_error("no field " + name.toStdString());
    return edit;
}

void typeInto(QWidget* root, const QString& name, const QString& text) {
    QLineEdit* edit = lineEdit(root, name);
    // The field is cleared first so the text replaces earlier contents. Key events are sent
    // instead of setText so the field's handlers run as they would for typing.
    edit->clear();
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

QString fieldError(QWidget* root, const QString& name) {
    auto* error = root->findChild<vorlin::StyledText*>(name + QStringLiteral("Error"));
    // The label is named after the field plus "Error". isVisibleTo judges visibility relative to
    // root, and a missing or hidden label gives an empty text.
    if (!error || !error->isVisibleTo(root))
        return {};
    return error->text();
}

void pressEnter(QWidget* root, const QString& name) {
    QTest::keyClick(lineEdit(root, name), Qt::Key_Return);
}

QString snackText(AppFixture& app) {
    return kit::ui::shownSnackBarText(app.window());
}

QString unconfirmedAccount(const test_support::BackendApi& api, const QString& password) {
    const QString email = test_support::uniqueEmail(QStringLiteral("unconfirmed"));
    // Turns off automatic confirmation for this address before signing up. A reply carrying an
    // access token would mean the account was confirmed, so that reply is refused.
    api.setMailerAutoconfirm(email, false);
    const auto reply = api.sendJson("POST", QStringLiteral("/auth/v1/signup"), {},
                                    QJsonObject{{"email", email}, {"password", password}});
    if (reply.status != 200 || reply.object().contains(QStringLiteral("access_token")))
        throw std::runtime_error("the unconfirmed sign-up failed");
    return email;
}

QUrl continueOnProviderPage(const QUrl& authorizeUrl) {
    const auto page = test_support::sendRequestSync("GET", authorizeUrl);
    // Captures the hidden state value from the provider page's HTML.
    static const QRegularExpression state(QStringLiteral(R"re(name="state" value="([^"]+)")re"));
    const auto match = state.match(QString::fromUtf8(page.body));
    if (page.status != 200 || !match.hasMatch())
        throw std::runtime_error("no provider page at " + authorizeUrl.toString().toStdString());
    QUrl callback = authorizeUrl;
    callback.setPath(QStringLiteral("/auth/v1/callback"));
    // The callback takes the state in a form-encoded body, so the authorize URL's query is dropped
    // and only its host is kept.
    callback.setQuery(QString());
    const auto answer = test_support::sendRequestSync(
        "POST", callback, {{"Content-Type", "application/x-www-form-urlencoded"}},
        "state=" + test_support::encodeComponent(match.captured(1)));
    if (answer.status != 303)
        throw std::runtime_error("the provider page did not redirect");
    return QUrl::fromEncoded(answer.header("Location"));
}

QUrl followMailLink(const QUrl& link) {
    const auto answer = test_support::sendRequestSync("GET", link);
    if (answer.status != 303)
        throw std::runtime_error("the mailed link did not redirect");
    return QUrl::fromEncoded(answer.header("Location"));
}
