#pragma once

// The pieces of the profile's own look that its tabs and entry dialogs share: the texts and checks of
// dates, years and GPAs, the entry tab's page, an entry's card, icon, texts and edit and delete
// buttons, the error view of a failed load, a dialog's date box and capped text field, the delete
// confirmation, the entry dialog, and the chips and pills of the skills.

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "providers/repository_providers.h"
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

// "Mar 2021"; the empty text without a date.
QString monthYear(const std::optional<QDate>& date);
// A date box's text: "Mar 2021", or "Select date" without a date.
QString dateButtonText(const std::optional<QDate>& date);
// A job's date line: "<start> – <end>", the end being "Present" for a current job; either part alone
// when the other is empty.
QString formatDateRange(const std::optional<QDate>& start, const std::optional<QDate>& end, bool current);
// The trimmed text, or none when it is empty.
std::optional<QString> trimmedOrNone(const QString& text);
// A year field's rule: empty, or a whole number from 1900 to 2100 (spaces around it ignored; a text of
// spaces only fails).
bool isValidYear(const QString& text);
// A GPA field's rule: empty, or a floating-point number (spaces around it ignored; a text of spaces only
// fails).
bool isValidGpa(const QString& text);

// The edit and delete buttons of an entry ("entryEdit", "entryDelete").
class ItemActions : public QWidget {
public:
    ItemActions(std::function<void()> onEdit, std::function<void()> onDelete, QWidget* parent = nullptr);
};

// A failed load: an error icon, the title, the message and "Retry" ("profileErrorRetry"), outlined or
// filled.
class ProfileErrorView : public QWidget {
public:
    ProfileErrorView(std::function<void()> onRetry, QWidget* parent = nullptr,
                     const QString& title = QStringLiteral("Something went wrong"), bool filledRetry = false);
    void setMessage(const QString& message);
    QString message() const;

private:
    StyledText* m_message;
};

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

// The page of an entry tab: a ring while loading, the error view, or the list frame: the empty block
// (a faint icon, a title, a subtitle and "Add Now") or the rows, and always the floating "Add". Named
// after `name`: "<name>Tab", "<name>Loading", "<name>Error", "<name>Empty", "<name>List",
// "<name>Add", "<name>AddNow".
class ProfileEntryTab : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    struct EmptyContent {
        QString icon;
        QString title;
        QString subtitle;
    };

    ProfileEntryTab(const QString& name, const EmptyContent& empty, QWidget* parent = nullptr);

    QPushButton* addButton() const { return m_fab; }

protected:
    void showLoading();
    void showError(const QString& error);
    // Replaces the rows; none shows the empty block. The scroll position stays.
    void showRows(QList<RowList::Row> rows);
    template <typename T, typename MakeRow>
    void showList(const kit::state::AsyncValue<QList<T>>& state, MakeRow makeRow) {
        if (state.hasError() && !state.hasValue()) {
            showError(state.errorText());
        } else if (!state.hasValue()) {
            showLoading();
        } else {
            QList<RowList::Row> rows;
            rows.reserve(state.value().size());
            for (const T& entry : state.value())
                rows << recordRow(entry, makeRow);
            showRows(std::move(rows));
        }
    }
    // Shows a page of the tab's own in place of the list (the floating controls hide); the tab owns it.
    void showPage(QWidget* page);
    // A control floating over the list's top-right corner, shown with the rows only when `visible`.
    void setCornerControl(QWidget* control);
    void setCornerVisible(bool visible);
    // Room left above the first row (for the corner control).
    void setTopRoom(int room);
    QScrollArea* listArea() const { return m_scroll; }

    virtual void addPressed() = 0;
    virtual void retry() = 0;

    // Writes through the profile repository, then invalidates `provider`; a failure passes to the caller.
    template <class T, class R>
    std::function<QCoro::Task<void>(T)> saveAction(R (ProfileRepository::*upsert)(T),
                                                   const kit::state::FutureProvider<QList<T>>& provider) {
        QPointer<kit::state::ProviderContainer> c(container());
        const kit::state::FutureProvider<QList<T>>* p = &provider;
        return [c, upsert, p](T entry) { return writeEntry<T, R>(c, upsert, p, std::move(entry)); };
    }
    // Confirms with `message`, deletes the entry of `id`, then invalidates `provider`; a failure shows
    // "Failed to delete: " and the error, and the row stays.
    void deleteEntry(const QString& message, QCoro::Task<void> (ProfileRepository::*remove)(QString),
                     const QString& id, const kit::state::detail::ProviderBase& provider);

    void resizeEvent(QResizeEvent* event) override;

private:
    template <class T, class R>
    static QCoro::Task<void> writeEntry(QPointer<kit::state::ProviderContainer> c,
                                        R (ProfileRepository::*upsert)(T),
                                        const kit::state::FutureProvider<QList<T>>* provider, T entry) {
        if (!c)
            throw std::runtime_error("The screen is closed");
        const std::shared_ptr<ProfileRepository> repository = c->read(profileRepositoryProvider);
        co_await (repository.get()->*upsert)(std::move(entry));
        if (c)
            c->invalidate(*provider);
    }
    void placeFloating();

    QStackedWidget* m_body;
    QWidget* m_loading;
    ProfileErrorView* m_error;
    QWidget* m_listPage;
    QWidget* m_empty;
    RowList* m_scroll;
    QPushButton* m_fab;
    QPointer<QWidget> m_corner;
    bool m_cornerVisible = false;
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

// A small pill with a text: read-only, or with a close button ("chipRemove") that runs `onRemove`.
class TextChip : public QWidget {
public:
    TextChip(const QString& text, std::function<void()> onRemove = {}, QWidget* parent = nullptr);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// A small rounded label: the text in a token colour on the same colour at 12 %, with a border at 40 %
// when `bordered`.
class ColorPill : public QWidget {
public:
    ColorPill(const QString& text, VorlinColors::Token token, bool bordered, QWidget* parent = nullptr);
    QString text() const;
    VorlinColors::Token token() const { return m_token; }
    // The text in another token than the pill's.
    void setTextToken(VorlinColors::Token token);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VorlinColors::Token m_token;
    bool m_bordered;
    StyledText* m_text;
};

// A StyledText in `role`, named, wrapping when `wrap`.
StyledText* entryText(const QString& text, TextRole role, const QString& objectName, QWidget* parent);

} // namespace vorlin
