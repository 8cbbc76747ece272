#pragma once

#include "core/vorlin_colors.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <optional>

namespace vorlin {

// A row of five stars; the star at position k (1 to 5) is filled when k is not above the level. A tap
// on a star emits starTapped(k); the level itself changes only through setLevel.
class StarRow : public QWidget {
    Q_OBJECT

public:
    // The outline colour is fixed, or a token of the active palette when `outlineToken` is given.
    StarRow(int starSize, QColor filledColor, QColor outlineColor,
            std::optional<VorlinColors::Token> outlineToken = std::nullopt, QWidget* parent = nullptr);

    void setLevel(int level);
    int level() const { return m_level; }
    // The star at position k (1 to 5).
    QAbstractButton* star(int k) const;

signals:
    void starTapped(int k);

private:
    class Star;

    int m_size;
    QColor m_filled;
    QColor m_outline;
    std::optional<VorlinColors::Token> m_outlineToken;
    QList<Star*> m_stars;
    int m_level = 0;
};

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

// A filled button in the accent's tint with ink text (the tonal look), following theme changes.
class TonalButton : public QPushButton {
    Q_OBJECT

public:
    explicit TonalButton(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    bool m_restyling = false;
};

// A horizontal line 1 high in the `line` token.
class HorizontalDivider : public QWidget {
public:
    explicit HorizontalDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// True for an http or https address with a host: the only stored links handed to the system.
bool isWebLink(const QString& link);

} // namespace vorlin
