#include "docx_text.h"

#include "core/lazy_library.h"

#include <QList>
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

// The archive reader's functions, bound on the first DOCX read.
struct Zip {
    LazyLibrary& library;
    VORLIN_LAZY_FUNCTION(zip_discard);
    VORLIN_LAZY_FUNCTION(zip_fclose);
    VORLIN_LAZY_FUNCTION(zip_error_strerror);
    VORLIN_LAZY_FUNCTION(zip_error_init);
    VORLIN_LAZY_FUNCTION(zip_error_fini);
    VORLIN_LAZY_FUNCTION(zip_source_buffer_create);
    VORLIN_LAZY_FUNCTION(zip_source_free);
    VORLIN_LAZY_FUNCTION(zip_open_from_source);
    VORLIN_LAZY_FUNCTION(zip_name_locate);
    VORLIN_LAZY_FUNCTION(zip_stat_init);
    VORLIN_LAZY_FUNCTION(zip_stat_index);
    VORLIN_LAZY_FUNCTION(zip_fopen_index);
    VORLIN_LAZY_FUNCTION(zip_strerror);
    VORLIN_LAZY_FUNCTION(zip_fread);
    VORLIN_LAZY_FUNCTION(zip_file_strerror);
};

const Zip& zip() {
    try {
        return lazyFunctions<Zip>(VORLIN_LIBZIP_SONAME);
    } catch (const std::runtime_error& e) {
        throw DocxExtractionException(QStringLiteral("Could not unzip DOCX: ") + QString::fromUtf8(e.what()));
    }
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip().zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip().zip_fclose(file); }
};

QString errorText(zip_error_t* error) {
    return QString::fromUtf8(zip().zip_error_strerror(error));
}

// The inflated bytes of "word/document.xml", piece by piece.
class DocumentMember {
public:
    explicit DocumentMember(const QByteArray& bytes) {
        const Zip& z = zip();
        // The reader takes an empty file for an empty archive.
        if (bytes.isEmpty())
            throw DocxExtractionException(QStringLiteral("Could not unzip DOCX: the file is empty"));
        zip_error_t error;
        z.zip_error_init(&error);
        zip_source_t* source = z.zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &error);
        if (source)
            m_archive.reset(z.zip_open_from_source(source, ZIP_RDONLY, &error));
        if (!m_archive) {
            const QString text = errorText(&error);
            z.zip_error_fini(&error);
            if (source)
                z.zip_source_free(source);
            throw DocxExtractionException(QStringLiteral("Could not unzip DOCX: ") + text);
        }
        z.zip_error_fini(&error);

        const zip_int64_t index = z.zip_name_locate(m_archive.get(), kDocumentMember, ZIP_FL_ENC_RAW);
        if (index < 0)
            throw DocxExtractionException(
                QStringLiteral("DOCX missing word/document.xml \u2014 file may be corrupt."));
        zip_stat_t stat;
        z.zip_stat_init(&stat);
        if (z.zip_stat_index(m_archive.get(), zip_uint64_t(index), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(kDocxDocumentLimitBytes))
            throw DocxExtractionException(tooLarge());
        m_file.reset(z.zip_fopen_index(m_archive.get(), zip_uint64_t(index), 0));
        if (!m_file)
            throw std::runtime_error(z.zip_strerror(m_archive.get()));
    }

    // The next piece; empty at the end.
    QByteArray read() {
        const Zip& z = zip();
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        const zip_int64_t n = z.zip_fread(m_file.get(), chunk.data(), zip_uint64_t(chunk.size()));
        if (n < 0)
            throw std::runtime_error(z.zip_file_strerror(m_file.get()));
        // The stated size may understate the member: the cap holds while inflating too.
        m_total += n;
        if (m_total > kDocxDocumentLimitBytes)
            throw DocxExtractionException(tooLarge());
        chunk.truncate(qsizetype(n));
        return chunk;
    }

private:
    std::unique_ptr<zip_t, ArchiveCloser> m_archive;
    std::unique_ptr<zip_file_t, FileCloser> m_file;
    qint64 m_total = 0;
};

// One open element: where its own prefix declarations begin, and what it is.
struct Frame {
    qsizetype declarations = 0;
    bool isText = false;
    int paragraph = -1; // index into the paragraphs when this element is one
};

struct Declaration {
    QString prefix; // empty for the default namespace
    QString uri;
};

// The namespace of `prefix` by the nearest declaration in scope.
const QString* resolve(const QList<Declaration>& declarations, QStringView prefix) {
    for (qsizetype i = declarations.size() - 1; i >= 0; --i) {
        if (declarations[i].prefix == prefix)
            return &declarations[i].uri;
    }
    return nullptr;
}

} // namespace

DocxExtractionException::DocxExtractionException(const QString& message)
    : std::runtime_error((QStringLiteral("DocxExtractionException: ") + message).toStdString())
    , m_message(message) {}

QString extractDocxText(const QByteArray& bytes) {
    DocumentMember member(bytes);

    // Fed piece by piece as it inflates (the reader is much slower on one large buffer). Prefixes are
    // resolved here: the reader's own namespace processing rejects an undeclared one.
    QXmlStreamReader reader;
    reader.setNamespaceProcessing(false);
    bool more = true;
    QList<Frame> stack;
    QList<Declaration> declarations;
    QList<QString> paragraphs;
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid && more &&
            reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            const QByteArray piece = member.read();
            if (piece.isEmpty())
                more = false;
            else
                reader.addData(piece);
            if (more)
                continue;
        }
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            break;
        switch (token) {
        case QXmlStreamReader::StartElement: {
            Frame frame;
            frame.declarations = declarations.size();
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                const QStringView name = attribute.qualifiedName();
                if (name == u"xmlns")
                    declarations.append({QString(), attribute.value().toString()});
                else if (name.startsWith(u"xmlns:"))
                    declarations.append({name.mid(6).toString(), attribute.value().toString()});
            }
            const QStringView qualified = reader.qualifiedName();
            const qsizetype colon = qualified.indexOf(u':');
            const QStringView prefix = colon < 0 ? QStringView() : qualified.left(colon);
            const QStringView local = colon < 0 ? qualified : qualified.mid(colon + 1);
            if (local == u"p" || local == u"t") {
                const QString* uri = resolve(declarations, prefix);
                if (uri && *uri == kWordNamespace) {
                    if (local == u"p") {
                        frame.paragraph = int(paragraphs.size());
                        paragraphs.append(QString());
                    } else {
                        frame.isText = true;
                    }
                }
            }
            stack.append(frame);
            break;
        }
        case QXmlStreamReader::EndElement:
            declarations.resize(stack.last().declarations);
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
