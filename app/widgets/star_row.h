#pragma once

#include "core/vorlin_colors.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>

namespace vorlin {

// A row of five stars; the star at position k (1 to 5) is filled when k is not above the level. A tap
// on a star emits starTapped(k); the level itself changes only through setLevel. Empty stars are
// outlined in a token of the active palette.
class StarRow : public QWidget {
    Q_OBJECT

public:
    StarRow(int starSize, QColor filledColor, VorlinColors::Token outlineToken = VorlinColors::mutedToken,
            QWidget* parent = nullptr);

    void setLevel(int level);
    int level() const { return m_level; }
    // The star at position k (1 to 5).
    QAbstractButton* star(int k) const;
    VorlinColors::Token outlineToken() const { return m_outlineToken; }

signals:
    void starTapped(int k);

private:
    class Star;
    void keyGroup();

    int m_size;
    QColor m_filled;
    VorlinColors::Token m_outlineToken;
    QList<Star*> m_stars;
    int m_level = 0;
};

} // namespace vorlin
