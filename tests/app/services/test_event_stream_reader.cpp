/*
 * Tests EventStreamReader, which takes bytes of event:/data: blocks separated by blank lines
 * across any number of feed() calls and returns the events of each completed block, and
 * StreamEvent::parse, which turns the text of one block into a StreamEvent. describe flattens
 * events to strings so every reader test can compare its output with kEvents, the expected result
 * for the fixed body kBody. The reader tests feed kBody whole, cut at every offset, byte by byte
 * and with CR LF line ends, and each must give the same list. Others check that malformed UTF-8
 * and an unterminated block past the cap throw FormatException and that buffered memory stays
 * bounded over a long stream; a data table pins how single blocks map to events.
 */
#include <core/ordered_json.h>
#include <services/event_stream_reader.h>

#include <QTest>

using vorlin::EventStreamReader;
using vorlin::StreamEvent;
using Kind = StreamEvent::Kind;

namespace {

// "kind:text" per event, so that lists of events compare in one QCOMPARE.
QStringList describe(const QList<StreamEvent>& events) {
    QStringList out;
    for (const StreamEvent& e : events) {
        switch (e.kind) {
        case Kind::TextDelta:
            out << QStringLiteral("text:") + e.text;
            break;
        case Kind::Error:
            // Shows the error type and message side by side, so rows can check the defaults used
            // when the error object lacks them.
            out << QStringLiteral("error:%1/%2").arg(e.errorType, e.message);
            break;
        case Kind::MessageStop:
            out << QStringLiteral("stop");
            break;
        case Kind::MessageDelta:
            // An absent stop reason prints as "-", so it cannot be confused with an empty one.
            out << QStringLiteral("delta:") + e.stopReason.value_or(QStringLiteral("-"));
            break;
        // Covers message_start, ping and any block the parser does not recognise.
        case Kind::Other:
            out << QStringLiteral("other");
            break;
        }
    }
    return out;
}

// Six complete blocks, then a content_block_delta with no closing blank line and truncated JSON;
// that last block must never yield an event, however the body is split.
const QByteArray kBody = QByteArray(
    "event: message_start\n"
    "data: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_1\"}}\n\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Lead "
    "\xe2\x80\x94 ship\"}}\n\n"
    "event: ping\n"
    "data: {\"type\": \"ping\"}\n\n"
    "event: content_block_delta\n"
    "data: "
    "{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":"
    "\"\xc3\xa9t\xc3\xa9 \xf0\x9f\x9a\x80\"}}\n\n"
    "event: message_delta\n"
    "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"}}\n\n"
    "event: message_stop\n"
    "data: {\"type\":\"message_stop\"}\n\n"
    "event: content_block_delta\n"
    "data: "
    "{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"unfinished");

// One entry per complete block of kBody, in order; message_start and ping both map to "other".
const QStringList kEvents = {QStringLiteral("other"),          QStringLiteral("text:Lead — ship"),
                             QStringLiteral("other"),          QStringLiteral("text:été 🚀"),
                             QStringLiteral("delta:end_turn"), QStringLiteral("stop")};

} // namespace

class TestEventStreamReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wholeBody() {
        EventStreamReader reader;
        // The same reader instance is checked afterwards, so the trailing partial block must still
        // be buffered.
        QCOMPARE(describe(reader.feed(kBody)), kEvents);
        // The unfinished block stays behind, and nothing else.
        QCOMPARE(reader.pending(), kBody.mid(kBody.lastIndexOf("\n\n") + 2).size());
    }

    // A cut anywhere (inside "—", inside the emoji, between the two line feeds) changes nothing.
    void cutAtEveryByte() {
        // The range is inclusive, so both the empty first feed (cut 0) and the empty second feed
        // (cut at the size) are covered.
        for (qsizetype cut = 0; cut <= kBody.size(); ++cut) {
            EventStreamReader reader;
            QList<StreamEvent> events = reader.feed(kBody.left(cut));
            // The second feed must finish whatever block the cut split; events from the two calls
            // are concatenated before comparing.
            events += reader.feed(kBody.mid(cut));
            QVERIFY2(describe(events) == kEvents, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
    }

    // Every byte arrives in its own feed, so each multi-byte character is split over several calls
    // and one reader carries the state through all of them.
    void byteByByte() {
        EventStreamReader reader;
        QList<StreamEvent> events;
        for (qsizetype i = 0; i < kBody.size(); ++i)
            events += reader.feed(kBody.mid(i, 1));
        QCOMPARE(describe(events), kEvents);
    }

    void malformedUtf8() {
        EventStreamReader reader;
        // A valid block is read first, so an earlier good feed must not stop the later throw.
        reader.feed("data: {\"type\":\"ping\"}\n\n");
        try {
            // The two high bytes inside the JSON string are not valid UTF-8; the feed must throw
            // rather than return events.
            reader.feed("data: {\"text\":\"\xff\xfe\"}\n\n");
            QFAIL("a malformed byte sequence was read");
        } catch (const vorlin::FormatException& e) {
            QVERIFY(QByteArray(e.what()).startsWith("FormatException: "));
        }
    }

    // Lines that end with CR LF read as those that end with LF.
    void crLfLines() {
        QByteArray body = kBody;
        // Every LF becomes CR LF, including those of the blank separator lines, which become two
        // CR LF pairs.
        body.replace("\n", "\r\n");
        // Samples every seventh offset rather than every byte to keep the run short.
        for (qsizetype cut = 0; cut <= body.size(); cut += 7) {
            EventStreamReader reader;
            QList<StreamEvent> events = reader.feed(body.left(cut));
            events += reader.feed(body.mid(cut));
            QVERIFY2(describe(events) == kEvents, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
    }

    void heldMemoryStaysSmall_data() {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR LF") << QByteArray("\r\n");
    }

    // Endless pings in chunks that end inside a block: what the reader keeps stays at one chunk's size,
    // however much went through.
    void heldMemoryStaysSmall() {
        QFETCH(QByteArray, lineEnd);
        // For LF, ping.left(17) is "event: ping\ndata:" (12 + 5 bytes); for CR LF it is "event:
        // ping\r\ndata" (13 + 4 bytes).
        const QByteArray ping = "event: ping" + lineEnd + "data: {\"type\": \"ping\"}" + lineEnd + lineEnd;
        QByteArray chunk;
        // Whole pings until the chunk reaches at least 64 KiB, then the first 17 bytes of one
        // more, so every chunk ends inside a block.
        while (chunk.size() < 64 * 1024)
            chunk += ping;
        chunk += ping.left(17);
        const QByteArray rest = ping.mid(17);
        EventStreamReader reader;
        qsizetype largest = 0;
        for (int i = 0; i < 2000; ++i) {
            // From the second feed on, rest completes the split ping left by the previous chunk
            // and the new chunk leaves another split one; 2000 feeds of at least 64 KiB each push
            // at least 125 MiB through.
            const QList<StreamEvent> events = reader.feed(i == 0 ? chunk : rest + chunk);
            // Each feed holds complete pings, so it must return events.
            QVERIFY(!events.isEmpty());
            // held() is tracked apart from pending(); the bound applies to its largest value after
            // any feed.
            largest = qMax(largest, reader.held());
        }
        // Expects the pending count with CR removed: 17 for LF, 16 for CR LF, since the 17 bytes
        // there contain one CR.
        QCOMPARE(reader.pending(), QByteArray(ping.left(17)).replace("\r", "").size());
        QVERIFY2(largest < 4 * chunk.size(), qPrintable(QString::number(largest)));
    }

    // A block that never ends is refused once it outgrows the cap, not kept growing.
    void aBlockWithoutItsEnd() {
        EventStreamReader reader;
        const QByteArray piece(64 * 1024, 'x');
        try {
            // "data: " opens a block; the 64 KiB pieces of 'x' that follow have no line end, so
            // the block can never finish.
            reader.feed("data: ");
            // The loop runs until more than maxBlockChars has been fed, so the throw must come
            // inside it; each feed before the throw must return no events.
            for (qsizetype fed = 0; fed <= EventStreamReader::maxBlockChars; fed += piece.size())
                QVERIFY(reader.feed(piece).isEmpty());
            QFAIL("an endless block was kept");
        } catch (const vorlin::FormatException& e) {
            QVERIFY(QByteArray(e.what()).startsWith("FormatException: "));
        }
        // After the throw, what stays buffered may exceed the cap by at most the piece that
        // overflowed it.
        QVERIFY(reader.pending() <= EventStreamReader::maxBlockChars + piece.size());
    }

    // Each row is the text of one block, without its closing blank line, passed straight to
    // StreamEvent::parse.
    void blocks_data() {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("event");

        const QString delta = QStringLiteral(
            R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi"}})");
        // The event: line is ignored; the type inside the JSON decides, so a delta block labelled
        // message_stop is still text.
        QTest::newRow("event and data lines: the JSON type decides")
            << QStringLiteral("event: message_stop\ndata: ") + delta << QStringLiteral("text:Hi");
        QTest::newRow("the event line alone decides nothing")
            << QStringLiteral("event: message_stop") << QStringLiteral("other");
        // A data line with only spaces gives "other" and no exception.
        QTest::newRow("data and spaces") << QStringLiteral("data:   ") << QStringLiteral("other");
        QTest::newRow("no space after the colon")
            << QStringLiteral("data:") + delta << QStringLiteral("text:Hi");
        // A line starting with a colon is skipped.
        QTest::newRow("a comment line first")
            << QStringLiteral(": keep-alive\ndata: ") + delta << QStringLiteral("text:Hi");
        // A blank data line is passed over; the next data line decides.
        QTest::newRow("blank data line, then one with JSON")
            << QStringLiteral("data: \ndata: ") + delta << QStringLiteral("text:Hi");
        // Data lines are not joined: once a non-blank one is read, the later ones are ignored.
        QTest::newRow("only the first data line is read")
            << QStringLiteral("data: {\"type\":\"message_stop\"}\ndata: ") + delta << QStringLiteral("stop");
        QTest::newRow("empty text delta")
            << QStringLiteral(
                   R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":""}})")
            << QStringLiteral("text:");
        // A missing text field yields an empty text delta, the same as an empty string.
        QTest::newRow("text delta without text")
            << QStringLiteral(R"(data: {"type":"content_block_delta","delta":{"type":"text_delta"}})")
            << QStringLiteral("text:");
        // A text value that is not a string makes the whole block "other", not a text delta.
        QTest::newRow("text of another kind")
            << QStringLiteral(
                   R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":5}})")
            << QStringLiteral("other");
        QTest::newRow("a tool's input delta")
            << QStringLiteral(R"(data: {"type":"content_block_delta","delta":{"type":"input_json_delta"}})")
            << QStringLiteral("other");
        QTest::newRow("delta missing")
            << QStringLiteral(R"(data: {"type":"content_block_delta"})") << QStringLiteral("other");
        // Without an error object the type defaults to "error" and the message to "Unknown error".
        QTest::newRow("error without an error object")
            << QStringLiteral(R"(data: {"type":"error"})") << QStringLiteral("error:error/Unknown error");
        QTest::newRow("error with type and message")
            << QStringLiteral(
                   R"(data: {"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})")
            << QStringLiteral("error:overloaded_error/Overloaded");
        // An error value that is not an object gives "other" instead of falling back to those
        // defaults.
        QTest::newRow("error that is no object")
            << QStringLiteral(R"(data: {"type":"error","error":"x"})") << QStringLiteral("other");
        QTest::newRow("message stop")
            << QStringLiteral(R"(data: {"type":"message_stop"})") << QStringLiteral("stop");
        QTest::newRow("stop reason of the output limit")
            << QStringLiteral(R"(data: {"type":"message_delta","delta":{"stop_reason":"max_tokens"}})")
            << QStringLiteral("delta:max_tokens");
        // A null stop reason is read as absent and prints as "-".
        QTest::newRow("message delta without a stop reason")
            << QStringLiteral(R"(data: {"type":"message_delta","delta":{"stop_reason":null}})")
            << QStringLiteral("delta:-");
        QTest::newRow("ping") << QStringLiteral(R"(data: {"type":"ping"})") << QStringLiteral("other");
        QTest::newRow("no type") << QStringLiteral(R"(data: {"delta":{}})") << QStringLiteral("other");
        QTest::newRow("type of another kind")
            << QStringLiteral(R"(data: {"type":7})") << QStringLiteral("other");
        // Text that is not JSON gives "other" and no exception, unlike the malformed UTF-8 case
        // that throws.
        QTest::newRow("not JSON") << QStringLiteral("data: {not json") << QStringLiteral("other");
        QTest::newRow("JSON that is no object") << QStringLiteral("data: [1,2]") << QStringLiteral("other");
        QTest::newRow("empty block") << QString() << QStringLiteral("other");
    }

    void blocks() {
        QFETCH(QString, block);
        QFETCH(QString, event);
        // parse returns a single event, wrapped in a list so describe can be reused.
        QCOMPARE(describe({StreamEvent::parse(block)}), QStringList{event});
    }
};

// Builds main with a core application object and no GUI.
QTEST_GUILESS_MAIN(TestEventStreamReader)
#include "test_event_stream_reader.moc"
