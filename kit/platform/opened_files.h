#pragma once

#include <QByteArray>
#include <QString>

namespace kit::platform {

// Files the program downloads to hand to the desktop's default application. They live in a folder of
// the user's alone (0700) under the cache location, each in a folder of its own so that it keeps the
// name it was given, and are removed at the next start.
class OpenedFiles {
public:
    // The folder that holds them all.
    static QString folder();

    // `name` as a single file name: no folder separators, control characters or "."/".." names, at
    // most 255 bytes (the extension kept), never empty.
    static QString safeFileName(const QString& name);

    // Writes `bytes` into a new private folder as a 0600 file named by safeFileName(name); returns its
    // absolute path. Throws PlatformException when it cannot be written whole (nothing is left then).
    static QString save(const QString& name, const QByteArray& bytes);

    // Whether `path` is a regular file that save() wrote (no link, nothing outside the folder).
    static bool holds(const QString& path);

    // Removes every file and folder left by save(). Failures are logged.
    static void removeAll();
};

} // namespace kit::platform
