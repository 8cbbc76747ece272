// The AI service's event stream reader: any bytes, in any pieces, give the same events or the same
// refusal, and it holds back no more than one unfinished block.
#include "fuzz_support.h"

#include "core/ordered_json.h"
#include "services/event_stream_reader.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Holds the events a reader gave and whether it threw FormatException. When it threw, the events
// gathered before the throw stay in the list, but the entry point compares them only when neither
// reading was refused.
struct Outcome {
    QList<vorlin::StreamEvent> events;
    bool refused = false;
};

// Feeds the bytes to a fresh reader in slices of `piece` bytes, with a shorter last slice: 10
// bytes with a piece of 4 go in as 4, 4 and 2. A new reader for each call keeps the two readings
// from sharing anything the reader holds back.
Outcome read(const QByteArray& bytes, size_t piece) {
    vorlin::EventStreamReader reader;
    Outcome out;
    try {
        for (qsizetype at = 0; at < bytes.size(); at += qsizetype(piece))
            out.events +=
                reader.feed(QByteArrayView(bytes).sliced(at, std::min(qsizetype(piece), bytes.size() - at)));
    } catch (const vorlin::FormatException&) {
        // The first FormatException ends the reading, and the slices after it are never fed.
        out.refused = true;
    }
    return out;
}

// Two events count as the same when these five fields match.
bool same(const vorlin::StreamEvent& a, const vorlin::StreamEvent& b) {
    return a.kind == b.kind && a.text == b.text && a.errorType == b.errorType && a.message == b.message &&
           a.stopReason == b.stopReason;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const size_t piece = input.ConsumeIntegralInRange<size_t>(1, 64);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));
    // The whole reading uses the full length as its one slice. The max with 1 keeps the slice
    // length at one byte or more for empty input.
    const Outcome whole = read(bytes, std::max<size_t>(1, size_t(bytes.size())));
    const Outcome pieced = read(bytes, piece);
    // Whether the reader refuses must not depend on how the bytes are cut, and the events are
    // compared only when neither reading refused.
    FUZZ_CHECK(whole.refused == pieced.refused);
    if (!whole.refused) {
        FUZZ_CHECK(whole.events.size() == pieced.events.size());
        for (qsizetype i = 0; i < whole.events.size(); ++i)
            FUZZ_CHECK(same(whole.events.at(i), pieced.events.at(i)));
    }
    return 0;
}
