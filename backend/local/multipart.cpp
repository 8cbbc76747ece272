/*
 * Parses multipart/form-data request bodies held whole in memory. formDataBoundary checks that a
 * Content-Type is form data and pulls out a printable boundary of 1 to 70 characters;
 * parseFormData then walks the body from delimiter to delimiter and hands each stretch between
 * them to readPart, which splits the part's headers from its body and reads name, filename and
 * content type through parameter. Any malformed piece makes the whole parse return nullopt rather
 * than a partial list.
 */
#include "multipart.h"

namespace local_backend {

namespace {

// `key=value` or `key="value"` parameters after the first `;` of a header value.
std::optional<QByteArray> parameter(const QByteArray& value, const QByteArray& key) {
    // Piece 0 is the main value itself, so the search starts at 1; the first piece whose
    // lowercased key matches wins, so key must be given in lower case. Example: form-data;
    // name="f"; filename="a.txt" with key filename yields a.txt.
    const QList<QByteArray> pieces = value.split(';');
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces.at(i).trimmed();
        const qsizetype eq = piece.indexOf('=');
        if (eq <= 0 || piece.left(eq).trimmed().toLower() != key)
            continue;
        QByteArray v = piece.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return std::nullopt;
}

std::optional<MultipartPart> readPart(const QByteArray& raw) {
    // a form-data part always has headers: its Content-Disposition at least
    MultipartPart part;
    // headEnd <= 0 also rejects a part that starts with the blank line, that is one with no header
    // lines at all.
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd <= 0)
        return std::nullopt;
    bool disposition = false;
    // Splitting on '\n' leaves a '\r' at each line end, which trimmed removes; a line without a
    // colon rejects the whole part.
    for (const QByteArray& line : raw.left(headEnd).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-disposition") {
            if (value.split(';').value(0).trimmed().toLower() != "form-data")
                return std::nullopt;
            disposition = true;
            // A missing name parameter leaves the name empty; a missing filename leaves the
            // optional unset, marking a plain field.
            part.name = parameter(value, "name").value_or(QByteArray());
            part.filename = parameter(value, "filename");
        } else if (name == "content-type") {
            part.contentType = value;
        }
    }
    if (!disposition)
        return std::nullopt;
    // The CRLF before the next delimiter belongs to that delimiter, so the body ends at the part's
    // last content byte.
    part.body = raw.mid(headEnd + 4);
    return part;
}

} // namespace

std::optional<QByteArray> formDataBoundary(const QByteArray& contentType) {
    if (contentType.split(';').value(0).trimmed().toLower() != "multipart/form-data")
        return std::nullopt;
    const auto boundary = parameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty() || boundary->size() > 70)
        return std::nullopt;
    for (const char c : *boundary) {
        // Only printable ASCII, from space to tilde, is accepted.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return std::nullopt;
    }
    return boundary;
}

std::optional<QList<MultipartPart>> parseFormData(const QByteArray& body, const QByteArray& boundary,
                                                  int maxParts) {
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    // the first delimiter opens the body or a line of its own (after a preamble)
    qsizetype pos = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
    if (pos < 0)
        return std::nullopt;
    pos = body.startsWith(delimiter) ? delimiter.size() : pos + 2 + delimiter.size();
    const QByteArray next = "\r\n" + delimiter;
    QList<MultipartPart> parts;
    while (true) {
        if (body.mid(pos, 2) == "--")
            return parts; // the closing delimiter; an epilogue is ignored
        // white space may follow a delimiter on its line
        while (pos < body.size() && (body.at(pos) == ' ' || body.at(pos) == '\t'))
            ++pos;
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype end = body.indexOf(next, pos);
        // maxParts is checked as each new part begins, so with the default of 16 a 17th part fails
        // the whole parse, as does a part with no delimiter after it.
        if (end < 0 || parts.size() >= maxParts)
            return std::nullopt;
        const auto part = readPart(body.mid(pos, end - pos));
        if (!part)
            return std::nullopt;
        parts.append(*part);
        pos = end + next.size();
    }
}

} // namespace local_backend
