// The shared formatting helpers: typed times, money, relative times, file sizes and types, label tables,
// mail and telephone links.
#include "core/file_types.h"
#include "core/labels.h"
#include "core/money.h"
#include "core/relative_time.h"
#include "core/time_of_day.h"
#include "core/web_links.h"

#include <QTest>

using namespace vorlin;

// Each *_data slot fills rows, and the slot of the same name without the suffix runs once per row.
class TestSharedHelpers : public QObject {
    Q_OBJECT

private slots:
    void parseTime_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // "HH:mm", or empty when refused
        QTest::newRow("10:30 AM") << "10:30 AM"
                                  << "10:30";
        QTest::newRow("10:30am") << "10:30am"
                                 << "10:30";
        QTest::newRow("1030") << "1030"
                              << "10:30";
        // Three bare digits read as one hour digit and two minute digits, so "930" is 9:30, and pm
        // adds 12 hours to give 21:30.
        QTest::newRow("930pm") << "930pm"
                               << "21:30";
        QTest::newRow("9") << "9"
                           << "09:00";
        // 12 am is midnight and 12 PM is noon.
        QTest::newRow("12 am") << "12 am"
                               << "00:00";
        QTest::newRow("12 PM") << "12 PM"
                               << "12:00";
        QTest::newRow("14:05") << "14:05"
                               << "14:05";
        QTest::newRow("7:45pm") << "7:45pm"
                                << "19:45";
        QTest::newRow("spaces around and inside") << "  10:30 \t  pm "
                                                  << "22:30";
        // An hour already past 12 keeps its value when a suffix follows, instead of being refused.
        QTest::newRow("13 PM stays") << "13 PM"
                                     << "13:00";
        QTest::newRow("15:30 AM stays") << "15:30 AM"
                                        << "15:30";
        // A pm suffix on hour 0 adds 12 hours, which gives noon.
        QTest::newRow("0 PM") << "0 PM"
                              << "12:00";
        QTest::newRow("123 is 1:23") << "123"
                                     << "01:23";
        // Hours run from 0 to 23 and minutes from 0 to 59. Anything outside these ranges is
        // refused, not wrapped.
        QTest::newRow("24:00") << "24:00"
                               << "";
        QTest::newRow("9:60") << "9:60"
                              << "";
        // Minutes after a colon need two digits.
        QTest::newRow("9:5") << "9:5"
                             << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "   "
                               << "";
        // The AM/PM suffix has to be one unbroken word.
        QTest::newRow("split AM") << "10:30 A M"
                                  << "";
        QTest::newRow("three hour digits") << "100:00"
                                           << "";
        QTest::newRow("letters") << "noon"
                                 << "";
        // Only ASCII digits are accepted.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0660:30") << "";
    }
    void parseTime() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const std::optional<QTime> parsed = vorlin::parseTime(typed);
        if (expected.isEmpty()) {
            // When parsing should have failed, the message shows the time that was wrongly
            // accepted.
            QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(QStringLiteral("HH:mm")) : QString()));
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->toString(QStringLiteral("HH:mm")), expected);
    }

    void formatTimeOfDay_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        // Uses a 12-hour clock with no leading zero on the hour, so hour 0 shows as 12 AM.
        QTest::newRow("0:05") << QTime(0, 5) << "12:05 AM";
        QTest::newRow("12:00") << QTime(12, 0) << "12:00 PM";
        QTest::newRow("21:30") << QTime(21, 30) << "9:30 PM";
        QTest::newRow("10:00") << QTime(10, 0) << "10:00 AM";
        QTest::newRow("23:59") << QTime(23, 59) << "11:59 PM";
    }
    void formatTimeOfDay() {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(vorlin::formatTimeOfDay(time), text);
    }

    void formatTimeOfDayReadsBack() {
        // Every one of the 1440 minutes must survive formatting and then parsing, so
        // formatTimeOfDay only produces text that parseTime accepts.
        for (int minute = 0; minute < 24 * 60; ++minute) {
            const QTime time(minute / 60, minute % 60);
            const QString text = vorlin::formatTimeOfDay(time);
            const std::optional<QTime> back = vorlin::parseTime(text);
            QVERIFY2(back && *back == time, qPrintable(text));
        }
    }

    void formatMoney_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // Whole dollars with comma grouping and no cents.
        QTest::newRow("95000") << 95000.0 << "$95,000";
        QTest::newRow("150000") << 150000.0 << "$150,000";
        QTest::newRow("0") << 0.0 << "$0";
        QTest::newRow("0.5") << 0.5 << "$1";
        QTest::newRow("1.5") << 1.5 << "$2";
        // Halves round away from zero rather than to even: 2.5 gives $3, -2.5 gives -$3 and -0.5
        // gives -$1. The minus sign goes before the dollar sign.
        QTest::newRow("2.5 (not to even)") << 2.5 << "$3";
        QTest::newRow("-2.5") << -2.5 << "-$3";
        QTest::newRow("-0.5") << -0.5 << "-$1";
        QTest::newRow("0.49") << 0.49 << "$0";
        // Rounding can carry into a new group, so 999.5 becomes $1,000.
        QTest::newRow("999.5") << 999.5 << "$1,000";
        QTest::newRow("120000.5") << 120000.5 << "$120,001";
        QTest::newRow("-1500") << -1500.0 << "-$1,500";
        QTest::newRow("millions") << 1234567.4 << "$1,234,567";
        // 1e20 is larger than the biggest qint64, which is about 9.22e18, yet every digit must
        // print. The amount therefore cannot be rounded through a 64-bit integer.
        QTest::newRow("beyond 64-bit integers") << 1e20 << "$100,000,000,000,000,000,000";
    }
    void formatMoney() {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(vorlin::formatMoney(amount), text);
    }

    void relativeTime_data() {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        // All rows are in milliseconds.
        const qint64 s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
        // A time in the future, meaning a negative elapsed time, still reads as a moment ago.
        QTest::newRow("future") << -5 * m << "a moment ago";
        QTest::newRow("now") << qint64(0) << "a moment ago";
        QTest::newRow("44.999 s") << 45 * s - 1 << "a moment ago";
        QTest::newRow("45 s") << 45 * s << "a minute ago";
        QTest::newRow("89.999 s") << 90 * s - 1 << "a minute ago";
        QTest::newRow("90 s") << 90 * s << "2 minutes ago";
        // The bands are under 45 s, under 90 s, then whole minutes rounded half up. 150 s is 2.5
        // minutes and rounds up to 3.
        QTest::newRow("150 s rounds half up") << 150 * s << "3 minutes ago";
        // 45 minutes less 1 ms is about 44.99998 minutes, which rounds to 45. The next band starts
        // at exactly 45 minutes.
        QTest::newRow("just under 45 min") << 45 * m - 1 << "45 minutes ago";
        QTest::newRow("45 min") << 45 * m << "about an hour ago";
        QTest::newRow("just under 90 min") << 90 * m - 1 << "about an hour ago";
        QTest::newRow("90 min") << 90 * m << "2 hours ago";
        QTest::newRow("100 min") << 100 * m << "2 hours ago";
        // Just under 24 hours rounds to 24 hours. "A day" starts at exactly 24 hours.
        QTest::newRow("just under 24 h") << 24 * h - 1 << "24 hours ago";
        QTest::newRow("24 h") << 24 * h << "a day ago";
        QTest::newRow("just under 48 h") << 48 * h - 1 << "a day ago";
        QTest::newRow("48 h") << 48 * h << "2 days ago";
        QTest::newRow("just under 30 d") << 30 * d - 1 << "30 days ago";
        QTest::newRow("30 d") << 30 * d << "about a month ago";
        QTest::newRow("40 d") << 40 * d << "about a month ago";
        QTest::newRow("just under 60 d") << 60 * d - 1 << "about a month ago";
        QTest::newRow("60 d") << 60 * d << "2 months ago";
        // 75 days divided by 30 is 2.5, which rounds up to 3, so a month counts as 30 days.
        QTest::newRow("75 d rounds half up") << 75 * d << "3 months ago";
        // Just under 365 days is about 12.17 months, which gives 12.
        QTest::newRow("just under 365 d") << 365 * d - 1 << "12 months ago";
        QTest::newRow("365 d") << 365 * d << "about a year ago";
        QTest::newRow("400 d") << 400 * d << "about a year ago";
        QTest::newRow("just under 730 d") << 730 * d - 1 << "about a year ago";
        QTest::newRow("730 d") << 730 * d << "2 years ago";
        // 912.5 days divided by 365 is 2.5 years, which rounds up to 3.
        QTest::newRow("912.5 d rounds half up") << 912 * d + 12 * h << "3 years ago";
    }
    void relativeTime() {
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        // A fixed UTC "now" makes each row independent of the wall clock.
        const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);
        QCOMPARE(vorlin::relativeTime(now.addMSecs(-elapsedMs), now), text);
        // The instant counts, not the zone it is held in.
        QCOMPARE(vorlin::relativeTime(now.addMSecs(-elapsedMs).toLocalTime(), now), text);
    }

    void formatFileSize_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("512") << qint64(512) << "512 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        // Units step by 1024, and one decimal place is shown from 1 KB up.
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        // 1048575 bytes is 1023.999 KB and shows as "1024.0 KB". The switch to MB happens at
        // 1048576 bytes exactly, not at the rounded figure.
        QTest::newRow("1048575") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        // 5000000 divided by 1048576 is about 4.77, which shows as 4.8.
        QTest::newRow("5000000") << qint64(5000000) << "4.8 MB";
        // There is no GB unit, so 3 GiB shows as 3072.0 MB.
        QTest::newRow("3 GB") << qint64(3) * 1024 * 1024 * 1024 << "3072.0 MB";
    }
    void formatFileSize() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(vorlin::formatFileSize(bytes), text);
    }

    void mimeTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime"); // empty: none
        QTest::addColumn<QString>("icon");
        QTest::newRow("pdf") << "Offer letter.pdf"
                             << "application/pdf"
                             << "picture_as_pdf";
        QTest::newRow("upper-case PDF") << "Report.PDF"
                                        << "application/pdf"
                                        << "picture_as_pdf";
        QTest::newRow("doc") << "cv.doc"
                             << "application/msword"
                             << "description";
        // .docx maps to the same type as .doc.
        QTest::newRow("docx like doc") << "a.docx"
                                       << "application/msword"
                                       << "description";
        QTest::newRow("png") << "shot.png"
                             << "image/png"
                             << "image";
        QTest::newRow("jpg") << "photo.jpg"
                             << "image/jpeg"
                             << "image";
        QTest::newRow("jpeg") << "photo.JPEG"
                              << "image/jpeg"
                              << "image";
        QTest::newRow("txt") << "notes.txt"
                             << "text/plain"
                             << "text_snippet";
        QTest::newRow("csv") << "table.csv"
                             << "text/csv"
                             << "text_snippet";
        // Only the text after the last dot counts, and "zip" is not known, so there is no type and
        // the generic icon is used.
        QTest::newRow("last dot counts") << "archive.pdf.zip"
                                         << ""
                                         << "insert_drive_file";
        QTest::newRow("no dot") << "notes"
                                << ""
                                << "insert_drive_file";
        // With no dot, the whole name is matched as an extension. "pdf" is known, while "notes"
        // above is not.
        QTest::newRow("name is an extension") << "pdf"
                                              << "application/pdf"
                                              << "picture_as_pdf";
        // A trailing dot leaves an empty extension, which matches nothing.
        QTest::newRow("trailing dot") << "file."
                                      << ""
                                      << "insert_drive_file";
    }
    void mimeTypes() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, icon);
        const std::optional<QString> guessed = guessMimeType(name);
        QCOMPARE(guessed.value_or(QString()), mime);
        QCOMPARE(guessed.has_value(), !mime.isEmpty());
        // iconForMime takes the optional directly, so having no type leads straight to the generic
        // icon.
        QCOMPARE(iconForMime(guessed), icon);
    }

    void iconForStoredTypes_data() {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("icon");
        // These rows fix the order in which a stored type is checked: image wins over pdf, pdf
        // over text, and document or word over text.
        QTest::newRow("image first") << "image/pdf-preview"
                                     << "image";
        QTest::newRow("pdf before text") << "text/pdf"
                                         << "picture_as_pdf";
        QTest::newRow("word") << "application/vnd.openxmlformats-officedocument.wordprocessingml.document"
                              << "description";
        QTest::newRow("document before text") << "text/document"
                                              << "description";
        QTest::newRow("text") << "text/markdown"
                              << "text_snippet";
        QTest::newRow("other") << "application/zip"
                               << "insert_drive_file";
    }
    void iconForStoredTypes() {
        QFETCH(QString, mime);
        QFETCH(QString, icon);
        QCOMPARE(iconForMime(mime), icon);
        // A missing stored type gives the generic icon.
        QCOMPARE(iconForMime(std::nullopt), QStringLiteral("insert_drive_file"));
    }

    void labelTables_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("priority") << "priority" << QStringList{"low", "medium", "high"}
                                  << QStringList{"Low", "Medium", "High"};
        QTest::newRow("application status")
            << "applicationStatus" << QStringList{"submitted", "acknowledged", "rejected", "in_progress"}
            << QStringList{"Submitted", "Acknowledged", "Rejected", "In Progress"};
        QTest::newRow("application source")
            << "applicationSource"
            << QStringList{"linkedin", "company_site", "referral", "recruiter", "other"}
            << QStringList{"LinkedIn", "Company Site", "Referral", "Recruiter", "Other"};
        QTest::newRow("contact role")
            << "contactRole"
            << QStringList{"external_recruiter", "internal_recruiter", "hiring_manager", "employee", "other"}
            << QStringList{"External Recruiter", "Internal Recruiter", "Hiring Manager", "Employee", "Other"};
        QTest::newRow("interview format") << "format" << QStringList{"phone", "video", "onsite", "async"}
                                          << QStringList{"Phone", "Video", "On-site", "Async / Take-home"};
        // Round names are their own labels.
        const QStringList rounds{"Phone Screen",   "Intro Call", "Technical",
                                 "Hiring Manager", "Onsite",     "Final"};
        QTest::newRow("interview round") << "round" << rounds << rounds;
        QTest::newRow("interview outcome")
            << "outcome" << QStringList{"pending", "completed", "advanced", "rejected", "offer"}
            << QStringList{"Pending", "Completed", "Advanced", "Rejected", "Offer"};
    }
    void labelTables() {
        QFETCH(QString, table);
        QFETCH(QStringList, values);
        QFETCH(QStringList, labels);
        // Maps each row's table name to the table its accessor returns. Every name used in the
        // rows is a key here.
        const QHash<QString, const LabelTable*> tables{
            {"priority", &priorityLabels()},
            {"applicationStatus", &applicationStatusLabels()},
            {"applicationSource", &applicationSourceLabels()},
            {"contactRole", &contactRoleLabels()},
            {"format", &interviewFormatLabels()},
            {"round", &interviewRoundLabels()},
            {"outcome", &interviewOutcomeLabels()},
        };
        const LabelTable& t = *tables.value(table);
        // values() keeps the order in which the table lists its entries.
        QCOMPARE(t.values(), values);
        for (qsizetype i = 0; i < values.size(); ++i)
            QCOMPARE(t.label(values[i]), labels[i]);
        // A value the table lacks is shown as itself, case kept.
        QCOMPARE(t.label(QStringLiteral("Something_Else")), QStringLiteral("Something_Else"));
        // Lookup is case-sensitive. "LOW" is not found, so it comes back unchanged.
        QCOMPARE(t.label(values.first().toUpper()), values.first().toUpper());
    }

    void vocabularyLists() {
        QCOMPARE(interviewFormats(), (QStringList{"phone", "video", "onsite", "async"}));
        QCOMPARE(interviewOutcomes().first(), QStringLiteral("pending"));
        QCOMPARE(interviewRounds().size(), 6);
    }
    void addressLinks_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("encoded");
        // Spaces around the stored address are trimmed away.
        QTest::newRow("plain address") << "mailto"
                                       << " ada@example.com "
                                       << "ada@example.com" << QByteArray("mailto:ada@example.com");
        // "?", "=" and "&" are percent-encoded into the path, so a stored address cannot add cc,
        // body or any other field to the link.
        QTest::newRow("fields stay in the address")
            << "mailto"
            << "a?cc=x@y.z&body=hi"
            << "a?cc=x@y.z&body=hi" << QByteArray("mailto:a%3Fcc%3Dx@y.z%26body%3Dhi");
        // "#" is encoded too, so no fragment appears.
        QTest::newRow("fragment") << "mailto"
                                  << "a#b@c.d"
                                  << "a#b@c.d" << QByteArray("mailto:a%23b@c.d");
        // Spaces become %20, and the leading "+" stays as it is.
        QTest::newRow("number") << "tel"
                                << "+1 555 0100"
                                << "+1 555 0100" << QByteArray("tel:+1%20555%200100");
        QTest::newRow("number with a field") << "tel"
                                             << "555?x=1"
                                             << "555?x=1" << QByteArray("tel:555%3Fx%3D1");
    }
    void addressLinks() {
        QFETCH(QString, scheme);
        QFETCH(QString, stored);
        QFETCH(QString, path);
        QFETCH(QByteArray, encoded);
        const QUrl url = scheme == QLatin1String("tel") ? telUrl(stored) : mailtoUrl(stored);
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), scheme);
        // Whatever the stored text holds, the link never carries a query or a fragment.
        QVERIFY(!url.hasQuery());
        QVERIFY(!url.hasFragment());
        QCOMPARE(url.path(), path);
        QCOMPARE(url.toEncoded(), encoded);
    }

    void blankAddressGivesNoLink() {
        // A blank or null address gives an empty QUrl, meaning no link at all.
        QVERIFY(mailtoUrl(QStringLiteral("  ")).isEmpty());
        QVERIFY(telUrl(QString()).isEmpty());
    }
};

// These helpers need no GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSharedHelpers)

#include "test_shared_helpers.moc"
