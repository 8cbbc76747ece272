#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace vorlin {

// A Material icon from the embedded outlined or filled set (`name` as in "business"), tinted with
// `color`; without a colour it takes the ink of the active palette when painted. An unknown name gives
// a null icon. Rendered pixmaps are cached.
QIcon vorlinIcon(const QString& name, bool filled = false, const QColor& color = QColor());

// True when the embedded set holds `name`.
bool hasVorlinIcon(const QString& name, bool filled = false);

// A file holding the embedded SVG of `name` filled with `color`, for style sheets, which take only image
// files; kept in the user's cache folder ("vorlin/icons"), named by icon, colour and a hash of the icon's
// data, and reused by later runs. Empty when the icon is unknown or the file cannot be written.
QString tintedIconFile(const QString& name, const QColor& color, bool filled = false);

} // namespace vorlin
