/*
 * Builds the parts of a profile entry card. EntryCard paints an outlined rounded surface and
 * installs the horizontal layout that each tab's makeTile fills. EntryIcon paints a tinted rounded
 * square with an icon, ItemActions gives the edit and delete icon buttons that end a card, and
 * entryText makes a named StyledText. Colors are read from the widget's theme tokens on every
 * paint.
 */
#include "screens/profile/entry_card.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/icons.h"
#include "widgets/date_picker.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/row_list.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace vorlin {

// Each button is 34 px square around an 18 px icon; an empty callback makes its button do nothing.
ItemActions::ItemActions(std::function<void()> onEdit, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* edit = new IconButton(QStringLiteral("edit"), 18, this);
    edit->setObjectName(QStringLiteral("entryEdit"));
    edit->setToolTip(QStringLiteral("Edit"));
    edit->setColorToken(VorlinColors::mutedToken);
    edit->setFixedSize(34, 34);
    auto* remove = new IconButton(QStringLiteral("delete"), 18, this);
    remove->setObjectName(QStringLiteral("entryDelete"));
    remove->setToolTip(QStringLiteral("Delete"));
    remove->setColorToken(VorlinColors::dangerToken);
    remove->setFixedSize(34, 34);
    // The rows may be rebuilt by what the actions start, so run copies.
    connect(edit, &QAbstractButton::clicked, this, [onEdit] {
        if (onEdit)
            onEdit();
    });
    connect(remove, &QAbstractButton::clicked, this, [onDelete] {
        if (onDelete)
            onDelete();
    });
    row->addWidget(edit);
    row->addWidget(remove);
    // A fixed size policy keeps the pair at its own width, so the card's stretching text column
    // takes the rest.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

EntryCard::EntryCard(const QString& objectName, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    // Tiles fetch this layout through layout() and add their icon, text and buttons to it.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 8, 12);
    row->setSpacing(12);
}

void EntryCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& p = tokens(this);
    QPainterPath path;
    // Insetting by half a pixel puts the 1 px outline on whole pixels, so it is drawn sharp and
    // not clipped at the widget's edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, p.surface());
    painter.setPen(QPen(p.line(), 1));
    painter.drawPath(path);
}

EntryIcon::EntryIcon(const QString& icon, VorlinColors::Token fill, VorlinColors::Token ink, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_fill(fill)
    , m_ink(ink) {
    setFixedSize(40, 40);
}

void EntryIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& p = tokens(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, p.color(m_fill));
    // The icon fills what remains after a 10 px inset on each side: a 20 px square inside the 40
    // px box.
    paintIcon(painter, m_icon, QRectF(rect()).adjusted(10, 10, -10, -10), p.color(m_ink));
}

StyledText* entryText(const QString& text, TextRole role, const QString& objectName, QWidget* parent) {
    auto* label = new StyledText(text, role, parent);
    label->setObjectName(objectName);
    return label;
}

} // namespace vorlin
