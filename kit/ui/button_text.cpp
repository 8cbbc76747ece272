/*
 * Escapes text so a button's mnemonic parsing shows it literally, and undoes that escaping to get
 * the text such a button displays.
 */
#include "button_text.h"

#include <QAbstractButton>

namespace kit::ui {

QString buttonText(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

void setButtonText(QAbstractButton* button, const QString& text) {
    if (button)
        button->setText(buttonText(text));
}

QString shownText(const QString& buttonText) {
    QString shown;
    shown.reserve(buttonText.size());
    for (qsizetype i = 0; i < buttonText.size(); ++i) {
        if (buttonText[i] == QLatin1Char('&')) {
            // "&&" yields one '&', a lone '&' is dropped: "a&&b&c" gives "a&bc", and a trailing
            // '&' is dropped too.
            if (i + 1 < buttonText.size() && buttonText[i + 1] == QLatin1Char('&'))
                ++i;
            else
                continue;
        }
        shown += buttonText[i];
    }
    return shown;
}

} // namespace kit::ui
