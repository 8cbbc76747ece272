#pragma once

// A profile entry's dialog and its fields: the date boxes, the capped text field, the delete
// confirmation.

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "providers/repository_providers.h"
#include "screens/profile/entry_rules.h"
#include "widgets/form_dialog.h"
#include "widgets/row_list.h"

#include <state/consumer.h>
#include <ui/dialog.h>

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vorlin {

class FormScrollArea;
class StyledText;

// A dialog's date box: a small label over a calendar icon and the value. Without a tap action it looks
// faded and ignores taps.
class DatePickerButton : public QAbstractButton {
    Q_OBJECT

public:
    DatePickerButton(const QString& label, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const { return m_value; }
    // None disables the box.
    void setOnTap(std::function<void()> onTap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QString m_value;
    std::function<void()> m_onTap;
};

// Asks "Confirm Delete" with `message`; only "Delete" runs `onConfirm`, whose failure passes to the
// caller.
QCoro::Task<void> confirmDelete(QWidget* anchor, QString message,
                                std::function<QCoro::Task<void>()> onConfirm);

// A multi-line field that takes at most `cap` characters and shows "<n>/<cap>" below itself. A longer
// stored text is kept as given until edited.
class CappedTextEdit : public QPlainTextEdit {
public:
    CappedTextEdit(int cap, int minLines, int maxLines, QWidget* parent = nullptr);
    QWidget* counter() const;
    QString counterText() const;
    // The field with its caption above and its counter below.
    QWidget* boxed(const QString& label, QWidget* parent);

private:
    void enforceCap();

    int m_cap;
    QString m_accepted;
    StyledText* m_counter;
};

// The form dialog of a profile entry: its form scrolls when taller than the window, its main button reads
// "Add" when adding and "Save" when editing, and nothing closes it while saving; a failed save shows
// "Failed to save: " and the error. Named after `name`: "<name>Dialog", "<name>Title", "<name>Scroll",
// "<name>Cancel", "<name>Save".
class EntryDialog : public FormDialog {
public:
    EntryDialog(kit::ui::DialogHandle<bool> handle, const QString& name, const QString& title, bool editing);

protected:
    QVBoxLayout* form() const { return m_form; }
    QWidget* formWidget() const { return m_formWidget; }
    // Ends the form's rows.
    void finishForm();
    // Scrolls the form to a field and its message, and focuses it.
    void revealField(QWidget* field);

private:
    FormScrollArea* m_scroll;
    QWidget* m_formWidget;
    QVBoxLayout* m_form;
};

// An entry dialog's start and end date boxes over a "current" tick: ticked, the end box reads "Present"
// and takes no date. A box's picker starts at its date, else at `suggestedStart()` for the start and
// today for the end, and offers 1950 to today. Named "<name>StartDate", "<name>EndDate" and
// "<name>CurrentSwitch".
class DateSpanFields : public QObject {
public:
    DateSpanFields(QWidget* dialog, QVBoxLayout* form, const QString& name, const QString& currentLabel,
                   std::function<QDate()> suggestedStart);

    // Shows a stored span.
    void setSpan(std::optional<QDate> start, std::optional<QDate> end, bool current);
    std::optional<QDate> start() const { return m_start; }
    // None while current.
    std::optional<QDate> end() const { return m_isCurrent ? std::nullopt : m_end; }
    bool isCurrent() const { return m_isCurrent; }

private:
    void present();
    void pick(bool start);

    QWidget* m_dialog;
    std::function<QDate()> m_suggestedStart;
    DatePickerButton* m_startButton;
    DatePickerButton* m_endButton;
    QCheckBox* m_current;
    std::optional<QDate> m_start;
    std::optional<QDate> m_end;
    bool m_isCurrent = false;
};

// Opens the date picker on its year list over `dialog`; a picked day goes to `onPicked` while the dialog
// is still there. Not awaited.
void pickDialogDate(QWidget* dialog, QDate initial, QDate first, QDate last,
                    std::function<void(QDate)> onPicked);

// Opens a dialog over `anchor` made by `build`; not awaited.
void openEntryDialog(QWidget* anchor, std::function<QWidget*(kit::ui::DialogHandle<bool>)> build,
                     const QString& what);

} // namespace vorlin
