#include "docx_text.h"

#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace vorlin {

namespace {

const QString kWordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const char* kDocumentMember = "word/document.xml";

QString tooLarge() {
    return QStringLiteral("Could not unzip DOCX: word/document.xml is larger than 50 MB.");
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

QString errorText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

QByteArray readDocumentMember(const QByteArray& bytes) {
    // The reader takes an empty file for an empty archive.
    if (bytes.isEmpty())
        throw DocxExtractionException(QStringLiteral("Could not unzip DOCX: the file is empty"));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &error);
    if (!source) {
        const QString text = errorText(&error);
        zip_error_fini(&error);
        throw DocxExtractionException(QStringLiteral("Could not unzip DOCX: ") + text);
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        const QString text = errorText(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        throw DocxExtractionException(QStringLiteral("Could not unzip DOCX: ") + text);
    }
    zip_error_fini(&error);

    const zip_int64_t index = zip_name_locate(archive.get(), kDocumentMember, ZIP_FL_ENC_RAW);
    if (index < 0)
        throw DocxExtractionException(
            QStringLiteral("DOCX missing word/document.xml \u2014 file may be corrupt."));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size > zip_uint64_t(kDocxDocumentLimitBytes))
        throw DocxExtractionException(tooLarge());

    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive.get(), zip_uint64_t(index), 0));
    if (!file)
        throw std::runtime_error(zip_strerror(archive.get()));
    QByteArray out;
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > 0)
        out.reserve(qsizetype(stat.size));
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), chunk, sizeof chunk);
        if (n < 0)
            throw std::runtime_error(zip_file_strerror(file.get()));
        if (n == 0)
            break;
        // The stated size may understate the member: the cap holds while inflating too.
        if (out.size() + n > kDocxDocumentLimitBytes)
            throw DocxExtractionException(tooLarge());
        out.append(chunk, qsizetype(n));
    }
    return out;
}

// One open element: its own prefix declarations and what it is.
struct Frame {
    QHash<QString, QString> declared; // prefix ("" for the default) -> namespace
    bool isText = false;
    int paragraph = -1; // index into the paragraphs when this element is one
};

QString resolve(const QList<Frame>& stack, const QString& prefix, bool& found) {
    for (qsizetype i = stack.size() - 1; i >= 0; --i) {
        const auto it = stack[i].declared.constFind(prefix);
        if (it != stack[i].declared.constEnd()) {
            found = true;
            return *it;
        }
    }
    found = false;
    return {};
}

} // namespace

DocxExtractionException::DocxExtractionException(const QString& message)
    : std::runtime_error((QStringLiteral("DocxExtractionException: ") + message).toStdString())
    , m_message(message) {}

QString extractDocxText(const QByteArray& bytes) {
    const QByteArray xml = readDocumentMember(bytes);

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(xml);
    if (decoder.hasError())
        throw DocxExtractionException(
            QStringLiteral("Failed to parse document.xml: the text is not valid UTF-8"));

    // Prefixes are resolved here: the reader's own namespace processing rejects an undeclared one.
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    QList<Frame> stack;
    QList<QString> paragraphs;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            Frame frame;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                const QStringView name = attribute.qualifiedName();
                if (name == u"xmlns")
                    frame.declared.insert(QString(), attribute.value().toString());
                else if (name.startsWith(u"xmlns:"))
                    frame.declared.insert(name.mid(6).toString(), attribute.value().toString());
            }
            stack.append(frame);
            const QStringView qualified = reader.qualifiedName();
            const qsizetype colon = qualified.indexOf(u':');
            const QString prefix = colon < 0 ? QString() : qualified.left(colon).toString();
            const QStringView local = colon < 0 ? qualified : qualified.mid(colon + 1);
            if (local == u"p" || local == u"t") {
                bool found = false;
                const QString ns = resolve(stack, prefix, found);
                if (found && ns == kWordNamespace) {
                    if (local == u"p") {
                        stack.last().paragraph = int(paragraphs.size());
                        paragraphs.append(QString());
                    } else {
                        stack.last().isText = true;
                    }
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.removeLast();
            break;
        case QXmlStreamReader::Characters: {
            // Each open paragraph gets the text once for every text element between it and the text.
            int texts = 0;
            for (qsizetype i = stack.size() - 1; i >= 0; --i) {
                if (stack[i].isText)
                    ++texts;
                if (stack[i].paragraph >= 0)
                    for (int k = 0; k < texts; ++k)
                        paragraphs[stack[i].paragraph] += reader.text();
            }
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError())
        throw DocxExtractionException(QStringLiteral("Failed to parse document.xml: ") +
                                      reader.errorString());

    QString out;
    for (const QString& paragraph : paragraphs) {
        out += paragraph;
        out += QLatin1Char('\n');
    }
    return out.trimmed();
}

} // namespace vorlin
