// The local backend's framing check: its verdict on a connection's bytes does not depend on how they
// arrive, nor on whether its requests are taken one at a time as a connection takes them.
#include "fuzz_support.h"

#include <body_limit.h>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

std::optional<local_backend::RequestFraming::Refusal>
verdict(const QByteArray& bytes, const std::vector<size_t>& cuts, bool oneAtATime = false) {
    local_backend::RequestFraming framing(
        [](QByteArrayView target) -> qint64 { return target.startsWith("/storage/") ? 60 << 20 : 1 << 20; });
    size_t at = 0;
    for (size_t i = 0; at < size_t(bytes.size()); ++i) {
        const size_t take = cuts.empty() ? size_t(bytes.size()) : std::max<size_t>(1, cuts[i % cuts.size()]);
        const size_t n = std::min(take, size_t(bytes.size()) - at);
        QByteArrayView piece = QByteArrayView(bytes).sliced(qsizetype(at), qsizetype(n));
        for (;;) {
            qsizetype used = 0;
            if (auto refusal = framing.feed(piece, oneAtATime ? &used : nullptr))
                return refusal;
            if (!oneAtATime || used == piece.size())
                break;
            // it stopped short only behind a whole request
            FUZZ_CHECK(framing.take().has_value());
            piece = piece.sliced(used);
        }
        at += n;
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<size_t> cuts;
    const size_t pieces = input.ConsumeIntegralInRange<size_t>(0, 8);
    for (size_t i = 0; i < pieces; ++i)
        cuts.push_back(input.ConsumeIntegralInRange<size_t>(1, 70000));
    const std::string rest = input.ConsumeRemainingBytesAsString();
    QByteArray bytes(rest.data(), qsizetype(rest.size()));
    // long heads come from short inputs too
    if (bytes.startsWith("BIG"))
        bytes = "GET / HTTP/1.1\r\nX: " + QByteArray(70000, 'a') + bytes.mid(3);
    const auto whole = verdict(bytes, {});
    const auto pieced = verdict(bytes, cuts);
    const auto single = verdict(bytes, cuts, true);
    FUZZ_CHECK(whole.has_value() == pieced.has_value());
    FUZZ_CHECK(whole.has_value() == single.has_value());
    if (whole) {
        FUZZ_CHECK(whole->status == pieced->status);
        FUZZ_CHECK(whole->status == single->status);
    }
    return 0;
}
