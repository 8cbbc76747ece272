#pragma once

#include "core/vorlin_colors.h"

#include <ui/dialog.h>

#include <QAbstractButton>
#include <QDate>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vorlin {

class IconButton;
class LabelTable;
class StyledText;

// An embedded icon in a token colour of the active palette.
class PaintedIcon : public QWidget {
public:
    PaintedIcon(const QString& icon, int size, VorlinColors::Token token, QWidget* parent = nullptr);

    QString iconName() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    VorlinColors::Token m_token;
};

// The muted caption above a form field.
StyledText* fieldCaption(const QString& text, QWidget* parent);

// A caption with its field below it, in one box.
QWidget* labelledField(const QString& label, QWidget* field, QWidget* parent);

QLineEdit* formLineEdit(const QString& objectName, QWidget* parent);

// The message line for a failed check, added hidden at the end of a field's box (labelledField): small, in
// the danger colour.
StyledText* fieldMessage(QWidget* box, const QString& objectName, const QString& text = {});

// A one-line form field with its caption and a message line under it for a failed check.
struct FormTextField {
    QWidget* box = nullptr;
    QLineEdit* edit = nullptr;
    StyledText* error = nullptr;

    QString text() const;
    // Shows `message`, or hides the line when it is empty.
    void setError(const QString& message) const;
    QString shownError() const;
};
// `name` names the line edit ("<name>") and its message line ("<name>Error").
FormTextField formTextField(const QString& name, const QString& label, const QString& hint,
                            const QString& icon, QWidget* parent);

// A plain-text field `lines` lines high in which Tab moves on to the next field.
QPlainTextEdit* formTextArea(const QString& objectName, int lines, QWidget* parent);
// Fixes a multi-line field's height to `lines` lines of its text, with its frame and padding.
void fitTextAreaLines(QPlainTextEdit* edit, int lines);

// A plain-text field that grows with its text from `minLines` to `maxLines` lines and scrolls beyond;
// Tab moves on to the next field.
class GrowingTextArea : public QPlainTextEdit {
public:
    GrowingTextArea(const QString& objectName, int minLines, int maxLines, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    int m_minLines;
    int m_maxLines;
};

// A menu over a table of values: each item shows `labels[i]` and holds `values[i]` as its data.
QComboBox* formMenu(const QString& objectName, const QStringList& values, const QStringList& labels,
                    QWidget* parent);
// A menu over a label table, in the table's order.
QComboBox* formMenu(const QString& objectName, const LabelTable& table, QWidget* parent);
// Selects the item holding `value`; a value the menu lacks is added as an item of its own, so that
// it is shown and kept until another is chosen.
void selectMenuValue(QComboBox* menu, const QString& value);
QString menuValue(const QComboBox* menu);

// A scroll area that asks for the whole height of its content; the dialog's card limits it. While more
// of the form lies below, its lower edge fades out, so that a row cut there reads as scrollable.
class FormScrollArea : public QScrollArea {
public:
    explicit FormScrollArea(QWidget* parent = nullptr);
    // Sets the scrolled form, with room after its last row; it stays unfilled, so the dialog card's
    // colour shows through.
    void setForm(QWidget* form);
    QSize sizeHint() const override;
    // Scrolls the field, with its caption and message, into view and gives it the focus.
    void revealField(QWidget* field);

    static constexpr int endRoom = 12;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFade();

    QWidget* m_fade;
};

// The row of a dialog's buttons, right-aligned: a text-look "Cancel" and a filled main button.
struct DialogButtonRow {
    QHBoxLayout* layout;
    QPushButton* cancel;
    QPushButton* main;
};
DialogButtonRow dialogButtonRow(const QString& mainLabel, const QString& objectNamePrefix, QWidget* parent);

// Gives a busy button (kit::ui::setButtonBusy) the small ring of the form dialogs: 16 by 16, a stroke of 2.
void useSmallBusyRing(QPushButton* button);

// Closes a form dialog with a result, then runs its opener's callback (taken as a copy, since closing
// deletes the dialog that holds it).
void closeThenRun(const kit::ui::DialogHandle<bool>& handle, std::function<void()> onSaved);

// A row that shows a date choice: a leading icon and a text, and, when clearing is on and a date is
// shown, a small clear button at its end. A tap on the row emits clicked().
class DateFieldRow : public QAbstractButton {
    Q_OBJECT

public:
    DateFieldRow(const QString& icon, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString shownText() const;
    // Shows or hides the clear button.
    void setClearVisible(bool visible);
    IconButton* clearButton() const { return m_clear; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void cleared();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PaintedIcon* m_icon;
    StyledText* m_text;
    IconButton* m_clear;
};

} // namespace vorlin
