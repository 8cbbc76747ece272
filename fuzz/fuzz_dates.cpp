// The ISO-8601 reader: whatever it reads, written back, reads as the same moment and is written the same
// again; the day reader agrees with it. Local times are read in a zone with daylight saving time (New
// York unless TZ names another), so days and times near a change of the clock come up.
#include "fuzz_support.h"

#include "core/dates.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    useZoneWithDaylightSaving();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorlin::dates;
    const QString text = QString::fromUtf8(bytesOf(data, size));
    const std::optional<QDateTime> moment = parseIso(text);
    const std::optional<QDate> day = parseDay(text);
    FUZZ_CHECK(moment.has_value() == day.has_value());
    if (!moment)
        return 0;
    FUZZ_CHECK(moment->isValid());
    FUZZ_CHECK(*day == moment->date());
    const QString written = toIso(*moment);
    const std::optional<QDateTime> again = parseIso(written);
    FUZZ_CHECK(again && identical(*again, *moment));
    FUZZ_CHECK(toIso(*again) == written);

    const QString dayText = toDay(*day);
    FUZZ_CHECK(dayText.size() == 10);
    const std::optional<QDateTime> midnight = parseIso(dayText);
    FUZZ_CHECK(midnight && midnight->date() == *day);
    FUZZ_CHECK(parseDay(dayText) == day);
    return 0;
}
