#pragma once

#include "core/vorlin_colors.h"
#include "models/status_counts.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

namespace vorlin {

// The colour of a status word of the system (exact, case included); any other word, or none, is faint.
QColor statusColor(const VorlinColors& palette, const QString& status);
// The token of that colour, for painting that reads the palette later.
VorlinColors::Token statusColorToken(const QString& status);
QColor statusColor(const QWidget* context, const QString& status);

// The soft background of a status pill ("Interviewing": statusAmberTint).
QColor statusSoftColor(const VorlinColors& palette, const QString& status);
QColor statusSoftColor(const QWidget* context, const QString& status);

// The words a status badge shows: a word without "_" as it is; otherwise its pieces between the
// underscores, each with its first character in upper case, joined by single spaces ("in_progress"
// gives "In Progress").
QString statusLabel(const QString& status);

enum class StatusBadgeSize { small, medium };

// A dot in the status colour and the status label, as narrow as its content.
class StatusBadge : public QWidget {
    Q_OBJECT

public:
    explicit StatusBadge(const QString& status, StatusBadgeSize size = StatusBadgeSize::small,
                         QWidget* parent = nullptr);

    void setStatus(const QString& status);
    QString status() const { return m_status; }
    StatusBadgeSize badgeSize() const { return m_size; }
    QString label() const { return statusLabel(m_status); }
    QColor dotColor() const;

    // For painted lists: the badge drawn with its top left corner at `topLeft`.
    static void paint(QPainter& painter, const QPointF& topLeft, const QString& status, StatusBadgeSize size,
                      const VorlinColors& palette);
    static QSize sizeFor(const QString& status, StatusBadgeSize size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_status;
    StatusBadgeSize m_size;
};

// What a status pill shows. Without a dot colour it takes the status colour (muted for "Closed" and
// "expired"); without a background, the status's soft colour. Give a status unless both colours are given.
// A colour may also be given as a token, read from the palette the pill is painted with.
struct StatusPillSpec {
    std::optional<QString> status;
    QString label;
    std::optional<QColor> dotColor;
    std::optional<QColor> background;
    std::optional<VorlinColors::Token> dotToken;
    std::optional<VorlinColors::Token> backgroundToken;

    QColor resolvedDotColor(const VorlinColors& palette) const;
    QColor resolvedBackground(const VorlinColors& palette) const;
};

// A rounded pill with a dot and a label.
class StatusPill : public QWidget {
    Q_OBJECT

public:
    explicit StatusPill(StatusPillSpec content, QWidget* parent = nullptr);
    StatusPill(const std::optional<QString>& status, const QString& label,
               const std::optional<QColor>& dotColor = std::nullopt,
               const std::optional<QColor>& background = std::nullopt, QWidget* parent = nullptr);

    void setContent(StatusPillSpec content);
    const StatusPillSpec& content() const { return m_content; }
    QString label() const { return m_content.label; }
    QColor dotColor() const;
    QColor background() const;

    static void paint(QPainter& painter, const QPointF& topLeft, const StatusPillSpec& content,
                      const VorlinColors& palette);
    static QSize sizeFor(const StatusPillSpec& content);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusPillSpec m_content;
};

} // namespace vorlin
