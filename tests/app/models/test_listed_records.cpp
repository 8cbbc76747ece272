// The records the lists keep: what a tile shows and a search reads, made when the row is read, and the
// row a form reopens from one.
#include "models/contact.h"
#include "models/listed_application.h"
#include "models/listed_interview.h"
#include "models/listed_offer.h"

#include <QJsonDocument>
#include <QTest>

using namespace vorlin;

namespace {

// QJsonDocument::fromJson returns a null document on bad JSON, and object() of that is an empty
// object, so a broken literal reads as an empty row.
QJsonObject objectOf(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestListedRecords : public QObject {
    Q_OBJECT

private slots:
    void interviewTileTexts_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("outcome");
        // The title comes from the nested company name, and detail joins the round with the
        // format's label ("video" shows as "Video"). when is formatted from the scheduled wall
        // time, notes are trimmed for display, and outcome keeps the raw value.
        QTest::newRow("every column")
            << QByteArray(R"({"id":"i1","company_id":"c1","scheduled_at":"2026-03-05T14:30:00",
                "format":"video","round":"Final","notes":"  Bring the portfolio \n","outcome":"advanced",
                "companies":{"name":"Acme"}})")
            << "Acme"
            << "Final \u2022 Video"
            << "Thu, Mar 5 \u2022 2:30 PM"
            << "Bring the portfolio"
            << "advanced";
        // With no company the title is an em dash, a missing outcome reads "pending", and a null
        // time leaves when empty. Detail with only a round is just the round.
        QTest::newRow("round alone, no company, no outcome")
            << QByteArray(R"({"id":"i2","round":"Screen","scheduled_at":null,"companies":null})") << "\u2014"
            << "Screen" << QString() << QString() << "pending";
        // Text that is not a time, and notes that are only blanks, both give empty strings. The
        // raw "onsite" shows as "On-site".
        QTest::newRow("format alone, unreadable time")
            << QByteArray(R"({"id":"i3","format":"onsite","scheduled_at":"soon","notes":"   "})") << "\u2014"
            << "On-site" << QString() << QString() << "pending";
        // Columns of the wrong JSON type are treated as missing rather than converted or refused:
        // round 7 gives no detail, and a numeric company name gives the dash.
        QTest::newRow("mistyped columns read as absent")
            << QByteArray(R"({"id":"i4","round":7,"format":false,"outcome":null,"companies":{"name":3}})")
            << "\u2014" << QString() << QString() << QString() << "pending";
    }
    void interviewTileTexts() {
        QFETCH(QByteArray, row);
        const ListedInterview interview = ListedInterview::fromJson(objectOf(row.constData()));
        QTEST(interview.title, "title");
        QTEST(interview.detail, "detail");
        QTEST(interview.when, "when");
        QTEST(interview.shownNotes, "notes");
        QTEST(interview.outcome, "outcome");
    }

    // The row a form opens from holds what the form reads, and reads back as the same record.
    void interviewRowReadsBack_data() {
        QTest::addColumn<QByteArray>("row");
        // A UTC time with milliseconds and notes with blanks around them; the notes are kept as
        // typed, unlike the trimmed shownNotes.
        QTest::newRow("every column") << QByteArray(
            R"({"id":"i1","company_id":"c1","scheduled_at":"2026-03-05T14:30:00.250Z","format":"phone",
                "round":"First","notes":" kept as typed ","outcome":"offer","companies":{"name":"Acme"}})");
        QTest::newRow("unscheduled, without company") << QByteArray(R"({"id":"i2","scheduled_at":null})");
    }
    void interviewRowReadsBack() {
        QFETCH(QByteArray, row);
        const ListedInterview first = ListedInterview::fromJson(objectOf(row.constData()));
        const QJsonObject written = first.toJson();
        QCOMPARE(written.value("id").toString(), first.id);
        const ListedInterview again = ListedInterview::fromJson(written);
        QCOMPARE(again.id, first.id);
        QCOMPARE(again.companyId, first.companyId);
        QCOMPARE(again.companyName, first.companyName);
        // The moments are compared as instants in milliseconds since the epoch, and presence must
        // match, so a null time stays null.
        QCOMPARE(again.moment.has_value(), first.moment.has_value());
        if (first.moment)
            QCOMPARE(again.moment->toMSecsSinceEpoch(), first.moment->toMSecsSinceEpoch());
        QCOMPARE(again.format, first.format);
        QCOMPARE(again.round, first.round);
        QCOMPARE(again.notes, first.notes);
        QCOMPARE(again.outcome, first.outcome);
        // when is derived from the moment. Equality shows it is rebuilt the same way from the
        // written row.
        QCOMPARE(again.when, first.when);
    }

    // The card's date falls back to the creation day; the order reads `applied_at` alone.
    void applicationCardTexts_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("applied");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("ordered");
        // applied is taken from applied_at here. appliedMs, the order key, exists only because
        // applied_at is set.
        QTest::newRow("applied") << QByteArray(R"({"id":"a1","role_title":"Engineer","status":"interviewing",
                "applied_at":"2026-02-01T10:00:00","created_at":"2026-01-01T10:00:00",
                "companies":{"name":"Acme"}})")
                                 << "Engineer"
                                 << "Acme"
                                 << "Applied Feb 1, 2026"
                                 << "interviewing" << true;
        // With applied_at null the card date falls back to created_at, but appliedMs stays empty.
        // A missing status reads "submitted".
        QTest::newRow("created only")
            << QByteArray(R"({"id":"a2","applied_at":null,"created_at":"2026-01-03T10:00:00"})") << "\u2014"
            << "\u2014"
            << "Applied Jan 3, 2026"
            << "submitted" << false;
        // A row with no dates at all leaves applied empty, and a null status still reads
        // "submitted".
        QTest::newRow("no dates") << QByteArray(R"({"id":"a3","status":null})") << "\u2014"
                                  << "\u2014" << QString() << "submitted" << false;
    }
    void applicationCardTexts() {
        QFETCH(QByteArray, row);
        const ListedApplication application = ListedApplication::fromJson(objectOf(row.constData()));
        QTEST(application.role, "role");
        QTEST(application.company, "company");
        QTEST(application.applied, "applied");
        QTEST(application.status, "status");
        QTEST(application.appliedMs.has_value(), "ordered");
    }

    void offerCardTexts_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("salary");
        QTest::addColumn<QString>("deadlineDay");
        QTest::addColumn<bool>("ordered");
        // The salary is shown with a dollar sign and thousands separator, and the deadline day as
        // "Apr 30, 2026". createdMs is present because created_at is set.
        QTest::newRow("every column") << QByteArray(R"({"id":"o1","status":"accepted","base_salary":120000,
                "deadline":"2026-04-30","created_at":"2026-04-01T09:00:00Z","companies":{"name":"Acme"}})")
                                      << "Acme"
                                      << "accepted"
                                      << "$120,000"
                                      << "Apr 30, 2026" << true;
        // A salary that is not a number and a deadline that is not a date both give empty text. A
        // missing status reads "pending", and with no created_at there is no order key.
        QTest::newRow("bare") << QByteArray(R"({"id":"o2","base_salary":"lots","deadline":"never"})")
                              << "\u2014"
                              << "pending" << QString() << QString() << false;
    }
    void offerCardTexts() {
        QFETCH(QByteArray, row);
        const ListedOffer offer = ListedOffer::fromJson(objectOf(row.constData()));
        QTEST(offer.company, "company");
        QTEST(offer.status, "status");
        QTEST(offer.salary, "salary");
        QTEST(offer.deadlineDay, "deadlineDay");
        // deadline is set exactly when its day text is shown.
        QCOMPARE(offer.deadline.has_value(), !offer.deadlineDay.isEmpty());
        QTEST(offer.createdMs.has_value(), "ordered");
    }

    void searchReadsEachFieldApart_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("interview");
        QTest::addColumn<bool>("contact");
        // The search is a plain contains, so an empty query matches every record.
        QTest::newRow("empty") << "" << true << true;
        // The stored "ACME" matches "acme", so searchText is lower-cased; "Acme" fails below
        // because the query is not lower-cased.
        QTest::newRow("company name / contact name") << "acme" << true << true;
        QTest::newRow("round") << "final" << true << false;
        // The interview's searchText holds the raw format value "onsite", not its label "on-site".
        QTest::newRow("raw format, not its label") << "onsite" << true << false;
        QTest::newRow("format label") << "on-site" << false << false;
        // The contact's searchText includes the e-mail and the stored role value.
        QTest::newRow("e-mail") << "ana@" << false << true;
        QTest::newRow("stored role value") << "hiring_manager" << false << true;
        // "acmefinal" matches nothing, so neighbouring fields are not run together in searchText.
        QTest::newRow("across two fields") << "acmefinal" << false << false;
        QTest::newRow("upper case query is used as it is") << "Acme" << false << false;
    }
    void searchReadsEachFieldApart() {
        QFETCH(QString, query);
        const ListedInterview interview = ListedInterview::fromJson(
            objectOf(R"({"id":"i1","round":"Final","format":"onsite","companies":{"name":"ACME"}})"));
        QTEST(interview.searchText.contains(query), "interview");
        // listFromJson takes raw JSON text of an array and yields one ListedContact per element.
        const QList<ListedContact> contacts = ListedContact::listFromJson(
            R"([{"id":"k1","user_id":"u1","name":"Acme Ana","email":"ana@example.com","role":"hiring_manager"}])");
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(contacts[0].contact.name, QStringLiteral("Acme Ana"));
        QTEST(contacts[0].searchText.contains(query), "contact");
    }
};

QTEST_GUILESS_MAIN(TestListedRecords)
#include "test_listed_records.moc"
