/*
 * Edits a company's free-form notes, with a header showing a caption or the last save time and a
 * Save button shown only while the text is dirty. Typing, cursor or selection changes, and
 * entering the field by mouse or Tab mark it dirty and touched; once touched, setCompany no longer
 * rewrites the field. save() writes the current text through the company repository, makes it the
 * stored text and keeps the field dirty only if it changed during the write. unsavedText reports
 * text differing from the stored notes, and the constructor takes such text back to restore it.
 */
#include "screens/companies/tabs/notes_tab.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "providers/repository_providers.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/horizontal_divider.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace vorlin {

NotesTab::NotesTab(Company company, std::optional<QString> unsaved, QWidget* parent)
    : ConsumerWidget(parent)
    , m_company(std::move(company))
    , m_stored(m_company.notes.value_or(QString())) {
    setObjectName(QStringLiteral("notesTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setMinimumHeight(52);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 8);
    m_header = new StyledText(QStringLiteral("Free-form notes"), TextRole::BodySmall, header);
    m_header->setObjectName(QStringLiteral("notesHeader"));
    m_header->setColorToken(VorlinColors::ink3Token);
    row->addWidget(m_header, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save"), header);
    setVariant(m_save, variant::tonal);
    m_save->setObjectName(QStringLiteral("notesSaveButton"));
    m_save->hide();
    connect(m_save, &QPushButton::clicked, this, [this] {
        kit::async::runDetached(
            [self = QPointer<NotesTab>(this)]() -> QCoro::Task<void> {
                if (self)
                    co_await self->save();
            },
            QStringLiteral("Saving the notes"));
    });
    row->addWidget(m_save, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(new HorizontalDivider(this));

    auto* area = new QWidget(this);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(16, 16, 16, 16);
    m_edit = new QPlainTextEdit(area);
    m_edit->setObjectName(QStringLiteral("notesField"));
    m_edit->setPlaceholderText(QStringLiteral("Notes about this company, culture, contacts\u2026"));
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setStyleSheet(QStringLiteral("QPlainTextEdit, QPlainTextEdit:focus { border: none; background: "
                                         "transparent; padding: 0px; }"));
    setTextRole(m_edit, TextRole::BodyMedium);
    // Restored unsaved text wins over the company's notes.
    m_edit->setPlainText(unsaved.value_or(m_company.notes.value_or(QString())));
    areaLayout->addWidget(m_edit);
    column->addWidget(area, 1);

    // Cursor and selection moves also count, so just clicking into the text shows Save.
    auto changed = [this] { markDirty(); };
    connect(m_edit, &QPlainTextEdit::textChanged, this, changed);
    connect(m_edit, &QPlainTextEdit::cursorPositionChanged, this, changed);
    connect(m_edit, &QPlainTextEdit::selectionChanged, this, changed);
    m_edit->installEventFilter(this);
    // Restored text starts dirty and touched, so a refetch cannot replace it and Save is visible
    // at once.
    if (unsaved) {
        m_dirty = true;
        m_touched = true;
        m_edit->moveCursor(QTextCursor::End);
        present();
    }
}

void NotesTab::setCompany(const Company& company) {
    // The record shown while the page fetches again is the one given before, from before the save.
    if (company == m_company)
        return;
    m_company = company;
    m_stored = company.notes.value_or(QString());
    // Once the field was used (or saved from), the fetched record never replaces its text or cursor.
    if (m_touched)
        return;
    const QString notes = company.notes.value_or(QString());
    // Skipping equal text avoids resetting the cursor for no change.
    if (m_edit->toPlainText() == notes)
        return;
    // Raised so the textChanged this call fires does not mark the field dirty.
    m_applying = true;
    m_edit->setPlainText(notes);
    m_applying = false;
}

std::optional<QString> NotesTab::unsavedText() const {
    const QString text = m_edit->toPlainText();
    // Compared with m_stored, which save() updates before any refetch, so a just-saved text is not
    // reported as unsaved.
    if (text != m_stored)
        return text;
    return std::nullopt;
}

bool NotesTab::eventFilter(QObject* watched, QEvent* event) {
    // Entering the field by a click or Tab places its cursor: a change like any other.
    if (watched == m_edit && event->type() == QEvent::FocusIn) {
        // Only user-driven entry counts; focus set by code or by window activation does not mark
        // the field dirty.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
            reason == Qt::BacktabFocusReason)
            markDirty();
    }
    return ConsumerWidget::eventFilter(watched, event);
}

void NotesTab::markDirty() {
    // Suppressed while setCompany writes the field, and a no-op when already dirty, so present()
    // runs once per dirty period.
    if (m_applying || m_dirty)
        return;
    m_dirty = true;
    m_touched = true;
    present();
}

void NotesTab::present() {
    // After the first save in this widget the header reads like "Saved 2:30 PM" in the US locale.
    m_header->setText(m_savedAt ? QStringLiteral("Saved ") +
                                      dates::usLocale().toString(*m_savedAt, QStringLiteral("h:mm AP"))
                                : QStringLiteral("Free-form notes"));
    m_save->setVisible(m_dirty);
    kit::ui::setButtonBusy(m_save, m_saving);
}

QCoro::Task<bool> NotesTab::save() {
    // A second save while one runs returns false without writing.
    if (m_saving)
        co_return false;
    kit::async::Mounted<NotesTab> mounted(this);
    m_saving = true;
    present();
    // Captured before the write so the text typed during it can be told apart afterwards.
    const QString sent = m_edit->toPlainText();
    const QString id = m_company.id;
    QJsonObject values{{QStringLiteral("notes"), sent}};
    const std::shared_ptr<CompanyRepository> repository = read(companyRepositoryProvider);
    // On a failed write the error is shown with this prefix and the button stops spinning.
    const kit::ui::WriteFailure failure{.prefix = QStringLiteral("Error saving: "), .onFailure = [this] {
                                            m_saving = false;
                                            present();
                                        }};
    const bool stored = co_await kit::ui::runWrite(
        this, [&]() -> QCoro::Task<void> { co_await repository->updateCompany(id, values); }, failure);
    if (!stored)
        co_return false;
    // The write stored, so the result is true even when the widget is gone and its state is left
    // alone.
    if (!mounted)
        co_return true;
    m_stored = sent;
    // Text typed while the save ran is not stored yet, so it stays unsaved.
    m_dirty = m_edit->toPlainText() != sent;
    // Local wall-clock time, shown by present() in the header.
    m_savedAt = QTime::currentTime();
    m_saving = false;
    present();
    co_return true;
}

} // namespace vorlin
