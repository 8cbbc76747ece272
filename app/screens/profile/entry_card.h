#pragma once

// An entry's card in a profile tab: the card, its icon, its texts and its edit and delete buttons.

#include "core/app_theme.h"
#include "core/vorlin_colors.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace vorlin {

class StyledText;

// The edit and delete buttons of an entry ("entryEdit", "entryDelete").
class ItemActions : public QWidget {
public:
    ItemActions(std::function<void()> onEdit, std::function<void()> onDelete, QWidget* parent = nullptr);
};

// A flat outlined card with rounded corners and a horizontal layout inside.
class EntryCard : public QWidget {
public:
    explicit EntryCard(const QString& objectName, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A rounded square in `fill` with an icon in `ink`.
class EntryIcon : public QWidget {
public:
    EntryIcon(const QString& icon, VorlinColors::Token fill, VorlinColors::Token ink,
              QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    VorlinColors::Token m_fill;
    VorlinColors::Token m_ink;
};

// A StyledText in `role`, named, wrapping when `wrap`.
StyledText* entryText(const QString& text, TextRole role, const QString& objectName, QWidget* parent);

} // namespace vorlin
