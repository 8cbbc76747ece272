#pragma once

#include <QFont>
#include <QString>

namespace vorlin::fonts {

// The embedded families. Each name, once asked for, has its files registered (see `loadFamily`).
QString sans();
QString mono();
QString serif();

// Registers the sans-serif files, which every screen uses, and the stand-ins for macOS family names;
// runs once. The other embedded families are registered on first use. A family whose files are missing
// falls back to the platform's default.
void load();

// Registers the embedded files of `family` ("Geist", "GeistMono", "Newsreader", "Noto Sans") unless
// done before; another name does nothing.
void loadFamily(const QString& family);

// True when an embedded file of `family` was registered (asking registers them).
bool isEmbedded(const QString& family);

// A font of `family` at `pixelSize` logical pixels with the given weight (100-900) and letter spacing in
// logical pixels.
QFont font(const QString& family, int pixelSize, int weight = 400, qreal letterSpacing = 0,
           bool italic = false);

} // namespace vorlin::fonts
