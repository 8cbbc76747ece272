#pragma once

// What the fuzz targets share: a failed check ends the run the way a crash does, so the fuzzer keeps
// the input that broke a round trip.

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);              \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Local times in a zone that changes its clock (New York, unless TZ names another zone).
inline void useZoneWithDaylightSaving() {
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "America/New_York");
    tzset();
}
