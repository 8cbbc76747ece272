#pragma once

#include "core/app_theme.h"

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

namespace vorlin {

class StyledText;

// The error line inside a dialog: the prefix and the error in the danger colour, wrapped, as plain
// text, hidden until an error is set. With `onRetry` (a list the form needs failed to load) a "Retry"
// text button stands beside it. Named `name`, its text "<name>Text" and its button "<name>Retry".
class DialogErrorText : public QWidget {
    Q_OBJECT

public:
    struct Setup {
        QString name = {};
        QString prefix = {};
        TextRole role = TextRole::BodySmall;
    };

    DialogErrorText(const Setup& setup, std::function<void()> onRetry, QWidget* parent = nullptr);

    // Shows the prefix and `error`; an empty error hides the line.
    void setError(const QString& error);
    QString text() const;

private:
    QString m_prefix;
    StyledText* m_text;
};

} // namespace vorlin
