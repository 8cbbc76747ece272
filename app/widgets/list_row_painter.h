#pragma once

#include "core/vorlin_colors.h"
#include "widgets/status_badge.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;

namespace vorlin {

// The standard row of a painted list: a coloured dot, the title and (when not empty) the subtitle on one
// baseline, an optional status pill and a right-hand text in the monospaced face.
class ListRowPainter {
public:
    struct Content {
        QColor dotColor;
        // In place of dotColor: a token read from the palette when painting.
        std::optional<VorlinColors::Token> dotToken;
        QString title;
        QString subtitle;
        std::optional<StatusPillSpec> pill;
        QString trailingText;
    };

    // Where the parts of a row go inside `rect`.
    struct Geometry {
        QRectF dot;
        QRectF title;
        QRectF subtitle; // empty when there is no subtitle
        QRectF pill;     // empty when there is no pill
        QRectF trailing;
    };

    // The natural widths of the texts a painted list has shown, kept from one paint to the next so
    // that a repaint does not measure them again. Bounded: it starts afresh past a few thousand texts.
    class TextWidths {
    public:
        qreal title(const QFont& font, const QString& text) { return advance(m_title, font, text); }
        qreal subtitle(const QFont& font, const QString& text) { return advance(m_subtitle, font, text); }
        qreal trailing(const QFont& font, const QString& text) { return advance(m_trailing, font, text); }

    private:
        static qreal advance(QHash<QString, qreal>& known, const QFont& font, const QString& text);

        QHash<QString, qreal> m_title;
        QHash<QString, qreal> m_subtitle;
        QHash<QString, qreal> m_trailing;
    };

    // Paints the row in `rect`; a list may keep the widths of the texts it met in `widths`.
    static void paint(QPainter& painter, const QRect& rect, const Content& content,
                      const VorlinColors& palette, bool hovered = false, bool pressed = false,
                      TextWidths* widths = nullptr);
    static Geometry layout(const QRect& rect, const Content& content);
    // The shown title and subtitle at a width (cut with an ellipsis when they do not fit).
    static QString shownTitle(const QRect& rect, const Content& content);
    static QString shownSubtitle(const QRect& rect, const Content& content);

    static QFont titleFont();
    static QFont subtitleFont();
    static QFont trailingFont();

    static constexpr int height = 44;
};

} // namespace vorlin
