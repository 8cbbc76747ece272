#pragma once

#include "core/vorlin_colors.h"

#include <QAbstractButton>
#include <QFont>
#include <QPushButton>
#include <QString>

namespace vorlin {

// A flat text button in the accent with a leading icon (the look of the theme's text buttons).
class IconTextButton : public QAbstractButton {
    Q_OBJECT

public:
    // `font` is the label's; `compact` makes it 36 high instead of 44.
    IconTextButton(const QString& icon, int iconSize, const QString& text, const QFont& font, bool compact,
                   QWidget* parent = nullptr);

    QString iconName() const { return m_icon; }
    void setIconName(const QString& icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    int m_iconSize;
    QFont m_font;
    bool m_compact;
};

// A round icon button, 44 by 44, with the icon in a token colour (ink2 by default).
class IconButton : public QAbstractButton {
    Q_OBJECT

public:
    IconButton(const QString& icon, int iconSize, QWidget* parent = nullptr);

    QString iconName() const { return m_icon; }
    void setIconName(const QString& icon);
    void setColorToken(VorlinColors::Token token);
    QColor iconColor() const;

    QSize sizeHint() const override { return QSize(44, 44); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    int m_iconSize;
    VorlinColors::Token m_token = VorlinColors::ink2Token;
};

// A page's back arrow, named `objectName`: Alt+Left presses it while it is shown.
IconButton* backArrow(const QString& objectName, QWidget* parent);

// A push button whose icon is drawn in a token colour of the active palette, kept in step with theme
// changes.
class TokenIconButton : public QPushButton {
    Q_OBJECT

public:
    TokenIconButton(const QString& icon, VorlinColors::Token token, const QString& text,
                    QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();

    QString m_icon;
    VorlinColors::Token m_token;
};

// Puts a floating button at the bottom right of its parent, 16 from both edges, above its siblings.
void placeFloatingButton(QWidget* button);

} // namespace vorlin
