/*
 * Builds ZIP and DOCX files as byte arrays for the tests: makeZip writes the members with libzip
 * into a file in a temporary folder and reads the finished archive back, makeDocx wraps a
 * document.xml beside a minimal [Content_Types].xml, and wordDocument supplies that XML's
 * envelope. Every libzip failure is thrown as std::runtime_error.
 */
#include "docx_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <stdexcept>

QByteArray makeZip(const QList<QPair<QString, QByteArray>>& members) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("f.zip")).toLocal8Bit();
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create the zip");
    for (const auto& [name, bytes] : members) {
        // With the last argument 0 libzip neither copies nor frees the buffer, so each member's
        // bytes must live until zip_close; `members` outlives the call.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw std::runtime_error("cannot add a member");
        // The last argument is the compression level, 1.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write the zip");
    // The archive is read while `dir` still exists; the folder and the file go when `dir` leaves
    // scope on return.
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the zip");
    return file.readAll();
}

QByteArray makeDocx(const QByteArray& documentXml) {
    return makeZip({{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                    {QStringLiteral("word/document.xml"), documentXml}});
}

QByteArray wordDocument(const QByteArray& bodyXml) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           bodyXml + "</w:body></w:document>";
}
