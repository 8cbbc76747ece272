#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace vorlin {

// The keys of chips typed into a field: each chip's remove button is a Tab stop after the field's row,
// in the order shown; Backspace in the empty field removes the last chip; a chip removed from the
// keyboard leaves the focus on the next chip's remove button, or on the field when none is left.
class ChipKeys : public QObject {
public:
    // `before` is the Tab stop the remove buttons follow (the field or its add button); `chips` holds
    // the chips in its layout, each with a remove button named `removeName`.
    ChipKeys(QLineEdit* field, QWidget* before, QWidget* chips, QString removeName,
             std::function<void()> removeLast);

    // Lays out `count` chips anew, each made by `make`, in place of those shown.
    void lay(int count, const std::function<QWidget*(int)>& make);

    // The shown chips' remove buttons, in the order laid out.
    QList<QAbstractButton*> removeButtons() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> m_field;
    QPointer<QWidget> m_before;
    QWidget* m_chips;
    QString m_removeName;
    std::function<void()> m_removeLast;
};

} // namespace vorlin
