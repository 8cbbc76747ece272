/*
 * Makes this program the handler of its URL scheme on a freedesktop desktop by reading and editing
 * the XDG files directly. run first checks whether the installed entry already names this
 * executable, then finds the current handler from the mimeapps.list files and mimeinfo.cache in
 * lookup order, writes its own desktop entry, and takes over the default only when there is no
 * handler or the current one is an app.vorlin entry whose file or program is gone. Folders come
 * from the XDG variables with fallbacks, or from the caller. After writing the default, the
 * handler is looked up again to confirm it.
 */
#include "scheme_registration.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <functional>
#include <optional>

namespace vorlin::host {

namespace {

// readLines treats a larger file as empty, and writeOwnEntry compares at most this many bytes.
constexpr qint64 kMaxListBytes = 1024 * 1024;

// An empty or relative value falls back; an absolute one is normalised by cleanPath.
QString envFolder(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

// Only absolute parts count; when none does, the whole fallback is used, e.g. "rel::/opt/share"
// gives {"/opt/share"} and "rel" gives the fallback.
QStringList envFolders(const char* name, const QStringList& fallback) {
    QStringList folders;
    for (const QString& part : qEnvironmentVariable(name).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(part))
            folders << QDir::cleanPath(part);
    return folders.isEmpty() ? fallback : folders;
}

QStringList readLines(const QString& path) {
    QFile file(path);
    // A missing file has size 0 and then fails to open, which also gives an empty list.
    if (file.size() > kMaxListBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

// The value of `key` in `group` of a desktop-entry style file, or none.
std::optional<QString> valueIn(const QStringList& lines, const QString& group, const QString& key) {
    bool inGroup = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Any header ends the current group, so only keys between the wanted header and the next
        // one match.
        if (line.startsWith(u'[')) {
            inGroup = line == u'[' + group + u']';
            continue;
        }
        if (!inGroup || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // The first matching key wins; equals > 0 skips lines that start with '='.
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

// A string value of a desktop entry, unescaped (\s \n \t \r \\).
QString unescapeString(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the end is kept as it is.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        // Any other escaped character stands for itself, which covers a doubled backslash.
        out += next == u's'   ? QChar(u' ')
               : next == u'n' ? QChar(u'\n')
               : next == u't' ? QChar(u'\t')
               : next == u'r' ? QChar(u'\r')
                              : next;
    }
    return out;
}

// One argument of an Exec line: quoted only when it holds a reserved character (an opener that does
// not undo quoting, as xdg-open on an unknown desktop, then runs a plain path as it is), then escaped
// as a string.
QString quoteArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted too, so it still counts as an argument.
    const bool needsQuotes = argument.isEmpty() || std::any_of(argument.begin(), argument.end(),
                                                               [](QChar c) { return reserved.contains(c); });
    QString quoted = needsQuotes ? QStringLiteral("\"") : QString();
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        // % is doubled everywhere so it is not read as a field code such as %u.
        quoted += c == u'%' ? QStringLiteral("%%") : QString(c);
    }
    if (needsQuotes)
        quoted += u'"';
    // The final replace doubles every backslash for the string escaping: "/opt/$x" becomes
    // "/opt/\$x" in quotes, then "/opt/\\$x" in the file; unescapeString and execProgram undo the
    // two layers in turn.
    return quoted.replace(u'\\', QStringLiteral("\\\\"));
}

bool writeWhole(const QString& path, const QByteArray& bytes) {
    // mkpath's result is not checked; a missing folder shows up as a failed open.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    // QSaveFile writes a temporary file and renames it on commit, so a failed write leaves the old
    // file as it was.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

SchemeRegistration::Folders SchemeRegistration::Folders::fromEnvironment() {
    const QString home = QDir::homePath();
    Folders f;
    f.dataHome = envFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    f.dataDirs =
        envFolders("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    f.configHome = envFolder("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    f.configDirs = envFolders("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    // Names are lowercased to build the <desktop>-mimeapps.list names, e.g. "KDE:Plasma" gives kde
    // and plasma.
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        f.desktops << desktop.toLower();
    return f;
}

SchemeRegistration::SchemeRegistration(QString scheme, QString executable, Folders folders)
    : m_scheme(std::move(scheme))
    , m_executable(std::move(executable))
    , m_folders(std::move(folders)) {}

// The executable goes through quoteArgument and %u receives the opened link.
QString SchemeRegistration::entryText(const QString& scheme, const QString& executable) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Vorlin\n"
                          "Comment=Opens Vorlin's sign-in links\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=x-scheme-handler/%2;\n")
        .arg(quoteArgument(executable), scheme);
}

// For the entry written for "/opt/a b", the unescaped value is "\"/opt/a b\" %u"; the leading
// quote makes the loop collect up to the closing quote, giving /opt/a b. Unquoted values end at
// the first space.
QString SchemeRegistration::execProgram(const QString& execValue) {
    const QString line = unescapeString(execValue).trimmed();
    QString program;
    if (line.startsWith(u'"')) {
        for (qsizetype i = 1; i < line.size(); ++i) {
            // Inside quotes a backslash takes the next character literally.
            if (line[i] == u'\\' && i + 1 < line.size()) {
                program += line[++i];
            } else if (line[i] == u'"') {
                break;
            } else {
                program += line[i];
            }
        }
    } else {
        program = line.section(u' ', 0, 0);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// An empty id or one with a slash is refused, so the lookup stays inside the applications folders;
// the user's data folder is searched before the system ones and the first existing file wins.
QString SchemeRegistration::entryFile(const QString& id) const {
    if (id.isEmpty() || id.contains(u'/'))
        return {};
    for (const QString& folder : QStringList{m_folders.dataHome} + m_folders.dataDirs) {
        const QString path = folder + QStringLiteral("/applications/") + id;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool SchemeRegistration::entryProgramExists(const QString& file) const {
    const auto exec = valueIn(readLines(file), QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    const QString program = exec ? execProgram(*exec) : QString();
    if (program.isEmpty())
        return false;
    if (QDir::isAbsolutePath(program))
        return QFileInfo(program).isExecutable();
    // A bare name is looked up on PATH.
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool SchemeRegistration::installedEntryNamesThisProgram() const {
    const QString file = entryFile(installedEntryId);
    if (file.isEmpty())
        return false;
    const auto exec = valueIn(readLines(file), QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    const QString program = exec ? execProgram(*exec) : QString();
    // canonicalFilePath is empty for a missing file, so an entry naming a program that is gone
    // never matches.
    const QString named = QFileInfo(program).canonicalFilePath();
    return !named.isEmpty() && named == QFileInfo(m_executable).canonicalFilePath();
}

bool SchemeRegistration::writeOwnEntry() const {
    const QString path = m_folders.dataHome + QStringLiteral("/applications/") + ownEntryId;
    const QByteArray text = entryText(m_scheme, m_executable).toUtf8();
    QFile current(path);
    // An unchanged file is not rewritten.
    if (current.open(QIODevice::ReadOnly) && current.read(kMaxListBytes) == text)
        return true;
    // Closed before QSaveFile replaces the file at the same path.
    current.close();
    return writeWhole(path, text);
}

// Lists are searched in order: user config, system config, then each applications folder, each
// folder giving its desktop-specific lists before its plain mimeapps.list; with desktops {kde} the
// first two are ~/.config/kde-mimeapps.list and ~/.config/mimeapps.list.
SchemeRegistration::Handler SchemeRegistration::handlerFromFiles() const {
    QStringList lists;
    const auto addLists = [&](const QString& folder) {
        for (const QString& desktop : m_folders.desktops)
            lists << folder + u'/' + desktop + QStringLiteral("-mimeapps.list");
        lists << folder + QStringLiteral("/mimeapps.list");
    };
    addLists(m_folders.configHome);
    for (const QString& folder : m_folders.configDirs)
        addLists(folder);
    addLists(m_folders.dataHome + QStringLiteral("/applications"));
    for (const QString& folder : m_folders.dataDirs)
        addLists(folder + QStringLiteral("/applications"));
    const auto firstInstalled = [this](const std::optional<QString>& ids) -> QString {
        if (!ids)
            return {};
        // Ids naming no installed entry are skipped, so a stale default falls through to the next
        // id or list.
        for (const QString& id : ids->split(u';', Qt::SkipEmptyParts))
            if (!entryFile(id.trimmed()).isEmpty())
                return id.trimmed();
        return {};
    };
    for (const QString& list : lists) {
        const QString id =
            firstInstalled(valueIn(readLines(list), QStringLiteral("Default Applications"), mimeType()));
        if (!id.isEmpty())
            return {id, list};
    }
    // No default: the desktop takes an application that declares the type.
    for (const QString& folder : QStringList{m_folders.dataHome} + m_folders.dataDirs) {
        const QString id =
            firstInstalled(valueIn(readLines(folder + QStringLiteral("/applications/mimeinfo.cache")),
                                   QStringLiteral("MIME Cache"), mimeType()));
        if (!id.isEmpty())
            return {id, QString()};
    }
    return {};
}

QString SchemeRegistration::currentHandlerFromFiles() const {
    return handlerFromFiles().id;
}

bool SchemeRegistration::writeDefault(const QString& path) const {
    QStringList lines = readLines(path);
    // Trailing blank lines are dropped so repeated writes do not pile them up.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    const QString key = mimeType();
    // Sets `key` in `group` with `value` (made from the old value, if any), adding the group if needed.
    const auto setIn = [&](const QString& group, const std::function<QString(const QString&)>& value) {
        qsizetype groupAt = -1;
        // end is where the group's lines stop: the next header or the end of the file.
        qsizetype end = lines.size();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = lines[i].trimmed();
            if (line.startsWith(u'[')) {
                if (groupAt >= 0) {
                    end = i;
                    break;
                }
                if (line == u'[' + group + u']')
                    groupAt = i;
                continue;
            }
            const qsizetype equals = line.indexOf(u'=');
            // Only the first matching key inside the group is replaced; later duplicates stay.
            if (groupAt >= 0 && equals > 0 && line.left(equals).trimmed() == key) {
                lines[i] = key + u'=' + value(line.mid(equals + 1).trimmed());
                return;
            }
        }
        // A missing group is appended at the end, after one blank line when the file has content.
        if (groupAt < 0) {
            if (!lines.isEmpty())
                lines << QString();
            lines << u'[' + group + u']';
            end = lines.size();
        } else {
            // The new key goes after the group's last non-blank line, before the blank lines that
            // separate it from the next header.
            while (end > groupAt + 1 && lines[end - 1].trimmed().isEmpty())
                --end;
        }
        lines.insert(end, key + u'=' + value(QString()));
    };
    // The default becomes this program's entry alone, replacing any old value.
    setIn(QStringLiteral("Default Applications"), [](const QString&) { return ownEntryId + u';'; });
    // This program's id moves to the front and the others stay: "a.desktop;own;b.desktop;" gives
    // "own;a.desktop;b.desktop;".
    setIn(QStringLiteral("Added Associations"), [](const QString& old) {
        QStringList ids = old.split(u';', Qt::SkipEmptyParts);
        ids.removeAll(ownEntryId);
        ids.prepend(ownEntryId);
        return ids.join(u';') + u';';
    });
    return writeWhole(path, (lines.join(u'\n') + u'\n').toUtf8());
}

void SchemeRegistration::run() const {
    // A program name may hold neither a line break nor an equals sign.
    if (m_executable.isEmpty() || m_executable.contains(u'\n') || m_executable.contains(u'='))
        return;
    if (installedEntryNamesThisProgram()) {
        qDebug().noquote() << "The installed desktop entry already opens" << m_scheme
                           << "links with this program.";
        return;
    }
    // Looked up before the entry is written: a desktop without a default takes any entry that declares
    // the scheme, which would then be this one.
    const Handler current = handlerFromFiles();
    if (!writeOwnEntry()) {
        qWarning().noquote() << "Could not write the desktop entry for" << m_scheme << "links.";
        return;
    }
    // Already the default: the entry is refreshed and nothing else changes.
    if (current.id == ownEntryId)
        return;
    if (!current.id.isEmpty()) {
        // Another program's handler is never replaced; an app.vorlin one is replaced only when its
        // entry file is missing or its program no longer exists.
        const bool ours = current.id.startsWith(QStringLiteral("app.vorlin."));
        const QString file = entryFile(current.id);
        if (!ours || (!file.isEmpty() && entryProgramExists(file))) {
            qInfo().noquote() << m_scheme << "links stay with" << current.id;
            return;
        }
    }
    // The user's list that names the dead entry is the one read first; any other, their own list.
    const QString list = current.list.startsWith(m_folders.configHome + u'/')
                             ? current.list
                             : m_folders.configHome + QStringLiteral("/mimeapps.list");
    // Success needs the lookup to pick this entry again; a list read earlier, such as a
    // desktop-specific one, can still win and gives the warning.
    if (writeDefault(list) && currentHandlerFromFiles() == ownEntryId)
        qInfo().noquote() << "This program now opens" << m_scheme << "links:" << m_executable;
    else
        qWarning().noquote() << "Could not make this program the handler of" << m_scheme << "links.";
}

void registerSchemeHandler(const QString& scheme) {
    // Only the exact value 1 turns registration off.
    if (qEnvironmentVariable("VORLIN_NO_SCHEME_REGISTRATION") == QLatin1String("1"))
        return;
    SchemeRegistration(scheme, QCoreApplication::applicationFilePath(),
                       SchemeRegistration::Folders::fromEnvironment())
        .run();
}

} // namespace vorlin::host
