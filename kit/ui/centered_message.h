#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace kit::ui {

class ProgressRing;

// A text in the middle of the space it is given: plain text, selectable, wrapped.
class CenteredMessage : public QWidget {
    Q_OBJECT
public:
    explicit CenteredMessage(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    // An invalid colour leaves the palette's text colour.
    void setTextColor(const QColor& color);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
};

// A progress ring in the middle of the space it is given.
class CenteredLoading : public QWidget {
    Q_OBJECT
public:
    explicit CenteredLoading(QWidget* parent = nullptr);
    ProgressRing* ring() const { return m_ring; }

private:
    ProgressRing* m_ring;
};

CenteredLoading* centredLoading(QWidget* parent = nullptr);

} // namespace kit::ui
