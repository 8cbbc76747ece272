// The offers list through its widgets in the whole application against the local backend.
#include "app_fixture.h"
#include "dashboard_helpers.h"
#include "widget_helpers.h"

#include "screens/offers/offers_list_screen.h"
#include "widgets/empty_state.h"
#include "widgets/load_failure.h"
#include "widgets/painted_list.h"

#include <ui/centered_message.h>

#include <QJsonDocument>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

using vorlin::OffersListScreen;

namespace {

// Starts the application at the offers route and polls until the current page is an
// OffersListScreen whose "offersBody" stack shows any page other than "offersLoading". If no such
// screen appeared at all it throws, so callers never receive null.
OffersListScreen* openOffers(AppFixture& app) {
    app.start(QStringLiteral("/offers"));
    OffersListScreen* screen = nullptr;
    waitFor([&] {
        screen = qobject_cast<OffersListScreen*>(app.currentPage());
        return screen && findNamed<QStackedWidget>(screen, "offersBody")->currentWidget()->objectName() !=
                             QLatin1String("offersLoading");
    });
    if (!screen)
        throw std::runtime_error("the offers list did not open");
    return screen;
}

// Object name of the page the body stack currently shows, for example "offersEmpty" or
// "offersFailure".
QString bodyPage(OffersListScreen* screen) {
    return findNamed<QStackedWidget>(screen, "offersBody")->currentWidget()->objectName();
}

// Reads one role of one row straight from the model behind the screen's list, so tests compare
// values rather than painted text.
QVariant shown(OffersListScreen* screen, int row, int role) {
    return screen->list()->rows()->index(row).data(role);
}

// Answers the list's fetch with these rows.
void serveOffers(AppFixture& app, const QJsonArray& rows) {
    // The reply body is built once and captured by value, so the hook keeps its own copy after
    // this function returns. Assigning the hook replaces any earlier one, and every request other
    // than GET on the offers path gets nullopt from it.
    const QByteArray body = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    app.proxy().intercept = [body](const ProxiedRequest& r) -> std::optional<CannedReply> {
        if (r.is("GET", "/rest/v1/offers"))
            return CannedReply{200, body};
        return std::nullopt;
    };
}

} // namespace

class TestOffersList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the deadline's offset from now in seconds, the suffix expected after the
    // date, and whether the row is flagged urgent. Deadlines 0 to 2 whole days ahead are urgent
    // and 3 days ahead is not. A deadline 15 hours past still reads 0 days left, and only one more
    // than a day past reads EXPIRED, which fits a count that truncates towards zero.
    void deadlines_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("urgent");
        const qint64 hour = 3600;
        const qint64 day = 24 * hour;
        // A minute of slack keeps the run's own time from crossing a whole day.
        QTest::newRow("9 hours ahead") << 9 * hour << "(0 days left)" << true;
        QTest::newRow("1 day ahead") << day + 60 << "(1 days left)" << true;
        QTest::newRow("2 days 23 hours ahead") << 2 * day + 23 * hour << "(2 days left)" << true;
        // Three whole days ahead is the first count that is not urgent.
        QTest::newRow("3 days ahead") << 3 * day + 60 << "(3 days left)" << false;
        QTest::newRow("15 hours past") << -15 * hour << "(0 days left)" << true;
        // Minus 25 hours truncates to minus 1 day, the first count below zero, so the suffix
        // becomes EXPIRED instead of a day count.
        QTest::newRow("25 hours past") << -25 * hour << "(EXPIRED)" << true;
    }
    void deadlines() {
        QFETCH(qint64, seconds);
        QFETCH(QString, ending);
        QFETCH(bool, urgent);
        AppFixture app("offers-deadline");
        const QString acme = insertCompanyNamed(app, "Acme");
        // The stamp is parsed back below, so the expected date is built from exactly the value
        // stored, not from a second reading of the clock.
        const QString stamp = localStamp(seconds);
        app.insertRow("offers",
                      {{"company_id", acme}, {"role_title", "Staff Engineer"}, {"deadline", stamp}});
        OffersListScreen* screen = openOffers(app);
        // QTRY waits for the row, because rows arrive only after the screen's fetch completes.
        QTRY_COMPARE(screen->list()->rows()->rowCount(), 1);
        const QDateTime deadline = QDateTime::fromString(stamp, Qt::ISODateWithMs);
        // A fixed US English locale gives the abbreviated month, day and year whatever the test
        // machine's locale is.
        const QString day =
            QLocale(QLocale::English, QLocale::UnitedStates).toString(deadline, "MMM d, yyyy");
        QCOMPARE(shown(screen, 0, OffersListScreen::DeadlineRole).toString(),
                 "Deadline: " + day + " " + ending);
        QCOMPARE(shown(screen, 0, OffersListScreen::UrgentRole).toBool(), urgent);
    }

    // Offsets one millisecond either side of a day: 86,399,999 ms gives 0 whether ahead or past,
    // and exactly 86,400,000 ms gives 1 or -1. The division therefore neither floors nor rounds to
    // nearest.
    void daysLeftTruncatesTowardsZero_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("days");
        QTest::newRow("just under a day") << qint64(86'399'999) << qint64(0);
        QTest::newRow("a day") << qint64(86'400'000) << qint64(1);
        QTest::newRow("just under a day past") << qint64(-86'399'999) << qint64(0);
        QTest::newRow("a day past") << qint64(-86'400'000) << qint64(-1);
    }
    void daysLeftTruncatesTowardsZero() {
        QFETCH(qint64, ms);
        QFETCH(qint64, days);
        // One reading of the clock serves as both the deadline's base and the reference, so the
        // difference is exactly ms with no drift between two reads.
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(vorlin::offerDaysLeft(now.addMSecs(ms), now), days);
    }

    void cards() {
        AppFixture app("offers-cards");
        const QString acme = insertCompanyNamed(app, "Acme");
        // Created a minute ago. The other row is an hour old, and the checks below expect this
        // newer row at index 0.
        app.insertRow("offers", {{"company_id", acme},
                                 {"role_title", "Staff Engineer"},
                                 {"base_salary", 150000},
                                 {"status", "negotiating"},
                                 {"created_at", localStamp(-60)}});
        // A row with nothing but a creation stamp, so every other field shows its fallback.
        app.insertRow("offers", {{"created_at", localStamp(-3600)}});
        OffersListScreen* screen = openOffers(app);
        QTRY_COMPARE(screen->list()->rows()->rowCount(), 2);
        QCOMPARE(shown(screen, 0, Qt::DisplayRole).toString(), QString("Acme"));
        QCOMPARE(shown(screen, 0, OffersListScreen::RoleTitleRole).toString(), QString("Staff Engineer"));
        // 150000 is shown with a dollar sign and a thousands separator.
        QCOMPARE(shown(screen, 0, OffersListScreen::SalaryRole).toString(), QString("$150,000"));
        QCOMPARE(shown(screen, 0, OffersListScreen::StatusRole).toString(), QString("negotiating"));
        // No company, status, role, salary or deadline.
        QCOMPARE(shown(screen, 1, Qt::DisplayRole).toString(), QString("\u2014"));
        QCOMPARE(shown(screen, 1, OffersListScreen::RoleTitleRole).toString(), QString("\u2014"));
        // A missing status reads "pending", while a missing salary or deadline gives an empty
        // string rather than the dash used for company and role.
        QCOMPARE(shown(screen, 1, OffersListScreen::StatusRole).toString(), QString("pending"));
        QCOMPARE(shown(screen, 1, OffersListScreen::SalaryRole).toString(), QString());
        QCOMPARE(shown(screen, 1, OffersListScreen::DeadlineRole).toString(), QString());
    }

    void unreadableDeadlineHasNoLine() {
        AppFixture app("offers-unreadable");
        // Served through the proxy rather than stored, so the row can carry a deadline string that
        // does not parse as a date.
        serveOffers(app, {QJsonObject{{"id", "o1"}, {"role_title", "Analyst"}, {"deadline", "soon"}}});
        OffersListScreen* screen = openOffers(app);
        QTRY_COMPARE(screen->list()->rows()->rowCount(), 1);
        QCOMPARE(shown(screen, 0, OffersListScreen::RoleTitleRole).toString(), QString("Analyst"));
        // The deadline that cannot be read leaves the deadline line empty, while the rest of the
        // row still shows.
        QCOMPARE(shown(screen, 0, OffersListScreen::DeadlineRole).toString(), QString());
    }

    void emptyAndFailure() {
        AppFixture app("offers-empty");
        OffersListScreen* screen = openOffers(app);
        // Nothing is seeded, so the first load ends on the empty page.
        QCOMPARE(bodyPage(screen), QString("offersEmpty"));
        auto* empty = findNamed<vorlin::EmptyState>(screen, "offersEmpty");
        QCOMPARE(empty->title(), QString("No offers yet"));
        QCOMPARE(empty->message(), QString("Record offers you receive from companies."));

        // The refusal is installed only after the first load, so it answers the fetch made when
        // the screen is opened again.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("GET", "/rest/v1/offers"))
                return CannedReply{500, R"({"message":"offers are on fire"})"};
            return std::nullopt;
        };
        // A QPointer becomes null when its object is destroyed, which is how the wait below sees
        // the old screen go away.
        const QPointer<OffersListScreen> left(screen);
        app.router()->go("/companies");
        // The list's rows are dropped once its screen is gone.
        QTRY_VERIFY(!left);
        // Runs events still queued after the old screen went, before navigating back.
        QCoreApplication::processEvents();
        app.router()->go("/offers");
        // Going back builds a new screen, so the earlier pointer cannot be reused. It is looked up
        // again once this wait sees the page.
        QTRY_VERIFY(qobject_cast<OffersListScreen*>(app.currentPage()));
        screen = qobject_cast<OffersListScreen*>(app.currentPage());
        // The message field of the 500 reply is shown after an "Error: " prefix.
        QTRY_COMPARE(bodyPage(screen), QString("offersFailure"));
        QCOMPARE(findNamed<vorlin::LoadFailure>(screen, "offersFailure")->text(),
                 QString("Error: offers are on fire"));
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot as a test,
// running data-driven slots once per data row.
QTEST_MAIN(TestOffersList)
#include "test_offers_list.moc"
