// Times the draft stream's event reader on a recorded draft of 2,000 text deltas (about 400 KB):
//   bench_event_stream_reader [runs]
// For chunks of 1, 7 and 4,096 bytes it prints the median time per event over `runs` runs (default 9),
// beside a floor measured the same way (decoding the chunks and cutting the blocks, nothing parsed), their
// ratio, and the largest tail the reader held beside the longest event block.

#include <services/event_stream_reader.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTextStream>

#include <algorithm>
#include <vector>

using vorlin::EventStreamReader;

namespace {

// The body holds this many content_block_delta blocks plus a message_start, a message_delta and a
// message_stop block, 2,004 blocks in all, so the floor below counts 2,004 block ends per run.
constexpr int kDeltas = 2000;

// Compact JSON escapes the newline inside the text as \n and puts the object on one line, so the
// only blank line in a block is its own terminating "\n\n".
QByteArray block(const QByteArray& name, const QJsonObject& data) {
    return "event: " + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

// Builds the whole stream and, through `longestBlock`, reports the longest block in characters
// after UTF-8 decoding, the same unit as the floor's QString tail; the dash, curly quotes and
// check mark in each text make bytes outnumber characters.
QByteArray recordedDraft(qsizetype* longestBlock) {
    QByteArray body = block("message_start", {{"type", "message_start"}});
    *longestBlock = QString::fromUtf8(body).size();
    for (int i = 0; i < kDeltas; ++i) {
        // Each line differs by its number and percentage: i = 5 gives "service 5" and 5 % 90 + 10
        // = 15, so "by 15%"; the percentage stays between 10 and 99.
        const QString text =
            QStringLiteral("- Led the migration of service %1 to the event bus — cut p99 latency "
                           "by %2% for “billing” ✓\n")
                .arg(i)
                .arg(i % 90 + 10);
        const QByteArray b =
            block("content_block_delta", {{"type", "content_block_delta"},
                                          {"index", 0},
                                          {"delta", QJsonObject{{"type", "text_delta"}, {"text", text}}}});
        *longestBlock = std::max(*longestBlock, QString::fromUtf8(b).size());
        body += b;
    }
    body += block("message_delta",
                  {{"type", "message_delta"}, {"delta", QJsonObject{{"stop_reason", "end_turn"}}}});
    body += block("message_stop", {{"type", "message_stop"}});
    return body;
}

// Takes the values by copy so it can sort them; with an even count it picks the upper middle
// value, and main ensures at least one run, so the vector is never empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times are medians in microseconds per event; largestTail is the maximum over every run and
// chunk, and events holds the count of the last run.
struct Figures {
    double readerUs = 0;
    double floorUs = 0;
    qsizetype largestTail = 0;
    qsizetype events = 0;
};

// Per run, first feeds the body to a new reader in `chunk`-byte slices and times it, then times
// the floor: decoding the same slices and cutting them at blank lines with no parsing.
Figures measure(const QByteArray& body, qsizetype chunk, int runs) {
    Figures f;
    std::vector<double> reader, floor;
    for (int run = 0; run < runs; ++run) {
        // A new reader each run, so no tail left from one run affects the next.
        EventStreamReader r;
        qsizetype events = 0;
        QElapsedTimer timer;
        timer.start();
        for (qsizetype at = 0; at < body.size(); at += chunk) {
            // The last slice is shortened: with chunk 4,096 and 100 bytes left it is 100 bytes;
            // the view points into `body` without copying it.
            events += r.feed(QByteArrayView(body.constData() + at, std::min(chunk, body.size() - at))).size();
            // The tail is sampled after every feed, so it catches the largest amount the reader
            // holds between chunks.
            f.largestTail = std::max(f.largestTail, r.pending());
        }
        // Nanoseconds divided by 1e3 give microseconds, then divided by the events the reader
        // returned.
        reader.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3 / static_cast<double>(events));
        f.events = events;

        // The decoder keeps state between calls, so a multi-byte character split across 1- or
        // 7-byte slices is emitted once, when its last byte arrives.
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString tail;
        qsizetype ends = 0;
        timer.restart();
        for (qsizetype at = 0; at < body.size(); at += chunk) {
            // The search restarts one character before the old end of the tail, so a "\n\n" whose
            // first newline ended the previous slice is still found; a tail of 10 characters is
            // searched from index 9.
            const qsizetype from = std::max(tail.size() - 1, qsizetype(0));
            tail += decoder.decode(QByteArrayView(body.constData() + at, std::min(chunk, body.size() - at)));
            qsizetype start = 0;
            for (qsizetype i = tail.indexOf(QLatin1String("\n\n"), from); i >= 0;
                 i = tail.indexOf(QLatin1String("\n\n"), start)) {
                start = i + 2;
                ++ends;
            }
            // Only the unfinished block stays, which keeps each search short.
            tail.remove(0, start);
        }
        // The maximum with 1 keeps the division defined if no block end was seen.
        floor.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3 /
                        static_cast<double>(std::max(ends, qsizetype(1))));
    }
    f.readerUs = median(reader);
    f.floorUs = median(floor);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A non-numeric or missing-digit argument converts to 0 and, like any negative count, gets the
    // usage message and exit code 2.
    const int runs = args.size() > 1 ? args.at(1).toInt() : 9;
    if (runs < 1) {
        QTextStream(stderr) << "usage: bench_event_stream_reader [runs]\n";
        return 2;
    }
    qsizetype longest = 0;
    const QByteArray body = recordedDraft(&longest);
    QTextStream out(stdout);
    out << "recorded draft: " << kDeltas << " text deltas, " << body.size() << " bytes, longest event block "
        << longest << " characters\n";
    struct Case {
        qsizetype chunk;
        double targetUs;
    };
    bool withinTargets = true;
    // Single-byte and 7-byte slices get a 200 µs per event target, 4,096-byte slices a 20 µs one.
    for (const Case c : {Case{1, 200}, Case{7, 200}, Case{4096, 20}}) {
        const Figures f = measure(body, c.chunk, runs);
        // A case passes only if it is fast enough and the reader never held more than the longest
        // single block.
        const bool met = f.readerUs < c.targetUs && f.largestTail <= longest;
        withinTargets = withinTargets && met;
        out << "chunks of " << c.chunk << " B: " << f.events << " events, median "
            << QString::number(f.readerUs, 'f', 2) << " us/event, floor "
            << QString::number(f.floorUs, 'f', 2) << " us/event, ratio "
            << QString::number(f.readerUs / f.floorUs, 'f', 1) << "x; largest tail held " << f.largestTail
            << " chars (target: < " << c.targetUs << " us/event, tail <= " << longest << ")"
            << (met ? "" : "  MISSED") << '\n';
    }
    // Exits 0 only when every case met its target, 1 otherwise.
    return withinTargets ? 0 : 1;
}
