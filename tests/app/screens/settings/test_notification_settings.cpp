// The reminder settings screen against the local backend: round trips of the stored row, a refused
// save and a failed load.
#include "reminders_support.h"

#include "screens/settings/notification_settings_screen.h"
#include "widgets/load_failure.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <routing/router.h>
#include <ui/centered_message.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

using vorlin::NotificationSettingsScreen;

namespace {

QJsonArray storedRows(AppFixture& app) {
    return app.rows(QStringLiteral("notification_settings"), QStringLiteral("select=*"));
}

QJsonObject storedRow(AppFixture& app) {
    return storedRows(app).at(0).toObject();
}

QString sliderLine(QWidget* screen, const char* name) {
    return findNamed<vorlin::StyledText>(screen, QString::fromLatin1(name) + QStringLiteral("Value"))->text();
}

// Opens the tile's picker and answers it with the time it opened at; returns that time.
QString pickAtOpening(AppFixture& app, QWidget* screen, const char* tile) {
    click(findNamed<QWidget>(screen, QString::fromLatin1(tile)));
    QWidget* picker = nullptr;
    if (!waitFor(
            [&] { return (picker = findNamed<QWidget>(topDialog(app.window()), "timePicker")) != nullptr; }))
        return QStringLiteral("no picker");
    const QString opened =
        QStringLiteral("%1:%2")
            .arg(findNamed<QSpinBox>(picker, "timePickerHour")->value(), 2, 10, QLatin1Char('0'))
            .arg(findNamed<QSpinBox>(picker, "timePickerMinute")->value(), 2, 10, QLatin1Char('0'));
    click(findNamed<QPushButton>(picker, "timePickerSave"));
    auto* shown = findNamed<QAbstractButton>(screen, QString::fromLatin1(tile));
    waitFor([&] { return topDialog(app.window()) == nullptr && shown->text() == opened; });
    return opened;
}

void clearField(QLineEdit* field) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
}

} // namespace

class TestNotificationSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultsWithoutARow() {
        AppFixture app(QStringLiteral("reminders-defaults"));
        auto* screen = openReminders(app);
        QVERIFY(screen);
        QCOMPARE(findNamed<QAbstractButton>(screen, "quietStartTile")->text(), QStringLiteral("21:00"));
        QCOMPARE(findNamed<QAbstractButton>(screen, "quietEndTile")->text(), QStringLiteral("08:00"));
        QStringList selected;
        for (auto* chip : screen->findChildren<vorlin::VorlinChip*>())
            if (chip->isSelected())
                selected << chip->label();
        QCOMPARE(selected, (QStringList{QStringLiteral("1 hour"), QStringLiteral("24 hours")}));
        QCOMPARE(findNamed<QSlider>(screen, "actionDueSlider")->value(), 1);
        QCOMPARE(findNamed<QSlider>(screen, "followUpSlider")->value(), 7);
        QCOMPARE(findNamed<QSlider>(screen, "offerDeadlineSlider")->value(), 2);
        QVERIFY(!findNamed<QWidget>(screen, "phoneBlock")->isVisible());
        QVERIFY(storedRows(app).isEmpty());

        saveReminders(app, screen, "notifBarSave");
        saveReminders(app, screen, "notifSaveSettings");
        const QJsonArray rows = storedRows(app);
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.at(0).toObject();
        QCOMPARE(row.value("quiet_hours_start").toString(), QStringLiteral("21:00"));
        QCOMPARE(row.value("interview_reminder_lead_times").toArray(), (QJsonArray{60, 1440}));
        QCOMPARE(row.value("follow_up_nudge_days").toInt(), 7);
        QVERIFY(row.value("phone_number").isNull());
    }

    // A stored row, edits through the widgets, and the row a save leaves.
    void roundTrips_data() {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("unknown lead times kept")
            << QJsonObject{{"interview_reminder_lead_times", QJsonArray{1440, 15, 999}}} << "none"
            << QJsonObject{{"interview_reminder_lead_times", QJsonArray{1440, 15, 999}}};
        QTest::newRow("chips in selection order")
            << QJsonObject{} << "select 2 hours then 15 min"
            << QJsonObject{{"interview_reminder_lead_times", QJsonArray{60, 1440, 120, 15}}};
        QTest::newRow("every chip off") << QJsonObject{} << "deselect all"
                                        << QJsonObject{{"interview_reminder_lead_times", QJsonArray{}}};
        QTest::newRow("a stored 10 kept") << QJsonObject{{"action_due_reminder_days", 10}} << "none"
                                          << QJsonObject{{"action_due_reminder_days", 10}};
        QTest::newRow("a stored 10 moved") << QJsonObject{{"action_due_reminder_days", 10}} << "slider down"
                                           << QJsonObject{{"action_due_reminder_days", 6}};
        QTest::newRow("quiet hour unreadable") << QJsonObject{{"quiet_hours_start", "xx"}} << "pick start"
                                               << QJsonObject{{"quiet_hours_start", "21:00"}};
        QTest::newRow("quiet hour without minute") << QJsonObject{{"quiet_hours_start", "9"}} << "pick start"
                                                   << QJsonObject{{"quiet_hours_start", "09:00"}};
        QTest::newRow("quiet hour minute unreadable")
            << QJsonObject{{"quiet_hours_end", "10:x"}} << "pick end"
            << QJsonObject{{"quiet_hours_end", "10:00"}};
        QTest::newRow("sms off keeps the number")
            << QJsonObject{{"sms_enabled", true}, {"phone_number", "+1 555 0100"}} << "sms off"
            << QJsonObject{{"sms_enabled", false}, {"phone_number", "+1 555 0100"}};
        QTest::newRow("emptied phone stores null")
            << QJsonObject{{"sms_enabled", true}, {"phone_number", "+1 555 0100"}} << "empty phone"
            << QJsonObject{{"sms_enabled", true}, {"phone_number", QJsonValue::Null}};
        QTest::newRow("phone stored as typed") << QJsonObject{{"sms_enabled", true}} << "type phone"
                                               << QJsonObject{{"phone_number", " +1 (555) 000-0000 "}};
    }
    void roundTrips() {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, edit);
        QFETCH(QJsonObject, expected);
        AppFixture app(QStringLiteral("reminders-trip"));
        if (!stored.isEmpty())
            app.insertRow(QStringLiteral("notification_settings"), stored);
        auto* screen = openReminders(app);
        QVERIFY(screen);

        if (edit == u"select 2 hours then 15 min") {
            click(findNamed<QWidget>(screen, "leadTimeChip120"));
            click(findNamed<QWidget>(screen, "leadTimeChip15"));
        } else if (edit == u"deselect all") {
            click(findNamed<QWidget>(screen, "leadTimeChip60"));
            click(findNamed<QWidget>(screen, "leadTimeChip1440"));
        } else if (edit == u"slider down") {
            auto* slider = findNamed<QSlider>(screen, "actionDueSlider");
            QCOMPARE(slider->value(), 7);
            QCOMPARE(sliderLine(screen, "actionDue"), QStringLiteral("10 days before due date"));
            slider->setFocus();
            QTest::keyClick(slider, Qt::Key_Left);
            QCOMPARE(sliderLine(screen, "actionDue"), QStringLiteral("6 days before due date"));
        } else if (edit == u"pick start") {
            QCOMPARE(pickAtOpening(app, screen, "quietStartTile"),
                     expected.value("quiet_hours_start").toString());
        } else if (edit == u"pick end") {
            QCOMPARE(pickAtOpening(app, screen, "quietEndTile"),
                     expected.value("quiet_hours_end").toString());
        } else if (edit == u"sms off") {
            QVERIFY(findNamed<QWidget>(screen, "phoneBlock")->isVisible());
            click(findNamed<QWidget>(screen, "smsSwitch"));
            QVERIFY(!findNamed<QWidget>(screen, "phoneBlock")->isVisible());
        } else if (edit == u"empty phone") {
            auto* field = findNamed<QLineEdit>(screen, "phoneField");
            QCOMPARE(field->text(), QStringLiteral("+1 555 0100"));
            clearField(field);
        } else if (edit == u"type phone") {
            QTest::keyClicks(findNamed<QLineEdit>(screen, "phoneField"),
                             QStringLiteral(" +1 (555) 000-0000 "));
        }
        if (stored.contains(QStringLiteral("action_due_reminder_days")) && edit == u"none") {
            QCOMPARE(findNamed<QSlider>(screen, "actionDueSlider")->value(), 7);
            QCOMPARE(sliderLine(screen, "actionDue"), QStringLiteral("10 days before due date"));
        }
        if (edit == u"none" && stored.contains(QStringLiteral("interview_reminder_lead_times"))) {
            QVERIFY(findNamed<vorlin::VorlinChip>(screen, "leadTimeChip15")->isSelected());
            QVERIFY(findNamed<vorlin::VorlinChip>(screen, "leadTimeChip1440")->isSelected());
            QVERIFY(!findNamed<vorlin::VorlinChip>(screen, "leadTimeChip60")->isSelected());
        }

        saveReminders(app, screen, "notifSaveSettings");
        const QJsonArray rows = storedRows(app);
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.at(0).toObject();
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(row.value(it.key()) == it.value(),
                     qPrintable(it.key() + QStringLiteral(" is ") +
                                QString::fromUtf8(QJsonDocument(QJsonObject{{it.key(), row.value(it.key())}})
                                                      .toJson(QJsonDocument::Compact))));
    }

    void smsSwitchFollowsSystemNotifications() {
        AppFixture app(QStringLiteral("reminders-sms"));
        app.insertRow(QStringLiteral("notification_settings"), QJsonObject{{"sms_enabled", true}});
        auto* screen = openReminders(app);
        QVERIFY(screen);
        auto* sms = findNamed<QAbstractButton>(screen, "smsSwitch");
        QVERIFY(sms->isEnabled());
        QTRY_VERIFY(findNamed<QWidget>(screen, "systemNotificationsSwitch")->isEnabled());
        click(findNamed<QWidget>(screen, "systemNotificationsSwitch"));
        QVERIFY(!sms->isEnabled());
        QVERIFY(sms->isChecked());
        QVERIFY(findNamed<QWidget>(screen, "phoneBlock")->isVisible());
    }

    void aRefusedSaveKeepsEveryEdit() {
        AppFixture app(QStringLiteral("reminders-refused"));
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("POST", "/rest/v1/notification_settings"))
                return CannedReply{503, R"({"message":"The service is busy"})"};
            return std::nullopt;
        };
        auto* screen = openReminders(app);
        QVERIFY(screen);
        click(findNamed<QWidget>(screen, "leadTimeChip30"));
        click(findNamed<QWidget>(screen, "smsSwitch"));
        QTest::keyClicks(findNamed<QLineEdit>(screen, "phoneField"), QStringLiteral("+1 555"));
        click(findNamed<QPushButton>(screen, "notifBarSave"));
        QTRY_VERIFY(kit::ui::shownSnackBarText(app.window()).startsWith(QStringLiteral("Error: ")));
        QVERIFY(kit::ui::shownSnackBarText(app.window()).contains(QStringLiteral("The service is busy")));
        QTRY_VERIFY(!screen->isSaving());
        const vorlin::NotificationSettings& copy = *screen->workingCopy();
        QCOMPARE(copy.interviewReminderLeadTimes, (QList<int>{60, 1440, 30}));
        QVERIFY(copy.smsEnabled);
        QCOMPARE(copy.phoneNumber.value_or(QString()), QStringLiteral("+1 555"));
        QVERIFY(findNamed<QPushButton>(screen, "notifBarSave")->isEnabled());
        QVERIFY(findNamed<QPushButton>(screen, "notifSaveSettings")->isEnabled());
        QVERIFY(storedRows(app).isEmpty());
    }

    void bothSaveButtonsAreBusyTogether() {
        AppFixture app(QStringLiteral("reminders-busy"));
        app.proxy().hold = [](const ProxiedRequest& r) {
            return r.is("POST", "/rest/v1/notification_settings");
        };
        auto* screen = openReminders(app);
        QVERIFY(screen);
        click(findNamed<QPushButton>(screen, "notifSaveSettings"));
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        QVERIFY(kit::ui::isButtonBusy(findNamed<QPushButton>(screen, "notifBarSave")));
        QVERIFY(kit::ui::isButtonBusy(findNamed<QPushButton>(screen, "notifSaveSettings")));
        // an edit during the save is not part of it
        click(findNamed<QWidget>(screen, "leadTimeChip30"));
        app.proxy().release();
        QTRY_VERIFY(!screen->isSaving());
        QVERIFY(!kit::ui::isButtonBusy(findNamed<QPushButton>(screen, "notifBarSave")));
        QCOMPARE(storedRow(app).value("interview_reminder_lead_times").toArray(), (QJsonArray{60, 1440}));
        QCOMPARE(screen->workingCopy()->interviewReminderLeadTimes, (QList<int>{60, 1440, 30}));
    }

    void aFailedLoadShowsTheError() {
        AppFixture app(QStringLiteral("reminders-load"));
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("GET", "/rest/v1/notification_settings"))
                return CannedReply{500, R"({"message":"Database unavailable"})"};
            return std::nullopt;
        };
        app.start(QStringLiteral("/settings/notifications"));
        QWidget* error = nullptr;
        QTRY_VERIFY((error = findNamed<QWidget>(app.currentPage(), "notifError")) && error->isVisible());
        const QString text = findNamed<vorlin::LoadFailure>(app.currentPage(), "notifError")->text();
        QVERIFY2(text.startsWith(QStringLiteral("Error: ")) &&
                     text.contains(QStringLiteral("Database unavailable")),
                 qPrintable(text));
        QVERIFY(!findNamed<QPushButton>(app.currentPage(), "notifBarSave")->isVisible());

        // Retry reads them again.
        app.proxy().intercept = nullptr;
        click(findNamed<QPushButton>(error, "notifRetry"));
        QTRY_VERIFY(findNamed<QWidget>(app.currentPage(), "notifContent")->isVisible());
    }

    // The switch is on only once a notification server answered, whatever the stored choice.
    void systemSwitchIsOnOnlyWithANotificationServer_data() {
        QTest::addColumn<bool>("serverAnswers");
        QTest::newRow("a server answers") << true;
        QTest::newRow("no server answers") << false;
    }
    void systemSwitchIsOnOnlyWithANotificationServer() {
        QFETCH(bool, serverAnswers);
        AppFixture app(QStringLiteral("reminders-server"));
        app.fakes().notifications->serverAnswers = serverAnswers;
        auto* screen = openReminders(app);
        QVERIFY(screen);
        auto* system = findNamed<QAbstractButton>(screen, "systemNotificationsSwitch");
        QTest::qWait(100);
        QTRY_COMPARE(system->isChecked(), serverAnswers);
        QCOMPARE(system->isEnabled(), serverAnswers);
        QVERIFY(screen->workingCopy()->systemNotificationsEnabled);
    }

    // Settings changed and not saved ask before the screen is left.
    void leavingWithChangesAsks_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("left");
        QTest::newRow("Save") << "Save" << true << true;
        QTest::newRow("Discard") << "Discard" << false << true;
        QTest::newRow("Cancel") << "Cancel" << false << false;
    }
    void leavingWithChangesAsks() {
        QFETCH(QString, choice);
        QFETCH(bool, stored);
        QFETCH(bool, left);
        AppFixture app(QStringLiteral("reminders-leave"));
        auto* screen = openReminders(app);
        QVERIFY(screen);
        QPointer<QWidget> alive(screen);
        // Saved and unchanged: leaving asks nothing.
        click(findNamed<QWidget>(app.window(), "nav_dashboard"));
        QTRY_VERIFY(!alive);
        app.router()->go(QStringLiteral("/settings/notifications"));
        QVERIFY(waitFor([&] {
            screen = qobject_cast<vorlin::NotificationSettingsScreen*>(app.currentPage());
            return screen && screen->workingCopy().has_value();
        }));
        alive = screen;
        click(findNamed<QWidget>(screen, "leadTimeChip30"));
        click(findNamed<QWidget>(app.window(), "nav_dashboard"));
        QWidget* card = nullptr;
        QVERIFY(waitFor([&] { return (card = topDialog(screen)) != nullptr; }));
        QCOMPARE(findNamed<vorlin::StyledText>(card, "unsavedChangesTitle")->text(),
                 QStringLiteral("Unsaved changes"));
        QCOMPARE(findNamed<vorlin::StyledText>(card, "unsavedChangesMessage")->text(),
                 QStringLiteral("Your reminder settings are not saved."));
        click(findNamed<QPushButton>(card, "unsavedChanges" + choice));
        if (left) {
            QTRY_VERIFY(!alive);
        } else {
            QTest::qWait(50);
            QVERIFY(alive);
            QCOMPARE(screen->workingCopy()->interviewReminderLeadTimes, (QList<int>{60, 1440, 30}));
        }
        if (stored)
            QTRY_COMPARE(storedRow(app).value("interview_reminder_lead_times").toArray(),
                         (QJsonArray{60, 1440, 30}));
        else
            QVERIFY(storedRows(app).isEmpty());
    }
};

QTEST_MAIN(TestNotificationSettings)
#include "test_notification_settings.moc"
