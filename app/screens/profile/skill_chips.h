#pragma once

// The chips and pills of the skills tab.

#include "core/vorlin_colors.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace vorlin {

class StyledText;

// A small pill with a text: read-only, or with a close button ("chipRemove") that runs `onRemove`.
class TextChip : public QWidget {
public:
    TextChip(const QString& text, std::function<void()> onRemove = {}, QWidget* parent = nullptr);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// A small rounded label: the text in a token colour on the same colour at 12 %, with a border at 40 %
// when `bordered`.
class ColorPill : public QWidget {
public:
    ColorPill(const QString& text, VorlinColors::Token token, bool bordered, QWidget* parent = nullptr);
    QString text() const;
    VorlinColors::Token token() const { return m_token; }
    // The text in another token than the pill's.
    void setTextToken(VorlinColors::Token token);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VorlinColors::Token m_token;
    bool m_bordered;
    StyledText* m_text;
};

} // namespace vorlin
