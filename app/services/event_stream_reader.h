#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <optional>

namespace vorlin {

// One event of the AI service's streamed answer, as far as the client acts on it.
struct StreamEvent {
    enum class Kind { TextDelta, Error, MessageStop, MessageDelta, Other };

    Kind kind = Kind::Other;
    QString text{};                      // TextDelta, possibly empty
    QString errorType{};                 // Error
    QString message{};                   // Error
    std::optional<QString> stopReason{}; // MessageDelta, when the answer names one

    // One event block (the lines between two blank lines). Never fails: what cannot be read is Other.
    static StreamEvent parse(QStringView block);
};

// Reads a server-sent event stream fed in chunks of bytes as they arrive. Holds only the undelivered
// tail: at most one incomplete event block, of at most `maxBlockChars`.
class EventStreamReader {
public:
    static constexpr qsizetype maxBlockChars = 1024 * 1024;

    // Decodes `chunk` as UTF-8 (a character may be split across chunks) and returns the events of the
    // blocks it completes, in order; lines may end with LF or CR LF. Throws FormatException at a malformed
    // byte sequence and at a block that grows past `maxBlockChars` without its end.
    QList<StreamEvent> feed(QByteArrayView chunk);

    // Characters held back for the next block.
    qsizetype pending() const { return m_buffer.size(); }
    // Characters of memory that the held tail takes.
    qsizetype held() const { return m_buffer.capacity(); }

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_buffer;
    qsizetype m_scanned = 0; // the buffer holds no block end before this position
};

} // namespace vorlin
