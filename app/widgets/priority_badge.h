#pragma once

#include "core/vorlin_colors.h"

#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace vorlin {

// An action item's priority: an icon and a word. "high" and "medium" have their own; any other word, or
// none, shows as "Low".
class PriorityBadge : public QWidget {
    Q_OBJECT

public:
    explicit PriorityBadge(const std::optional<QString>& priority, QWidget* parent = nullptr);

    void setPriority(const std::optional<QString>& priority);
    std::optional<QString> priority() const { return m_priority; }

    // What the badge shows for a priority.
    static QString labelFor(const std::optional<QString>& priority);
    static QString iconFor(const std::optional<QString>& priority);
    static QColor iconColorFor(const std::optional<QString>& priority, const VorlinColors& palette);

    QString label() const { return labelFor(m_priority); }
    QString iconName() const { return iconFor(m_priority); }
    QColor iconColor() const;

    static void paint(QPainter& painter, const QPointF& topLeft, const std::optional<QString>& priority,
                      const VorlinColors& palette);
    static QSize sizeFor(const std::optional<QString>& priority);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_priority;
};

} // namespace vorlin
