#include <platform/fakes.h>

#include <QSignalSpy>
#include <QTest>

using kit::platform::Platform;
using kit::platform::PlatformException;

class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Platform::instance().reset(); }

    void missingServiceIsAPlatformException_data() {
        QTest::addColumn<int>("service");
        QTest::addColumn<QString>("named");
        QTest::newRow("keychain") << 0 << "keychain";
        QTest::newRow("preferences") << 1 << "preferences";
        QTest::newRow("link opener") << 2 << "link opener";
        QTest::newRow("file picker") << 3 << "file picker";
        QTest::newRow("notifications") << 4 << "notifications";
        QTest::newRow("updater") << 5 << "updater";
        QTest::newRow("incoming links") << 6 << "incoming links";
        QTest::newRow("clipboard") << 7 << "clipboard";
    }
    void missingServiceIsAPlatformException() {
        QFETCH(int, service);
        QFETCH(QString, named);
        Platform platform;
        try {
            switch (service) {
            case 0:
                platform.keychain();
                break;
            case 1:
                platform.preferences();
                break;
            case 2:
                platform.linkOpener();
                break;
            case 3:
                platform.filePicker();
                break;
            case 4:
                platform.notifications();
                break;
            case 5:
                platform.updater();
                break;
            case 6:
                platform.incomingLinks();
                break;
            default:
                platform.clipboard();
                break;
            }
            QFAIL("no exception");
        } catch (const PlatformException& e) {
            QVERIFY(QString::fromUtf8(e.what()).endsWith(named));
        }
    }

    void registrationsKeepTheirOrderUntilReset() {
        auto& platform = Platform::instance();
        platform.setKeychain(std::make_shared<kit::platform::FakeKeychainStore>());
        platform.recordRegistration("B");
        platform.recordRegistration("A");
        QCOMPARE(platform.registrationOrder(), (QStringList{"B", "A"}));
        platform.reset();
        QVERIFY(platform.registrationOrder().isEmpty());
        QVERIFY_THROWS_EXCEPTION(PlatformException, platform.keychain());
    }

    void installedFakesAreTheServices() {
        const auto fakes = kit::platform::installFakes();
        auto& platform = Platform::instance();
        QCOMPARE(&platform.keychain(), fakes.keychain.get());
        QCOMPARE(&platform.preferences(), fakes.preferences.get());
        QCOMPARE(&platform.linkOpener(), fakes.linkOpener.get());
        QCOMPARE(&platform.filePicker(), fakes.filePicker.get());
        QCOMPARE(&platform.notifications(), fakes.notifications.get());
        QCOMPARE(&platform.updater(), fakes.updater.get());
        QCOMPARE(&platform.incomingLinks(), fakes.incomingLinks.get());
        QCOMPARE(&platform.clipboard(), fakes.clipboard.get());

        QSignalSpy links(&platform.incomingLinks(), &kit::platform::IncomingLinks::linkReceived);
        fakes.incomingLinks->inject(QUrl("vorlin://login-callback?code=1"));
        QCOMPARE(links.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
