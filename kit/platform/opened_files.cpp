/*
 * Keeps downloaded files for the default application in an owner-only folder under the cache
 * location. save writes each file into a new UUID-named 0700 subfolder of its own, under a name
 * from safeFileName. holds accepts only such a file, one level deep and reached without links, and
 * removeAll deletes the whole folder.
 */
#include "opened_files.h"

#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace kit::platform {

namespace {

constexpr qsizetype kMaxNameBytes = 255;

const QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;

// Makes `path` a folder of the owner's alone; false when it cannot be made or is anything else.
bool privateFolder(const QString& path) {
    QDir dir;
    // A failed mkdir is accepted when the path is a folder by now, for example one made by another
    // caller between the two checks.
    if (!QFileInfo::exists(path) && !dir.mkdir(path, kOwnerFolder) && !QFileInfo(path).isDir())
        return false;
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return false;
    // Permissions are set again even on a folder just made, so one that already existed with wider
    // rights is narrowed to the owner too.
    return QFile::setPermissions(path, kOwnerFolder);
}

// `text` cut to at most `bytes` bytes of UTF-8 without splitting a character.
QString cutToBytes(QString text, qsizetype bytes) {
    while (text.toUtf8().size() > bytes)
        text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
    return text;
}

} // namespace

QString OpenedFiles::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/opened");
}

QString OpenedFiles::safeFileName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u <= 0x9f);
        out += (control || u == u'/' || u == u'\\') ? QChar(u'_') : c;
    }
    out = out.trimmed();
    if (out.isEmpty() || out == u"." || out == u"..")
        out = QStringLiteral("file");
    if (out.toUtf8().size() > kMaxNameBytes) {
        const qsizetype dot = out.lastIndexOf(u'.');
        // The extension is kept only when its dot is not the first character and it spans at most
        // 16 units with the dot; 300 ASCII bytes ending in .pdf keep .pdf and cut the rest to 251
        // bytes, 255 in all.
        const QString extension = dot > 0 && out.size() - dot <= 16 ? out.mid(dot) : QString();
        out = cutToBytes(out.left(out.size() - extension.size()), kMaxNameBytes - extension.toUtf8().size()) +
              extension;
    }
    // a name made only of dots after the cut is no file name
    if (out.startsWith(u'.') && out.count(u'.') == out.size())
        out = QStringLiteral("file");
    return out;
}

QString OpenedFiles::save(const QString& name, const QByteArray& bytes) {
    const QString root = folder();
    if (!QDir().mkpath(QFileInfo(root).absolutePath()) || !privateFolder(root))
        throw PlatformException("The folder for opened files could not be made.");
    // Each file gets its own subfolder, so two files of the same name keep that name side by side.
    const QString own = root + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!privateFolder(own))
        throw PlatformException("The folder for opened files could not be made.");
    const QString path = own + u'/' + safeFileName(name);
    QFile file(path);
    // NewOnly refuses an existing file. A failed open, a short write or a failed flush removes the
    // whole subfolder, so nothing partial stays.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        file.close();
        QDir(own).removeRecursively();
        throw PlatformException("The file could not be written.");
    }
    file.close();
    return path;
}

bool OpenedFiles::holds(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return false;
    const QString root = QFileInfo(folder()).canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    // An empty root means the folder does not exist. The parent's parent must be the root, so
    // root/x/a.pdf passes and root/a.pdf fails. The file's canonical path must also match, so no
    // link stands in for it.
    return !root.isEmpty() && QFileInfo(parent).absolutePath() == root &&
           info.canonicalFilePath() == parent + u'/' + info.fileName();
}

void OpenedFiles::removeAll() {
    QDir root(folder());
    if (!root.exists())
        return;
    if (!root.removeRecursively())
        qWarning() << "Some files opened before could not be removed";
}

} // namespace kit::platform
