// Account deletion end to end against the local backend.
#include "app_fixture.h"
#include "widget_helpers.h"

#include "screens/settings/delete_account_screen.h"
#include "widgets/styled_text.h"

#include <routing/router.h>

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUuid>

using vorlin::DeleteAccountScreen;

namespace {

DeleteAccountScreen* openDeletion(AppFixture& app) {
    app.start();
    app.router()->go(QStringLiteral("/settings"));
    QWidget* row = nullptr;
    waitFor([&] { return (row = findNamed<QWidget>(app.currentPage(), "deleteAccountRow")) != nullptr; });
    click(row);
    DeleteAccountScreen* screen = nullptr;
    waitFor([&] { return (screen = qobject_cast<DeleteAccountScreen*>(app.currentPage())) != nullptr; });
    return screen;
}

void type(DeleteAccountScreen* screen, const QString& text) {
    auto* field = findNamed<QLineEdit>(screen, "deleteConfirmField");
    field->clear();
    field->setFocus();
    QTest::keyClicks(field, text);
}

QJsonArray rowsOf(AppFixture& app, const QString& table, const QString& userId) {
    return app.api().selectRows(table, QStringLiteral("select=id&user_id=eq.") + userId,
                                app.api().env().serviceKey.toUtf8());
}

} // namespace

class TestDeleteAccount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyTheWordConfirms_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirms");
        QTest::newRow("lower case") << "delete" << true;
        QTest::newRow("mixed case in blanks") << " Delete " << true;
        QTest::newRow("a further letter") << "DELETEX" << false;
        QTest::newRow("a blank inside") << "DEL ETE" << false;
        QTest::newRow("not yet complete") << "DELET" << false;
    }
    void onlyTheWordConfirms() {
        QFETCH(QString, typed);
        QFETCH(bool, confirms);
        AppFixture app(QStringLiteral("delete-word"));
        auto* screen = openDeletion(app);
        QVERIFY(screen);
        QVERIFY(!findNamed<QPushButton>(screen, "deleteAccountButton")->isEnabled());
        type(screen, typed);
        QCOMPARE(screen->isConfirmed(), confirms);
        QCOMPARE(findNamed<QPushButton>(screen, "deleteAccountButton")->isEnabled(), confirms);
        if (!confirms) {
            QTest::keyClick(findNamed<QLineEdit>(screen, "deleteConfirmField"), Qt::Key_Return);
            QTest::qWait(50);
            QCOMPARE(app.proxy().count("POST", "/rest/v1/rpc/delete_account"), 0);
        }
    }

    void theFieldTakesTenCharacters() {
        AppFixture app(QStringLiteral("delete-cut"));
        auto* screen = openDeletion(app);
        type(screen, QStringLiteral("DELETEDELETE"));
        QCOMPARE(findNamed<QLineEdit>(screen, "deleteConfirmField")->text(), QStringLiteral("DELETEDELE"));
        QVERIFY(findNamed<vorlin::StyledText>(screen, "deleteHeading")->text().contains(app.user().email));
    }

    void deletionRemovesEverythingAndSignsOut() {
        AppFixture app(QStringLiteral("delete-all"));
        const QString userId = app.user().id;
        app.insertCompany({{"name", "Acme"}});
        auto* screen = openDeletion(app);
        type(screen, QStringLiteral("delete"));
        QTest::keyClick(findNamed<QLineEdit>(screen, "deleteConfirmField"), Qt::Key_Return);
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/login"));
        QCOMPARE(app.proxy().count("POST", "/rest/v1/rpc/delete_account"), 1);
        QVERIFY(!app.client()->currentSession());
        QCOMPARE(rowsOf(app, QStringLiteral("companies"), userId).size(), 0);
        QCOMPARE(app.api().signIn(app.user().email, app.user().password).status, 400);
    }

    // Files of a company another client deleted still go with the account.
    void filesOfACompanyDeletedElsewhereGoWithTheAccount() {
        AppFixture app(QStringLiteral("delete-files"));
        const QString companyId = app.insertCompany({{"name", "Gone Co"}}).value("id").toString();
        const QString folder = QStringLiteral("attachments/company/") + companyId;
        for (const QString& name : QStringList{QStringLiteral("cv.pdf"), QStringLiteral("offer.pdf")}) {
            const QString key = folder + QLatin1Char('/') +
                                QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('_') + name;
            QCOMPARE(app.api()
                         .send("POST", QStringLiteral("/storage/v1/object/documents/") + key,
                               app.user().accessToken, "%PDF-1.4", {{"Content-Type", "application/pdf"}})
                         .status,
                     200);
            app.api().insertRow(QStringLiteral("attachments"), app.user().accessToken,
                                {{"record_type", "company"},
                                 {"record_id", companyId},
                                 {"file_name", name},
                                 {"file_url", key}});
        }
        QCOMPARE(app.api()
                     .send("DELETE", QStringLiteral("/rest/v1/companies?id=eq.") + companyId,
                           app.user().accessToken)
                     .status,
                 204);
        const auto listed = [&](const QString& prefix) {
            return app.api()
                .sendJson("POST", QStringLiteral("/storage/v1/object/list/documents"),
                          app.api().env().serviceKey.toUtf8(), QJsonObject{{"prefix", prefix}})
                .array();
        };
        QCOMPARE(listed(folder).size(), 2);

        auto* screen = openDeletion(app);
        type(screen, QStringLiteral("DELETE"));
        click(findNamed<QPushButton>(screen, "deleteAccountButton"));
        QTRY_COMPARE_WITH_TIMEOUT(app.router()->currentLocation(), QStringLiteral("/login"), 10000);
        QCOMPARE(listed(folder).size(), 0);
    }

    void aRefusedDeletionKeepsTheWord() {
        AppFixture app(QStringLiteral("delete-refused"));
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("POST", "/rest/v1/rpc/delete_account"))
                return CannedReply{};
            return std::nullopt;
        };
        auto* screen = openDeletion(app);
        type(screen, QStringLiteral("DELETE"));
        click(findNamed<QPushButton>(screen, "deleteAccountButton"));
        auto* error = findNamed<vorlin::StyledText>(screen, "deleteError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(
            error->text(),
            QStringLiteral("Your account could not be deleted. Nothing was removed \u2014 please try again. "
                           "(Injected failure)"));
        QCOMPARE(findNamed<QLineEdit>(screen, "deleteConfirmField")->text(), QStringLiteral("DELETE"));
        QVERIFY(findNamed<QPushButton>(screen, "deleteAccountButton")->isEnabled());
        QVERIFY(app.client()->currentSession().has_value());
        QCOMPARE(app.currentPage(), screen);
    }
};

QTEST_MAIN(TestDeleteAccount)
#include "test_delete_account.moc"
