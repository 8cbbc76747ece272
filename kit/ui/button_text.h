#pragma once

#include <QString>

class QAbstractButton;

namespace kit::ui {

// `text` as a button must hold it to show it as written: every '&' doubled, so none is taken as the
// marker of a keyboard mnemonic.
QString buttonText(const QString& text);

// Sets `button`'s text to show `text` as written, with no mnemonic shortcut.
void setButtonText(QAbstractButton* button, const QString& text);

// What a button that paints its own text shows for its `text()`: the text as written, each "&&" read as
// one '&' and no mnemonic marker drawn.
QString shownText(const QString& buttonText);

} // namespace kit::ui
