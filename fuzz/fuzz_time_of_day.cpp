// The typed time of day: whatever is read, written back, reads as the same time.
#include "fuzz_support.h"

#include "core/time_of_day.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto time = vorlin::parseTime(QString::fromUtf8(bytesOf(data, size)));
    if (time) {
        FUZZ_CHECK(time->isValid());
        const auto again = vorlin::parseTime(vorlin::formatTimeOfDay(*time));
        FUZZ_CHECK(again && again->hour() == time->hour() && again->minute() == time->minute());
    }
    return 0;
}
