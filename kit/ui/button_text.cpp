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

} // namespace kit::ui
