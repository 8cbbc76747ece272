#pragma once

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "widgets/painting.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace vorlin {

// Plain text in one of the theme's text styles, painted with the colour read from the active palette at
// paint time (so it follows a theme switch). One line cut with an ellipsis, or wrapped, optionally to at
// most a number of lines with an ellipsis on the last.
class StyledText : public QWidget {
    Q_OBJECT

public:
    explicit StyledText(const QString& text = {}, TextRole role = TextRole::BodyMedium,
                        QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }

    // The theme's style; the overrides below apply on top of it.
    void setRole(TextRole role);
    void setSize(int pixelSize);
    void setWeight(int weight);
    void setLetterSpacing(qreal spacing);
    void setLineHeight(qreal factor);
    void setItalic(bool italic);
    void setFamily(const QString& family);

    // The colour: a token of the active palette (the style's own by default) or a fixed colour.
    void setColorToken(VorlinColors::Token token);
    void setFixedColor(const QColor& color);
    QColor currentColor() const;

    // Off (the default): one line, cut with an ellipsis.
    void setWrap(bool wrap);
    // On: one line is cut in the middle, and while it is cut the whole text is the tooltip.
    void setCutsInMiddle(bool middle);
    // With wrapping: at most this many lines, the last cut with an ellipsis; 0 for no limit.
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    void setHorizontalAlignment(Qt::Alignment alignment);

    // True when the text did not fit in the last layout (cut with an ellipsis).
    bool isTruncated() const;
    // The lines as shown at the current width.
    int shownLineCount() const;

    // When on, a press and release inside the text emits clicked().
    void setClickable(bool clickable);

    QFont textFont() const;
    qreal lineHeightPixels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Layout {
        QStringList lines;
        bool truncated = false;
    };
    // What was measured for the current text in `font`; emptied when the font differs.
    struct Measures {
        QFont font;
        std::optional<qreal> advance; // of the whole text on one line
        std::optional<QSize> sizeHint;
        std::optional<qreal> layoutWidth;
        Layout layout;
        std::vector<std::pair<int, int>> heights; // width, height
    };
    Measures& measuresFor(const QFont& font) const;
    qreal advanceOf(Measures& measures) const;
    const Layout& layoutFor(Measures& measures, qreal width) const;
    Layout computeLayout(Measures& measures, qreal width) const;
    void changed();
    void updateCutTip();

    mutable std::optional<Measures> m_measures;

    QString m_text;
    TextRole m_role;
    std::optional<int> m_size;
    std::optional<int> m_weight;
    std::optional<qreal> m_letterSpacing;
    std::optional<qreal> m_lineHeight;
    std::optional<bool> m_italic;
    QString m_family;
    std::optional<VorlinColors::Token> m_token;
    QColor m_fixedColor;
    bool m_wrap = false;
    bool m_cutsInMiddle = false;
    bool m_clickable = false;
    int m_maxLines = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace vorlin
