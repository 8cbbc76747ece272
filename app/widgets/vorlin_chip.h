#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QStaticText>
#include <QString>

#include <functional>

class QVariantAnimation;

namespace vorlin {

// A pill-shaped filter chip reading "label · count"; a tap runs onTap. Selected chips are drawn in the
// accent; a change of selection fades the fill over 200 ms. Given less than its width, the text is cut
// in the middle and the whole text is the tooltip. In a dialog, Enter on it presses the main button and
// Space taps it.
class VorlinChip : public QAbstractButton {
    Q_OBJECT

public:
    VorlinChip(const QString& label, int count, bool selected, std::function<void()> onTap = {},
               QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setCount(int count);
    int count() const { return m_count; }
    // Off: the chip reads its label alone.
    void setShowsCount(bool shows);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setOnTap(std::function<void()> onTap);

    // The shown text: the label, " · " and the count (or the label alone).
    QString displayText() const;
    QColor fillColor() const;
    QColor textColor() const;
    QColor outlineColor() const;
    bool isAnimating() const;

    QSize sizeHint() const override;
    // Room for the ends of the text around an ellipsis.
    QSize minimumSizeHint() const override;

    static constexpr int animationMs = 200;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void groupWithSiblings();
    // The width of the shown text, measured once per text.
    qreal naturalWidth() const;
    void textChanged();
    void updateCutTip();

    QString m_label;
    int m_count;
    bool m_showsCount = true;
    bool m_selected;
    bool m_fromSelected;
    bool m_keyboardFocus = false;
    std::function<void()> m_onTap;
    QVariantAnimation* m_animation;
    QFont m_font;
    mutable qreal m_naturalWidth = -1;
    // Where the laid-out text's top lies below the line box's (line height 1.0).
    qreal m_textTop;
    // The shown text laid out once for the room it was fitted to.
    QStaticText m_text;
    qreal m_textRoom = -1;
};

} // namespace vorlin
