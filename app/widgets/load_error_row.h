#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

namespace vorlin {

class StyledText;

// A list inside a form that failed to load: "Error: " and the error in the danger colour, wrapped, and a
// "Retry" text button. Named `name`, its text `name`Text and its button `name`Retry.
class LoadErrorRow : public QWidget {
    Q_OBJECT

public:
    LoadErrorRow(const QString& name, std::function<void()> onRetry, QWidget* parent = nullptr);

    void setError(const QString& error);
    QString text() const;

private:
    StyledText* m_text;
    QPushButton* m_retry;
};

} // namespace vorlin
