#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace vorlin::host {

// Makes the running program the desktop's handler of its own URL scheme, as desktop programs that bring
// their own link scheme do at start: a user-level desktop entry of its own (hidden from menus) whose Exec
// is this executable, made the scheme's default only when no handler is set or the one set is a Vorlin
// entry whose program is gone. Nothing is written when the installed entry already names this
// executable; another program's handler stays.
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

    // `xdgMime` is the xdg-mime program, or empty to read and write mimeapps.list directly.
    SchemeRegistration(QString scheme, QString executable, Folders folders, QString xdgMime);

    QCoro::Task<void> run();

    // The desktop entry's text for `executable`.
    static QString entryText(const QString& scheme, const QString& executable);
    // The program of an Exec line (its first word, unquoted), or empty.
    static QString execProgram(const QString& execValue);
    // The scheme's default handler's desktop id as the XDG MIME rules find it, or empty.
    QString currentHandlerFromFiles() const;

private:
    QString mimeType() const { return QStringLiteral("x-scheme-handler/") + m_scheme; }
    // The desktop entry file of `id` in the data folders, or empty.
    QString entryFile(const QString& id) const;
    // The program named by that entry exists.
    bool entryProgramExists(const QString& file) const;
    bool installedEntryNamesThisProgram() const;
    bool writeOwnEntry() const;
    QCoro::Task<QString> currentHandler() const;
    QCoro::Task<bool> makeDefault() const;
    bool writeDefaultToFile() const;

    QString m_scheme;
    QString m_executable;
    Folders m_folders;
    QString m_xdgMime;
};

// Registers the running program for `scheme` in the background, unless VORLIN_NO_SCHEME_REGISTRATION=1.
void registerSchemeHandler(const QString& scheme);

} // namespace vorlin::host
