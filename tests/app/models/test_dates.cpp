/*
 * Tests the dates helpers. parseIso reads ISO-style text as a UTC value when it carries Z or an
 * offset, and as local time otherwise; toIso writes a value back with three fraction digits and a
 * Z for UTC. The tests also cover parseDay and toDay for whole days, identical and hash for
 * comparing values, and readLocalZoneOnce, which must not shift local times. Per the file's own
 * comment, the suite is registered a second time under TZ=America/New_York: zoneIsInEffect
 * confirms that run, and the skipped-hour and repeated-hour probes only bite there.
 */
#include "core/dates.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace vorlin;

class TestDates : public QObject {
    Q_OBJECT

private slots:
    void zoneIsInEffect();
    void parseIso_data();
    void parseIso();
    void rejected_data();
    void rejected();
    void parseDay_data();
    void parseDay();
    void toDay_data();
    void toDay();
    void roundTrip_data();
    void roundTrip();
    void timeInSkippedHourIsRead();
    void identical();
    void localZoneReadOnceKeepsLocalTimes();
};

// The second registration of this test runs under TZ=America/New_York; make sure the zone really applies.
void TestDates::zoneIsInEffect() {
    // Outside the New York run there is nothing to confirm, so the test is skipped.
    if (qgetenv("TZ") != "America/New_York")
        QSKIP("runs in the process's own zone");
    // New York's winter offset is -5 h and its summer offset -4 h. Both must show, or the zone did
    // not take effect.
    QCOMPARE(QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::LocalTime).offsetFromUtc(), -5 * 3600);
    QCOMPARE(QDateTime(QDate(2025, 7, 15), QTime(12, 0), Qt::LocalTime).offsetFromUtc(), -4 * 3600);
}

void TestDates::parseIso_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utc");
    // The wall-clock time of the result in its own kind (UTC or local).
    QTest::addColumn<QDateTime>("wall");
    QTest::addColumn<QString>("written");

    // wall is built as UTC only to hold a date and time that no zone will shift. parseIso checks
    // date() and time() separately from the kind, so every row can use the same builder.
    const auto wall = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    // A date with no time reads as local midnight, not UTC.
    QTest::newRow("date alone is local midnight")
        << "2025-03-01" << false << wall(2025, 3, 1) << "2025-03-01T00:00:00.000";
    QTest::newRow("minutes only") << "2025-03-01T14:30" << false << wall(2025, 3, 1, 14, 30)
                                  << "2025-03-01T14:30:00.000";
    QTest::newRow("no fraction") << "2025-03-01T14:30:05" << false << wall(2025, 3, 1, 14, 30, 5)
                                 << "2025-03-01T14:30:05.000";
    QTest::newRow("1 digit") << "2025-03-01T14:30:05.1" << false << wall(2025, 3, 1, 14, 30, 5, 100)
                             << "2025-03-01T14:30:05.100";
    QTest::newRow("2 digits") << "2025-03-01T14:30:05.12" << false << wall(2025, 3, 1, 14, 30, 5, 120)
                              << "2025-03-01T14:30:05.120";
    QTest::newRow("3 digits") << "2025-03-01T14:30:05.123" << false << wall(2025, 3, 1, 14, 30, 5, 123)
                              << "2025-03-01T14:30:05.123";
    // Fractions past three digits are cut off, not rounded. .1239 gives 123 and .999999 gives 999;
    // rounding would push the second row into the next second.
    QTest::newRow("4 digits") << "2025-03-01T14:30:05.1239" << false << wall(2025, 3, 1, 14, 30, 5, 123)
                              << "2025-03-01T14:30:05.123";
    QTest::newRow("5 digits") << "2025-03-01T14:30:05.12399" << false << wall(2025, 3, 1, 14, 30, 5, 123)
                              << "2025-03-01T14:30:05.123";
    QTest::newRow("6 digits, kept to the millisecond")
        << "2025-03-01T14:30:05.999999" << false << wall(2025, 3, 1, 14, 30, 5, 999)
        << "2025-03-01T14:30:05.999";
    QTest::newRow("space separator") << "2025-03-01 14:30:00" << false << wall(2025, 3, 1, 14, 30)
                                     << "2025-03-01T14:30:00.000";
    QTest::newRow("Z") << "2025-03-01T14:30:00Z" << true << wall(2025, 3, 1, 14, 30)
                       << "2025-03-01T14:30:00.000Z";
    QTest::newRow("+00:00 as the backend sends it")
        << "2025-03-01T14:30:00.123456+00:00" << true << wall(2025, 3, 1, 14, 30, 0, 123)
        << "2025-03-01T14:30:00.123Z";
    // The offset is subtracted: 14:30 at +02:00 is 12:30 UTC, and 14:30 at -05:30 is 14:30 + 5:30
    // = 20:00 UTC.
    QTest::newRow("+02:00") << "2025-03-01T14:30:00+02:00" << true << wall(2025, 3, 1, 12, 30)
                            << "2025-03-01T12:30:00.000Z";
    QTest::newRow("-05:30") << "2025-03-01T14:30:00-05:30" << true << wall(2025, 3, 1, 20, 0)
                            << "2025-03-01T20:00:00.000Z";
    // 23:30:00.5 at -05:00 plus five hours crosses midnight, giving 04:30:00.500 UTC on 2 March.
    QTest::newRow("offset moves the day") << "2025-03-01T23:30:00.5-05:00" << true
                                          << wall(2025, 3, 2, 4, 30, 0, 500) << "2025-03-02T04:30:00.500Z";
    // The +hhmm form without a colon: 14:30 - 5:30 = 09:00 UTC. The +hh form uses the whole hour
    // only.
    QTest::newRow("+hhmm") << "2025-03-01T14:30:00+0530" << true << wall(2025, 3, 1, 9, 0)
                           << "2025-03-01T09:00:00.000Z";
    QTest::newRow("+hh") << "2025-03-01T14:30:00+02" << true << wall(2025, 3, 1, 12, 30)
                         << "2025-03-01T12:30:00.000Z";
    QTest::newRow("leap day") << "2024-02-29T08:00:00" << false << wall(2024, 2, 29, 8)
                              << "2024-02-29T08:00:00.000";
    QTest::newRow("comma before the fraction")
        << "2025-03-01T14:30:05,25Z" << true << wall(2025, 3, 1, 14, 30, 5, 250)
        << "2025-03-01T14:30:05.250Z";
    QTest::newRow("lower-case t and z")
        << "2025-03-01t14:30z" << true << wall(2025, 3, 1, 14, 30) << "2025-03-01T14:30:00.000Z";
    // A zone is allowed even without seconds: 14:30 at -01 is 15:30 UTC.
    QTest::newRow("minutes with a zone")
        << "2025-03-01T14:30-01" << true << wall(2025, 3, 1, 15, 30) << "2025-03-01T15:30:00.000Z";
    QTest::newRow("last UTC moment of year 9999")
        << "9999-12-31T23:59:59.999Z" << true << wall(9999, 12, 31, 23, 59, 59, 999)
        << "9999-12-31T23:59:59.999Z";
    // 01:00 at +01:00 is 00:00 UTC on 1 January of year 1, the earliest moment accepted.
    QTest::newRow("first UTC moment of year 1")
        << "0001-01-01T01:00+01:00" << true << wall(1, 1, 1) << "0001-01-01T00:00:00.000Z";
}

void TestDates::parseIso() {
    QFETCH(QString, text);
    QFETCH(bool, utc);
    QFETCH(QDateTime, wall);
    QFETCH(QString, written);

    const std::optional<QDateTime> parsed = dates::parseIso(text);
    QVERIFY(parsed);
    QVERIFY(parsed->isValid());
    // Text with Z or an offset must come back as UTC; text without one must come back as local
    // time.
    QCOMPARE(parsed->timeSpec(), utc ? Qt::UTC : Qt::LocalTime);
    QCOMPARE(parsed->date(), wall.date());
    QCOMPARE(parsed->time(), wall.time());
    // For local rows the instant must equal the same wall time built in the local zone, which
    // shows no offset was applied when reading.
    if (!utc) {
        const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
        QCOMPARE(parsed->toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
    }
    QCOMPARE(dates::toIso(*parsed), written);
}

void TestDates::rejected_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("words") << "not a date";
    QTest::newRow("month 13") << "2025-13-01";
    QTest::newRow("30 February") << "2025-02-30";
    QTest::newRow("29 February, common year") << "2025-02-29T00:00:00";
    QTest::newRow("hour 25") << "2025-03-01T25:00:00";
    // Hour 24 is refused even as 24:00:00.
    QTest::newRow("hour 24") << "2025-03-01T24:00:00";
    QTest::newRow("minute 60") << "2025-03-01T14:60";
    QTest::newRow("second 60") << "2025-03-01T14:30:60";
    // At most six fraction digits are read; a seventh makes the text fail.
    QTest::newRow("7 fractional digits") << "2025-03-01T14:30:00.1234567";
    QTest::newRow("offset hour 24") << "2025-03-01T14:30:00+24:00";
    QTest::newRow("offset minute 60") << "2025-03-01T14:30:00+02:60";
    QTest::newRow("single-digit month") << "2025-3-01";
    QTest::newRow("no separators") << "20250301";
    QTest::newRow("dangling T") << "2025-03-01T";
    QTest::newRow("hour alone") << "2025-03-01T14";
    QTest::newRow("zone on a date alone") << "2025-03-01Z";
    QTest::newRow("leading blank") << " 2025-03-01";
    QTest::newRow("trailing text") << "2025-03-01T14:30:00Z and more";
    QTest::newRow("year and month") << "2025-03";
    QTest::newRow("US form") << "03/01/2025";
    QTest::newRow("fraction without seconds") << "2025-03-01T14:30.5";
    QTest::newRow("empty fraction") << "2025-03-01T14:30:00.";
    QTest::newRow("seconds cut short") << "2025-03-01T14:30:5";
    QTest::newRow("offset with one digit") << "2025-03-01T14:30:00+2";
    QTest::newRow("offset with a dangling colon") << "2025-03-01T14:30:00+02:";
    QTest::newRow("offset minutes cut short") << "2025-03-01T14:30:00+02:3";
    QTest::newRow("text after the offset") << "2025-03-01T14:30:00+02:00Z";
    QTest::newRow("other separator") << "2025-03-01X14:30";
    // Only ASCII digits are accepted.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("2025-03-0\u0661");
    QTest::newRow("year 0") << "0000-01-01";
    // The UTC moment must lie within the years 1 to 9999, so that it can be written back.
    QTest::newRow("past year 9999 in UTC") << "9999-12-31T20:00-05";
    QTest::newRow("before year 1 in UTC") << "0001-01-01T00:00+01";
}

void TestDates::rejected() {
    QFETCH(QString, text);
    QVERIFY(!dates::parseIso(text));
    // parseDay must refuse every text that parseIso refuses.
    QVERIFY(!dates::parseDay(text));
}

void TestDates::parseDay_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("day");
    QTest::newRow("day") << "2021-06-30" << QDate(2021, 6, 30);
    QTest::newRow("UTC midnight") << "2021-06-30T00:00:00Z" << QDate(2021, 6, 30);
    QTest::newRow("local time") << "2021-06-30T23:59:59.999" << QDate(2021, 6, 30);
    // When the text has an offset, the day returned is the UTC day: 23:30 at -05:00 is 04:30 UTC
    // on 1 July.
    QTest::newRow("offset: the UTC day") << "2021-06-30T23:30:00-05:00" << QDate(2021, 7, 1);
    // An invalid QDate in this column means parseDay must return nothing.
    QTest::newRow("impossible day") << "2021-13-45" << QDate();
    QTest::newRow("word") << "Present" << QDate();
    QTest::newRow("year and month") << "2021-06" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestDates::parseDay() {
    QFETCH(QString, text);
    QFETCH(QDate, day);
    const std::optional<QDate> parsed = dates::parseDay(text);
    if (!day.isValid()) {
        QVERIFY(!parsed);
        return;
    }
    QVERIFY(parsed);
    QCOMPARE(*parsed, day);
}

void TestDates::toDay_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("text");
    QTest::newRow("day") << QDate(2021, 6, 30) << "2021-06-30";
    // The year is padded to four digits, and an invalid date is written as an empty string.
    QTest::newRow("padded") << QDate(999, 1, 2) << "0999-01-02";
    QTest::newRow("invalid") << QDate() << "";
}

void TestDates::toDay() {
    QFETCH(QDate, day);
    QFETCH(QString, text);
    QCOMPARE(dates::toDay(day), text);
}

void TestDates::roundTrip_data() {
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<bool>("utc");
    QTest::newRow("local") << QDateTime(QDate(2025, 7, 14), QTime(9, 5, 3, 42), Qt::LocalTime) << false;
    QTest::newRow("local in winter") << QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59, 999), Qt::LocalTime)
                                     << false;
    QTest::newRow("UTC") << QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59, 999), Qt::UTC) << true;
    // A fixed +2 h offset value is written as UTC with a Z and read back as UTC.
    QTest::newRow("offset, written as UTC")
        << QDateTime(QDate(2025, 7, 14), QTime(9, 5), QTimeZone(7200)) << true;
}

void TestDates::roundTrip() {
    QFETCH(QDateTime, value);
    QFETCH(bool, utc);
    const QString text = dates::toIso(value);
    QCOMPARE(text.endsWith(QLatin1Char('Z')), utc);
    const std::optional<QDateTime> back = dates::parseIso(text);
    QVERIFY(back);
    QCOMPARE(back->toMSecsSinceEpoch(), value.toMSecsSinceEpoch());
    QCOMPARE(back->timeSpec(), utc ? Qt::UTC : Qt::LocalTime);
    // A value written as UTC is compared with its UTC form, because identical also compares the
    // kind and not just the instant.
    QVERIFY(dates::identical(*back, utc ? value.toUTC() : value));
}

// A local time that the clock skips (New York, 9 March 2025, 02:00 -> 03:00) is read as the time
// after the jump instead of failing the row.
void TestDates::timeInSkippedHourIsRead() {
    const QDate day(2025, 3, 9);
    const std::optional<QDateTime> parsed = dates::parseIso(QStringLiteral("2025-03-09T02:30:00"));
    QVERIFY(parsed);
    QVERIFY(parsed->isValid());
    QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
    QCOMPARE(parsed->date(), day);
    // Works out whether this zone skips 02:30 on that day. In the New York run it does, so 03:30
    // is expected; in any zone without the jump, 02:30 is kept.
    const bool skipped = !QDateTime(day, QTime(2, 30), Qt::LocalTime).isValid();
    QCOMPARE(parsed->time(), skipped ? QTime(3, 30) : QTime(2, 30));
}

void TestDates::identical() {
    const QDateTime utc(QDate(2025, 3, 1), QTime(14, 30), Qt::UTC);
    const QDateTime local = utc.toLocalTime();
    const QDateTime offset = utc.toTimeZone(QTimeZone(7200));
    QVERIFY(dates::identical(utc, utc));
    // The same instant in local kind is not identical to its UTC form. A fixed-offset value is
    // identical to UTC and hashes the same.
    QVERIFY(!dates::identical(utc, local));
    QVERIFY(dates::identical(utc, offset));
    QVERIFY(!dates::identical(utc, utc.addMSecs(1)));
    // Two empty optionals are identical; an empty one and a filled one are not.
    QVERIFY(dates::identical(std::optional<QDateTime>(), std::optional<QDateTime>()));
    QVERIFY(!dates::identical(std::optional<QDateTime>(utc), std::optional<QDateTime>()));
    QCOMPARE(dates::hash(utc), dates::hash(offset));
}

// Under either registration: an unset TZ is pinned to the same zone file, a set one is left as it is.
void TestDates::localZoneReadOnceKeepsLocalTimes() {
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    const QByteArray before = qgetenv("TZ");
    // The probes are built before readLocalZoneOnce runs. In the New York run, 2 November 2025 at
    // 01:30 falls in the hour that repeats when summer time ends, so the choice between the two
    // offsets must not change either.
    const QList<QDateTime> probes{QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::LocalTime),
                                  QDateTime(QDate(2025, 7, 15), QTime(12, 0), Qt::LocalTime),
                                  QDateTime(QDate(2025, 11, 2), QTime(1, 30), Qt::LocalTime)};
    dates::readLocalZoneOnce();
    for (const QDateTime& probe : probes) {
        const QDateTime again(probe.date(), probe.time(), Qt::LocalTime);
        // Rebuilding each wall time after the call must give the same offset and the same instant
        // as before it.
        QCOMPARE(again.offsetFromUtc(), probe.offsetFromUtc());
        QCOMPARE(again.toMSecsSinceEpoch(), probe.toMSecsSinceEpoch());
    }
    if (wasSet) {
        QCOMPARE(qgetenv("TZ"), before);
    } else {
        // When TZ was not set before, it is unset again and tzset makes the C library reread the
        // zone. Later tests then see the process's own setting.
        qunsetenv("TZ");
        tzset();
    }
}

QTEST_GUILESS_MAIN(TestDates)
#include "test_dates.moc"
