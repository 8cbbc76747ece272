#pragma once

// Opening the profile screen at one of its tabs, and reading and driving its widgets, in tests.

#include "app_fixture.h"

#include "screens/profile/profile_screen.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Goes to "/profile" and waits until the header shows (or its error view).
vorlin::ProfileScreen* openProfile(AppFixture& app);

// Selects the tab with that label and waits until its page has loaded (list, empty block or error).
QWidget* showProfileTab(vorlin::ProfileScreen* screen, const QString& label);

// The text of the StyledText of that name under `root`, or "<none>".
QString shownText(const QObject* root, const QString& name);

// The visible widgets of that name under `root`, in layout order (top to bottom).
QList<QWidget*> visibleNamed(const QObject* root, const QString& name);

// Types `text` into the line edit of that name (replacing what it holds).
void typeInto(QWidget* root, const QString& name, const QString& text);

// The message line of a form field named `name` (empty while hidden).
QString fieldError(QWidget* root, const QString& name);

// Clicks the widget of that name under `root`; throws when there is none.
void clickNamed(QWidget* root, const QString& name);

// The JSON bodies of the requests of `method` to `path` (upserts are arrays or objects).
QList<QJsonObject> sentRows(AppFixture& app, const QByteArray& method, const QByteArray& path);

// A canned failure of `method` requests whose path starts with `path`.
std::function<std::optional<CannedReply>(const ProxiedRequest&)>
failing(QByteArray method, QByteArray path, QString message = "Injected failure");

// Stores this user's profiles row: `values` over a full name, the e-mail and the stamps.
QJsonObject insertProfile(AppFixture& app, QJsonObject values);
