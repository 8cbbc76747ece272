#pragma once

#include <QFont>
#include <QString>

namespace vorlin::fonts {

inline QString sans() {
    return QStringLiteral("Geist");
}
inline QString mono() {
    return QStringLiteral("GeistMono");
}
inline QString serif() {
    return QStringLiteral("Newsreader");
}

// Registers the embedded font files and the stand-ins for macOS family names; runs once. A family whose
// files are missing falls back to the platform's default.
void load();

// True when an embedded file of `family` was registered.
bool isEmbedded(const QString& family);

// A font of `family` at `pixelSize` logical pixels with the given weight (100-900) and letter spacing in
// logical pixels.
QFont font(const QString& family, int pixelSize, int weight = 400, qreal letterSpacing = 0,
           bool italic = false);

} // namespace vorlin::fonts
