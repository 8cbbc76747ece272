#pragma once

#include <QString>
#include <QStringList>

namespace vorlin::host {

// Makes the running program the desktop's handler of its own URL scheme, as desktop programs that bring
// their own link scheme do at start: a user-level desktop entry of its own (hidden from menus) whose Exec
// is this executable, made the scheme's default only when no handler is set or the one set is a Vorlin
// entry whose program is gone. Nothing is written when the installed entry already names this
// executable; another program's handler stays. The XDG files are read and written directly, with no
// program started.
class SchemeRegistration {
public:
    // The XDG base folders, as the environment gives them (defaults of the XDG specifications).
    struct Folders {
        QString dataHome;
        QStringList dataDirs;
        QString configHome;
        QStringList configDirs;
        QStringList desktops; // $XDG_CURRENT_DESKTOP, lower-cased
        static Folders fromEnvironment();
    };

    static inline const QString installedEntryId = QStringLiteral("app.vorlin.Vorlin.desktop");
    static inline const QString ownEntryId = QStringLiteral("app.vorlin.VorlinLinks.desktop");

    SchemeRegistration(QString scheme, QString executable, Folders folders);

    void run() const;

    // The desktop entry's text for `executable`.
    static QString entryText(const QString& scheme, const QString& executable);
    // The program of an Exec line (its first word, unquoted), or empty.
    static QString execProgram(const QString& execValue);
    // The scheme's default handler's desktop id as the XDG MIME rules find it, or empty.
    QString currentHandlerFromFiles() const;

private:
    // A default handler's desktop id and the mimeapps.list that names it (empty when none does).
    struct Handler {
        QString id;
        QString list;
    };
    Handler handlerFromFiles() const;
    QString mimeType() const { return QStringLiteral("x-scheme-handler/") + m_scheme; }
    // The desktop entry file of `id` in the data folders, or empty.
    QString entryFile(const QString& id) const;
    // The program named by that entry exists.
    bool entryProgramExists(const QString& file) const;
    bool installedEntryNamesThisProgram() const;
    bool writeOwnEntry() const;
    // Makes the own entry the default in the mimeapps.list at `path`, keeping its other lines.
    bool writeDefault(const QString& path) const;

    QString m_scheme;
    QString m_executable;
    Folders m_folders;
};

// Registers the running program for `scheme`, unless VORLIN_NO_SCHEME_REGISTRATION=1.
void registerSchemeHandler(const QString& scheme);

} // namespace vorlin::host
