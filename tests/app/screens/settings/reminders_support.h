#pragma once

// Opening the reminder settings screen and saving it, for its tests.

#include "app_fixture.h"
#include "widget_helpers.h"

#include "screens/settings/notification_settings_screen.h"

#include <ui/snack_bar.h>

#include <QPushButton>
#include <QTest>

// The screen at "/settings/notifications" once its working copy is loaded, or null.
inline vorlin::NotificationSettingsScreen* openReminders(AppFixture& app) {
    app.start(QStringLiteral("/settings/notifications"));
    vorlin::NotificationSettingsScreen* screen = nullptr;
    waitFor([&] {
        screen = qobject_cast<vorlin::NotificationSettingsScreen*>(app.currentPage());
        return screen && screen->workingCopy().has_value();
    });
    return screen;
}

// Presses the save button of that name and waits for the write to end with "Settings saved.".
inline void saveReminders(AppFixture& app, vorlin::NotificationSettingsScreen* screen, const char* button) {
    const int writes = app.proxy().count("POST", "/rest/v1/notification_settings");
    click(screen->findChild<QPushButton*>(QString::fromLatin1(button)));
    QVERIFY(waitFor([&] {
        return app.proxy().count("POST", "/rest/v1/notification_settings") > writes && !screen->isSaving();
    }));
    QTRY_COMPARE(kit::ui::shownSnackBarText(app.window()), QStringLiteral("Settings saved."));
}
