// Every record's reader, under rows whose real keys hold values of any type: a row that reads writes a
// row that reads back as the same record, written the same again. A row that does not read is refused
// with a TypeError and nothing else.
#include "fuzz_support.h"

#include "core/json_row.h"
#include "models/action_item.h"
#include "models/activity_log.h"
#include "models/attachment.h"
#include "models/certification.h"
#include "models/company.h"
#include "models/contact.h"
#include "models/education.h"
#include "models/interview.h"
#include "models/interview_prep.h"
#include "models/job_history.h"
#include "models/notification_settings.h"
#include "models/profile.h"
#include "models/resume.h"
#include "models/skill.h"
#include "models/volunteer_work.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <concepts>
#include <cstdint>
#include <limits>

namespace {

using namespace vorlin;

// Picks one word by a drawn index. words must not be empty, or the range would end at -1.
QString pickOf(FuzzedDataProvider& input, const QStringList& words) {
    return words.at(input.ConsumeIntegralInRange<qsizetype>(0, words.size() - 1));
}

// Draws a number from 0 to highest and pads it to two digits, so 7 gives "07". Any highest above
// 99 would give three digits.
QString twoDigits(FuzzedDataProvider& input, int highest) {
    return QStringLiteral("%1").arg(input.ConsumeIntegralInRange<int>(0, highest), 2, 10, QLatin1Char('0'));
}

// A text shaped like the values rows hold: days and times (at the calendar's edges too), ids, the
// vocabularies, and raw bytes.
QString text(FuzzedDataProvider& input) {
    static const QStringList words{
        QStringLiteral("low"),
        QStringLiteral("medium"),
        QStringLiteral("high"),
        QStringLiteral("Applied"),
        QStringLiteral("Interviewing"),
        QStringLiteral("phone"),
        QStringLiteral("pending"),
        QStringLiteral("true"),
        QStringLiteral("null"),
        QStringLiteral("5"),
        QStringLiteral("-1"),
        QStringLiteral("1e300"),
        QStringLiteral("https://a.b"),
        QStringLiteral(""),
        QStringLiteral(" "),
        QStringLiteral("\u00E9\u20AC"),
    };
    static const QStringList zones{QString(),
                                   QStringLiteral("Z"),
                                   QStringLiteral("+00:00"),
                                   QStringLiteral("-05"),
                                   QStringLiteral("+1400"),
                                   QStringLiteral("+23:59"),
                                   QStringLiteral("-23:59")};
    static const QStringList years{QStringLiteral("0000"), QStringLiteral("0001"), QStringLiteral("1969"),
                                   QStringLiteral("1970"), QStringLiteral("2026"), QStringLiteral("9999")};
    // Case 2 draws months up to 13 and days up to 32, so impossible days such as "2026-13-32" come
    // up. Case 3 reaches hour 24 and minute or second 60. The fraction is the first 1 to 7 digits
    // of a drawn uint32: 4294967295 cut to 3 digits gives "429".
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
        return QString::fromUtf8(input.ConsumeRandomLengthString(40));
    case 1:
        // A fixed id shape in which only the last two digits vary.
        return QStringLiteral("00000000-0000-4000-8000-0000000000%1").arg(twoDigits(input, 99));
    case 2:
        return pickOf(input, years) + QLatin1Char('-') + twoDigits(input, 13) + QLatin1Char('-') +
               twoDigits(input, 32);
    case 3: {
        QString time = pickOf(input, years) + QLatin1Char('-') + twoDigits(input, 12) + QLatin1Char('-') +
                       twoDigits(input, 31) + (input.ConsumeBool() ? QLatin1Char('T') : QLatin1Char(' ')) +
                       twoDigits(input, 24) + QLatin1Char(':') + twoDigits(input, 60);
        if (input.ConsumeBool())
            time += QLatin1Char(':') + twoDigits(input, 60);
        if (input.ConsumeBool())
            time +=
                QLatin1Char('.') +
                QString::number(input.ConsumeIntegral<uint32_t>()).left(input.ConsumeIntegralInRange(1, 7));
        // The zone suffix can be empty, which leaves the time without an offset.
        return time + pickOf(input, zones);
    }
    case 4:
        return pickOf(input, words);
    default:
        return QString();
    }
}

// A number as a JSON text can carry one: finite, from small whole ones to the ends of the ranges.
double number(FuzzedDataProvider& input) {
    // Edges of the int range and just past it, 2^53, the ends of the 64-bit range, the largest
    // double and the smallest denormal.
    static const double edges[] = {
        0.0,
        -0.0,
        0.5,
        -2.5,
        double(std::numeric_limits<int>::max()),
        double(std::numeric_limits<int>::max()) + 1,
        double(std::numeric_limits<int>::min()),
        double(std::numeric_limits<int>::min()) - 1,
        9007199254740992.0,
        9223372036854775807.0,
        -9223372036854775808.0,
        1e16,
        1e300,
        -1e300,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(),
    };
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        return double(input.ConsumeIntegralInRange<int>(-100, 100));
    case 1:
        return edges[input.ConsumeIntegralInRange<size_t>(0, std::size(edges) - 1)];
    default:
        return input.ConsumeFloatingPoint<double>();
    }
}

QJsonValue value(FuzzedDataProvider& input, int depth) {
    // At depth 0 and 1 the draw spans 0..6, which includes arrays (5) and objects (6). At depth 2
    // it spans 0..4, scalars only, so nesting stops there. Cases 3 and 4 both give text, so text
    // is drawn more often.
    const int kinds = depth < 2 ? 6 : 4;
    switch (input.ConsumeIntegralInRange<int>(0, kinds)) {
    case 0:
        return QJsonValue(QJsonValue::Null);
    case 1:
        return input.ConsumeBool();
    case 2:
        return number(input);
    case 3:
    case 4:
        return text(input);
    case 5: {
        QJsonArray list;
        const int n = input.ConsumeIntegralInRange<int>(0, 4);
        for (int i = 0; i < n; ++i)
            list.append(value(input, depth + 1));
        return list;
    }
    default: {
        QJsonObject object;
        const int n = input.ConsumeIntegralInRange<int>(0, 3);
        for (int i = 0; i < n; ++i)
            object.insert(text(input), value(input, depth + 1));
        return object;
    }
    }
}

// Each real key absent or holding a value of any type; now and then a key of no column.
QJsonObject row(FuzzedDataProvider& input, const QStringList& keys) {
    // A real key is left out only when the draw gives 0.
    QJsonObject object;
    for (const QString& key : keys)
        if (input.ConsumeIntegralInRange<int>(0, 7) != 0)
            object.insert(key, value(input, 0));
    // Now and then the row gets a key from text(). That key may equal a real key and replace its
    // value.
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0)
        object.insert(text(input), value(input, 0));
    return object;
}

QString compact(const QJsonObject& object) {
    // Compact text is used for comparison. QJsonObject keeps its keys sorted, so equal objects
    // give equal text.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Prints the record name, the reason and the fuzzed row, then aborts so the fuzzer keeps the
// input.
[[noreturn]] void failed(const char* record, const char* what, const QJsonObject& row) {
    std::fprintf(stderr, "%s: %s\nrow: %s\n", record, what, qPrintable(compact(row)));
    std::abort();
}

// What a record's row holds beyond its own columns (names of joined tables) does not come back from
// its written row.
template <class Record> Record columnsOnly(Record record) {
    return record;
}
// Drops the two fields filled from company_name and contact_ids, which the written row does not
// carry back.
template <> Interview columnsOnly(Interview record) {
    record.companyName.reset();
    record.contactIds.clear();
    return record;
}

template <class Record> void roundTrip(const char* name, FuzzedDataProvider& input, QStringList extraKeys) {
    // keys is static for each Record type: it is built once, from a default record's written keys
    // plus the extraKeys of the first call.
    static const QStringList keys = Record{}.toJson().keys() + extraKeys;
    const QJsonObject given = row(input, keys);
    std::optional<Record> first;
    try {
        // TypeError is the only allowed refusal. Any other exception is reported as a failure.
        first = Record::fromJson(given);
    } catch (const TypeError&) {
        return;
    } catch (const std::exception& e) {
        failed(name, e.what(), given);
    }
    // The written row must read again, write the same compact text again, and, where Record has
    // ==, equal the first record minus its joined fields.
    const QJsonObject written = first->toJson();
    try {
        const Record second = Record::fromJson(written);
        if (compact(second.toJson()) != compact(written))
            failed(name, "its written row reads back as another row", given);
        // Records without == are checked only by their written text.
        if constexpr (std::equality_comparable<Record>) {
            if (!(second == columnsOnly(*first)))
                failed(name, "its written row reads back as another record", given);
        }
    } catch (const std::exception& e) {
        // A throw while reading back also prints the written row, so the failure shows both rows.
        std::fprintf(stderr, "written: %s\n", qPrintable(compact(written)));
        failed(name, e.what(), given);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The zone is set before the first input, so every local time is read in a zone with daylight
    // saving.
    useZoneWithDaylightSaving();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The draw spans 0..15, one value per record type, with VolunteerWork taking 15 through the
    // default.
    switch (input.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
        roundTrip<ActionItem>("ActionItem", input, {});
        break;
    case 1:
        roundTrip<ActivityLog>("ActivityLog", input, {});
        break;
    case 2:
        roundTrip<Attachment>("Attachment", input, {});
        break;
    case 3:
        roundTrip<Certification>("Certification", input, {});
        break;
    case 4:
        roundTrip<Company>("Company", input, {});
        break;
    case 5:
        roundTrip<Contact>("Contact", input, {});
        break;
    case 6:
        roundTrip<Education>("Education", input, {});
        break;
    case 7:
        // Only Interview gets extra keys, the joined company_name and contact_ids, so its rows can
        // hold them.
        roundTrip<Interview>("Interview", input,
                             {QStringLiteral("company_name"), QStringLiteral("contact_ids")});
        break;
    case 8:
        roundTrip<InterviewQuestion>("InterviewQuestion", input, {});
        break;
    case 9:
        roundTrip<InterviewAnswer>("InterviewAnswer", input, {});
        break;
    case 10:
        roundTrip<JobHistory>("JobHistory", input, {});
        break;
    case 11:
        roundTrip<NotificationSettings>("NotificationSettings", input, {});
        break;
    case 12:
        roundTrip<Profile>("Profile", input, {});
        break;
    case 13:
        roundTrip<Resume>("Resume", input, {});
        break;
    case 14:
        roundTrip<Skill>("Skill", input, {});
        break;
    default:
        roundTrip<VolunteerWork>("VolunteerWork", input, {});
    }
    return 0;
}
