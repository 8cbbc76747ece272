/*
 * Implements the profile helpers that tests use to open the profile screen and its tabs, find
 * widgets by object name, type and click, and read what the application sent or stored. The waits
 * poll the live widget tree until a named widget marking a finished load is visible. Finders throw
 * a runtime_error when a named widget is missing, so a test fails where the lookup happened.
 * Request bodies and canned failures go through the fixture's proxy, and insertProfile writes
 * through the fixture's API with the signed-in user's token.
 */
#include "profile_helpers.h"

#include "widget_helpers.h"

#include "widgets/styled_text.h"

#include <routing/router.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <stdexcept>

using vorlin::ProfileScreen;

ProfileScreen* openProfile(AppFixture& app) {
    app.router()->go(QStringLiteral("/profile"));
    ProfileScreen* screen = nullptr;
    waitFor([&] {
        screen = qobject_cast<ProfileScreen*>(app.currentPage());
        if (!screen)
            return false;
        // The screen counts as opened once either the scroll area or the error view is visible.
        for (const char* name : {"profileScroll", "profileError"}) {
            auto* w = screen->findChild<QWidget*>(name);
            if (w && w->isVisible())
                return true;
        }
        return false;
    });
    if (!screen)
        throw std::runtime_error("the profile screen did not open");
    return screen;
}

QWidget* showProfileTab(ProfileScreen* screen, const QString& label) {
    auto* tabs = screen->findChild<QTabBar*>(QStringLiteral("profileTabs"));
    // The position in tabLabels is used as the tab bar index, so the two must list the tabs in the
    // same order.
    const int index = int(ProfileScreen::tabLabels().indexOf(label));
    if (index < 0)
        throw std::runtime_error("no tab " + label.toStdString());
    tabs->setCurrentIndex(index);
    QWidget* page = nullptr;
    waitFor([&] {
        page = screen->currentPage();
        if (!page || !page->isVisible())
            return false;
        // Tab pages are named "<prefix>Tab": chopping three characters from "interviewPrepTab"
        // gives "interviewPrep", and a visible List, Empty or Error child under that prefix marks
        // a finished load.
        const QString prefix = page->objectName().chopped(3);
        for (const QString& suffix :
             {QStringLiteral("List"), QStringLiteral("Empty"), QStringLiteral("Error")}) {
            auto* w = page->findChild<QWidget*>(prefix + suffix);
            if (w && w->isVisible())
                return true;
        }
        // A visible page whose name does not end in "Tab" has none of those children to wait for,
        // so it counts as loaded as soon as it shows.
        return !page->objectName().endsWith(QLatin1String("Tab"));
    });
    if (!page)
        throw std::runtime_error("the tab did not load");
    return page;
}

QString shownText(const QObject* root, const QString& name) {
    auto* text = root ? root->findChild<vorlin::StyledText*>(name) : nullptr;
    return text ? text->text() : QStringLiteral("<none>");
}

QList<QWidget*> visibleNamed(const QObject* root, const QString& name) {
    QList<QWidget*> found;
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (w->isVisible())
            found << w;
    // Widgets are sorted by their y position in their own window's coordinates, so widgets under
    // different parents still compare. std::sort is not stable, so widgets at the same height come
    // out in no fixed order.
    std::sort(found.begin(), found.end(), [](QWidget* a, QWidget* b) {
        return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
    });
    return found;
}

void typeInto(QWidget* root, const QString& name, const QString& text) {
    auto* edit = root->findChild<QLineEdit*>(name);
    if (!edit)
        throw std::runtime_error("no field " + name.toStdString());
    // Selecting all and then deleting empties the field through the editor itself, so the keys
    // typed afterwards replace the old text instead of appending to it.
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
}

QString fieldError(QWidget* root, const QString& name) {
    auto* error = root->findChild<vorlin::StyledText*>(name + QStringLiteral("Error"));
    // A hidden message label counts as no error, so text left behind in it is ignored.
    return error && error->isVisible() ? error->text() : QString();
}

void clickNamed(QWidget* root, const QString& name) {
    auto* widget = root->findChild<QWidget*>(name);
    if (!widget)
        throw std::runtime_error("nothing named " + name.toStdString());
    click(widget);
}

QList<QJsonObject> sentRows(AppFixture& app, const QByteArray& method, const QByteArray& path) {
    QList<QJsonObject> rows;
    for (const ProxiedRequest& request : app.proxy().matching(method, path)) {
        const QJsonValue body = request.json();
        // An upsert may send an array of rows or a single object; both are flattened into one
        // list, in request order.
        if (body.isArray())
            for (const QJsonValue& row : body.toArray())
                rows << row.toObject();
        else
            rows << body.toObject();
    }
    return rows;
}

std::function<std::optional<CannedReply>(const ProxiedRequest&)> failing(QByteArray method, QByteArray path,
                                                                         QString message) {
    return [method, path, message](const ProxiedRequest& r) -> std::optional<CannedReply> {
        // The path is matched as a prefix, so query strings and longer paths under it fail too.
        // Other methods and paths get nullopt from the hook.
        if (r.method == method && r.path.startsWith(path))
            return CannedReply{500, QJsonDocument(QJsonObject{{"message", message}}).toJson()};
        return std::nullopt;
    };
}

QJsonObject insertProfile(AppFixture& app, QJsonObject values) {
    QJsonObject row{{"id", app.user().id},
                    {"full_name", "Test User"},
                    {"email", app.user().email},
                    {"created_at", localStamp(-3600)},
                    {"updated_at", localStamp(-3600)}};
    // Given values override the defaults key by key; for example {"full_name": "Ada"} replaces
    // "Test User".
    for (auto it = values.begin(); it != values.end(); ++it)
        row.insert(it.key(), it.value());
    // The row is inserted with the user's own access token, so it is written as that user.
    return app.api().insertRow("profiles", app.user().accessToken, row);
}
