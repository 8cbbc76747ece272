/*
 * Gives a row of removable chips keyboard behaviour. The constructor filters the field's key
 * presses. lay rebuilds the chips and chains their remove buttons into the Tab order after
 * m_before. removeButtons finds those buttons anew on each call, by object name, inside the chips'
 * layout. A plain Backspace in an empty field calls the supplied removeLast callback. When a
 * remove button had the focus before a rebuild, lay gives it back by index.
 */
#include "widgets/chip_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>

namespace vorlin {

// Parented to the chips widget, so it is deleted with it. With a null `before`, the field itself
// is the Tab stop that the remove buttons follow.
ChipKeys::ChipKeys(QLineEdit* field, QWidget* before, QWidget* chips, QString removeName,
                   std::function<void()> removeLast)
    : QObject(chips)
    , m_field(field)
    , m_before(before ? before : field)
    , m_chips(chips)
    , m_removeName(std::move(removeName))
    , m_removeLast(std::move(removeLast)) {
    field->installEventFilter(this);
}

QList<QAbstractButton*> ChipKeys::removeButtons() const {
    QList<QAbstractButton*> out;
    QLayout* flow = m_chips->layout();
    // A chip with no child named m_removeName adds nothing, so the list can be shorter than the
    // layout. A chips widget without a layout gives an empty list.
    for (int i = 0; flow && i < flow->count(); ++i)
        if (QWidget* chip = flow->itemAt(i)->widget())
            if (auto* remove = chip->findChild<QAbstractButton*>(m_removeName))
                out << remove;
    return out;
}

void ChipKeys::lay(int count, const std::function<QWidget*(int)>& make) {
    // This is -1 when the focus is not on a shown remove button, since a null cast result is never
    // in the list.
    const qsizetype removed =
        removeButtons().indexOf(qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
    // The field holds the focus while the chips go, so that it falls nowhere else.
    if (removed >= 0 && m_field)
        m_field->setFocus(Qt::OtherFocusReason);
    QLayout* flow = m_chips->layout();
    // takeAt(0) until it returns null empties the layout. deleteLater leaves each widget alive
    // until the event loop, so a handler still on the stack can use it.
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < count; ++i)
        flow->addWidget(make(i));
    const QList<QAbstractButton*> removes = removeButtons();
    // Each remove button follows the one before it, and the first follows m_before. If m_before is
    // gone, the first link is skipped.
    QWidget* previous = m_before;
    for (QAbstractButton* remove : removes) {
        if (previous)
            QWidget::setTabOrder(previous, remove);
        previous = remove;
    }
    if (removed < 0)
        return;
    if (removes.isEmpty()) {
        if (m_field)
            m_field->setFocus(Qt::TabFocusReason);
    } else {
        // The focus goes to the button now at the removed one's index, which is the next chip, or
        // the new last chip. With 3 buttons and index 2 removed, 2 remain and min(2, 1) = 1.
        removes.at(std::min<qsizetype>(removed, removes.size() - 1))->setFocus(Qt::TabFocusReason);
    }
}

bool ChipKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only a plain, non-repeating Backspace counts, so holding the key removes one chip. It
        // also needs a shown remove button and a callback. The event is consumed, so the field
        // never sees it.
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat() &&
            m_field->text().isEmpty() && !removeButtons().isEmpty() && m_removeLast) {
            m_removeLast();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorlin
