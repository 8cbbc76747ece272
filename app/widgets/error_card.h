#pragma once

#include <QString>
#include <QWidget>

namespace vorlin {

class StyledText;

// A card in the theme's error-container colour holding a failure's text, wrapped, as plain text.
class ErrorCard : public QWidget {
    Q_OBJECT

public:
    explicit ErrorCard(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

    static constexpr int radius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StyledText* m_text;
};

} // namespace vorlin
