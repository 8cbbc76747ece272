#include "scheme_registration.h"

#include <async/async.h>

#include <QCoreApplication>
#include <QCoro/QCoroProcess>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace vorlin::host {

using namespace std::chrono_literals;

namespace {

constexpr qint64 kMaxListBytes = 1024 * 1024;

QString envFolder(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

QStringList envFolders(const char* name, const QStringList& fallback) {
    QStringList folders;
    for (const QString& part : qEnvironmentVariable(name).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(part))
            folders << QDir::cleanPath(part);
    return folders.isEmpty() ? fallback : folders;
}

QStringList readLines(const QString& path) {
    QFile file(path);
    if (file.size() > kMaxListBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

// The value of `key` in `group` of a desktop-entry style file, or none.
std::optional<QString> valueIn(const QStringList& lines, const QString& group, const QString& key) {
    bool inGroup = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == u'[' + group + u']';
            continue;
        }
        if (!inGroup || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

// A string value of a desktop entry, unescaped (\s \n \t \r \\).
QString unescapeString(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        out += next == u's'   ? QChar(u' ')
               : next == u'n' ? QChar(u'\n')
               : next == u't' ? QChar(u'\t')
               : next == u'r' ? QChar(u'\r')
                              : next;
    }
    return out;
}

// One argument of an Exec line, quoted as desktop entries want, then escaped as a string.
QString quoteArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c == u'%' ? QStringLiteral("%%") : QString(c);
    }
    quoted += u'"';
    return quoted.replace(u'\\', QStringLiteral("\\\\"));
}

bool writeWhole(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

struct ProcessResult {
    bool ok = false;
    QByteArray output;
};

QCoro::Task<ProcessResult> runProgram(QString program, QStringList arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    auto started = co_await qCoro(process).start(program, arguments, QIODevice::ReadOnly, 5s);
    if (!started || !co_await qCoro(process).waitForFinished(10s)) {
        process.kill();
        co_return ProcessResult{};
    }
    co_return ProcessResult{process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                            process.readAllStandardOutput()};
}

QCoro::Task<void> runOwned(SchemeRegistration registration) {
    co_await registration.run();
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
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        f.desktops << desktop.toLower();
    return f;
}

SchemeRegistration::SchemeRegistration(QString scheme, QString executable, Folders folders, QString xdgMime)
    : m_scheme(std::move(scheme))
    , m_executable(std::move(executable))
    , m_folders(std::move(folders))
    , m_xdgMime(std::move(xdgMime)) {}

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

QString SchemeRegistration::execProgram(const QString& execValue) {
    const QString line = unescapeString(execValue).trimmed();
    QString program;
    if (line.startsWith(u'"')) {
        for (qsizetype i = 1; i < line.size(); ++i) {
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
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool SchemeRegistration::installedEntryNamesThisProgram() const {
    const QString file = entryFile(installedEntryId);
    if (file.isEmpty())
        return false;
    const auto exec = valueIn(readLines(file), QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    const QString program = exec ? execProgram(*exec) : QString();
    const QString named = QFileInfo(program).canonicalFilePath();
    return !named.isEmpty() && named == QFileInfo(m_executable).canonicalFilePath();
}

bool SchemeRegistration::writeOwnEntry() const {
    const QString path = m_folders.dataHome + QStringLiteral("/applications/") + ownEntryId;
    const QByteArray text = entryText(m_scheme, m_executable).toUtf8();
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.read(kMaxListBytes) == text)
        return true;
    current.close();
    return writeWhole(path, text);
}

QString SchemeRegistration::currentHandlerFromFiles() const {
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
        for (const QString& id : ids->split(u';', Qt::SkipEmptyParts))
            if (!entryFile(id.trimmed()).isEmpty())
                return id.trimmed();
        return {};
    };
    for (const QString& list : lists) {
        const QString id =
            firstInstalled(valueIn(readLines(list), QStringLiteral("Default Applications"), mimeType()));
        if (!id.isEmpty())
            return id;
    }
    // No default: the desktop takes an application that declares the type.
    for (const QString& folder : QStringList{m_folders.dataHome} + m_folders.dataDirs) {
        const QString id =
            firstInstalled(valueIn(readLines(folder + QStringLiteral("/applications/mimeinfo.cache")),
                                   QStringLiteral("MIME Cache"), mimeType()));
        if (!id.isEmpty())
            return id;
    }
    return {};
}

QCoro::Task<QString> SchemeRegistration::currentHandler() const {
    if (!m_xdgMime.isEmpty()) {
        // Named first: a temporary in a co_await expression is not safe with this compiler.
        const QStringList arguments{QStringLiteral("query"), QStringLiteral("default"), mimeType()};
        const ProcessResult answer = co_await runProgram(m_xdgMime, arguments);
        if (answer.ok)
            co_return QString::fromUtf8(answer.output).section(u'\n', 0, 0).trimmed();
    }
    co_return currentHandlerFromFiles();
}

bool SchemeRegistration::writeDefaultToFile() const {
    const QString path = m_folders.configHome + QStringLiteral("/mimeapps.list");
    QStringList lines = readLines(path);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    const QString key = mimeType();
    // Sets `key` in `group` with `value` (made from the old value, if any), adding the group if needed.
    const auto setIn = [&](const QString& group, const std::function<QString(const QString&)>& value) {
        qsizetype groupAt = -1;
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
            if (groupAt >= 0 && equals > 0 && line.left(equals).trimmed() == key) {
                lines[i] = key + u'=' + value(line.mid(equals + 1).trimmed());
                return;
            }
        }
        if (groupAt < 0) {
            if (!lines.isEmpty())
                lines << QString();
            lines << u'[' + group + u']';
            end = lines.size();
        } else {
            while (end > groupAt + 1 && lines[end - 1].trimmed().isEmpty())
                --end;
        }
        lines.insert(end, key + u'=' + value(QString()));
    };
    setIn(QStringLiteral("Default Applications"), [](const QString&) { return ownEntryId + u';'; });
    setIn(QStringLiteral("Added Associations"), [](const QString& old) {
        QStringList ids = old.split(u';', Qt::SkipEmptyParts);
        ids.removeAll(ownEntryId);
        ids.prepend(ownEntryId);
        return ids.join(u';') + u';';
    });
    return writeWhole(path, (lines.join(u'\n') + u'\n').toUtf8());
}

QCoro::Task<bool> SchemeRegistration::makeDefault() const {
    if (!m_xdgMime.isEmpty()) {
        const QStringList arguments{QStringLiteral("default"), ownEntryId, mimeType()};
        const ProcessResult done = co_await runProgram(m_xdgMime, arguments);
        if (done.ok)
            co_return true;
        qWarning().noquote() << "xdg-mime could not set the handler of" << mimeType()
                             << "; writing mimeapps.list.";
    }
    co_return writeDefaultToFile();
}

QCoro::Task<void> SchemeRegistration::run() {
    if (m_executable.isEmpty() || m_executable.contains(u'\n'))
        co_return;
    if (installedEntryNamesThisProgram()) {
        qDebug().noquote() << "The installed desktop entry already opens" << m_scheme
                           << "links with this program.";
        co_return;
    }
    // Asked before the entry is written: a desktop without a default takes any entry that declares the
    // scheme, which would then be this one.
    const QString current = co_await currentHandler();
    if (!writeOwnEntry()) {
        qWarning().noquote() << "Could not write the desktop entry for" << m_scheme << "links.";
        co_return;
    }
    if (current == ownEntryId)
        co_return;
    if (!current.isEmpty()) {
        const bool ours = current.startsWith(QStringLiteral("app.vorlin."));
        const QString file = entryFile(current);
        if (!ours || (!file.isEmpty() && entryProgramExists(file))) {
            qInfo().noquote() << m_scheme << "links stay with" << current;
            co_return;
        }
    }
    if (co_await makeDefault())
        qInfo().noquote() << "This program now opens" << m_scheme << "links:" << m_executable;
    else
        qWarning().noquote() << "Could not make this program the handler of" << m_scheme << "links.";
}

void registerSchemeHandler(const QString& scheme) {
    if (qEnvironmentVariable("VORLIN_NO_SCHEME_REGISTRATION") == QLatin1String("1"))
        return;
    SchemeRegistration registration(scheme, QCoreApplication::applicationFilePath(),
                                    SchemeRegistration::Folders::fromEnvironment(),
                                    QStandardPaths::findExecutable(QStringLiteral("xdg-mime")));
    kit::async::runDetached(runOwned(std::move(registration)), QStringLiteral("Registering the link scheme"));
}

} // namespace vorlin::host
