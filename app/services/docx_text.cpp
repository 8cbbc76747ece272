#include "docx_text.h"

#include "core/lazy_library.h"

#include <async/pool.h>

#include <QHash>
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

const QString kCompatibilityNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");

// The namespaces this reader tells apart.
enum class Space : quint8 { Other, Word, Compatibility };

// The prefixes in scope, each with the namespace of its nearest declaration. The last answer is kept,
// since nearly every element asks for the same prefix and declarations seldom change.
class Prefixes {
public:
    void declare(const QString& prefix, QStringView uri) {
        const Space space = uri == kWordNamespace            ? Space::Word
                            : uri == kCompatibilityNamespace ? Space::Compatibility
                                                             : Space::Other;
        m_scopes[prefix].append(space);
        m_declared.append(prefix);
        ++m_version;
    }
    qsizetype mark() const { return m_declared.size(); }
    // Ends the declarations made since `mark`.
    void endTo(qsizetype mark) {
        while (m_declared.size() > mark) {
            auto it = m_scopes.find(m_declared.last());
            it->removeLast();
            if (it->isEmpty())
                m_scopes.erase(it);
            m_declared.removeLast();
            ++m_version;
        }
    }
    // Space::Other for an undeclared prefix too.
    Space resolve(QStringView prefix) {
        if (m_cachedVersion == m_version && m_cachedPrefix == prefix)
            return m_cachedSpace;
        const auto it = m_scopes.constFind(prefix.toString());
        m_cachedPrefix = prefix.toString();
        m_cachedVersion = m_version;
        m_cachedSpace = it == m_scopes.constEnd() ? Space::Other : it->last();
        return m_cachedSpace;
    }

private:
    QHash<QString, QList<Space>> m_scopes;
    QList<QString> m_declared;
    quint64 m_version = 0;
    quint64 m_cachedVersion = ~quint64(0);
    QString m_cachedPrefix;
    Space m_cachedSpace = Space::Other;
};

// One open element, as far as the text is concerned.
struct Frame {
    qsizetype declarations = 0; // the prefix mark before its own declarations
    int paragraph = -1;         // the innermost paragraph open here
    int textTarget = -1;        // the paragraph that text here belongs to: inside a text element only
    bool isRun = false;
    bool isAlternateContent = false;
    bool choiceSeen = false; // of an alternate-content element: one of its choices was read
};

constexpr qsizetype kDeepest = 100000;

QString tooMuchText() {
    return QStringLiteral("DOCX text is longer than 1 MB \u2014 far more than a resume holds.");
}

} // namespace

DocxExtractionException::DocxExtractionException(const QString& message)
    : std::runtime_error((QStringLiteral("DocxExtractionException: ") + message).toStdString())
    , m_message(message) {}

QString extractDocxText(const QByteArray& bytes) {
    DocumentMember member(bytes);

    // Fed piece by piece as it inflates (the reader is much slower on one large buffer). Prefixes are
    // resolved here: the reader's own namespace processing rejects an undeclared one. Each piece of text
    // goes to one paragraph, once, so the work and the output grow with the input alone.
    QXmlStreamReader reader;
    reader.setNamespaceProcessing(false);
    bool more = true;
    QList<Frame> stack;
    Prefixes prefixes;
    QList<QString> paragraphs;
    qsizetype length = 0; // of the output so far, a line feed per paragraph included
    int skipping = 0;     // depth inside an alternative that is not read
    const auto add = [&](int paragraph, QStringView text) {
        length += text.size();
        if (length > kDocxTextLimitChars)
            throw DocxExtractionException(tooMuchText());
        paragraphs[paragraph] += text;
    };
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
            // Far deeper than any document a word processor writes; deeper costs memory for nothing.
            if (stack.size() + skipping >= kDeepest)
                throw DocxExtractionException(
                    QStringLiteral("Failed to parse document.xml: elements are nested more than %1 deep.")
                        .arg(kDeepest));
            if (skipping > 0) {
                ++skipping;
                break;
            }
            const Frame* parent = stack.isEmpty() ? nullptr : &stack.last();
            Frame frame;
            frame.declarations = prefixes.mark();
            if (parent) {
                frame.paragraph = parent->paragraph;
                frame.textTarget = parent->textTarget;
            }
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                const QStringView name = attribute.qualifiedName();
                if (name == u"xmlns")
                    prefixes.declare(QString(), attribute.value());
                else if (name.startsWith(u"xmlns:"))
                    prefixes.declare(name.mid(6).toString(), attribute.value());
            }
            const QStringView qualified = reader.qualifiedName();
            const qsizetype colon = qualified.indexOf(u':');
            const QStringView prefix = colon < 0 ? QStringView() : qualified.left(colon);
            const QStringView local = colon < 0 ? qualified : qualified.mid(colon + 1);
            const bool named = local == u"p" || local == u"t" || local == u"r" || local == u"tab" ||
                               local == u"br" || local == u"cr" || local == u"AlternateContent" ||
                               local == u"Choice" || local == u"Fallback";
            const Space space = named ? prefixes.resolve(prefix) : Space::Other;
            if (space == Space::Word) {
                if (local == u"p") {
                    frame.paragraph = int(paragraphs.size());
                    paragraphs.append(QString());
                    length += 1;
                    if (length > kDocxTextLimitChars)
                        throw DocxExtractionException(tooMuchText());
                } else if (local == u"t") {
                    frame.textTarget = frame.paragraph;
                } else if (local == u"r") {
                    frame.isRun = true;
                } else if (parent && parent->isRun && frame.paragraph >= 0) {
                    add(frame.paragraph, local == u"tab" ? u"\t" : u"\n");
                }
            } else if (space == Space::Compatibility) {
                if (local == u"AlternateContent") {
                    frame.isAlternateContent = true;
                } else if (parent && parent->isAlternateContent &&
                           (local == u"Choice" || local == u"Fallback")) {
                    // The first choice is read, the fallback only when there was none.
                    if (stack.last().choiceSeen) {
                        prefixes.endTo(frame.declarations);
                        skipping = 1;
                        break;
                    }
                    if (local == u"Choice")
                        stack.last().choiceSeen = true;
                }
            }
            stack.append(frame);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (skipping > 0) {
                --skipping;
                break;
            }
            prefixes.endTo(stack.last().declarations);
            stack.removeLast();
            break;
        case QXmlStreamReader::Characters:
            if (skipping == 0 && !stack.isEmpty() && stack.last().textTarget >= 0)
                add(stack.last().textTarget, reader.text());
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw DocxExtractionException(QStringLiteral("Failed to parse document.xml: ") +
                                      reader.errorString());

    QString out;
    out.reserve(length);
    for (const QString& paragraph : paragraphs) {
        out += paragraph;
        out += QLatin1Char('\n');
    }
    return out.trimmed();
}

namespace {
// Outside the coroutine: this compiler mishandles a lambda's captures made inside one.
QFuture<QString> startReading(const QByteArray& bytes) {
    return kit::async::onPoolThread([bytes] { return extractDocxText(bytes); });
}
} // namespace

QCoro::Task<QString> extractDocxTextOnPool(QByteArray bytes) {
    const QFuture<QString> reading = startReading(bytes);
    co_return co_await reading;
}

} // namespace vorlin
