#pragma once

#include "models/company.h"

#include <state/consumer.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace vorlin {

class StyledText;

// The last tab of a company's page: a full-page editor of the company's notes with a "Save" button
// while there is an unsaved change.
class NotesTab : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    // `unsaved` is text typed in an earlier Notes tab of the same page and not stored: the field starts
    // with it, dirty.
    explicit NotesTab(Company company, std::optional<QString> unsaved = {}, QWidget* parent = nullptr);

    // Until the field is first used, it follows the notes of the company given.
    void setCompany(const Company& company);
    // The field's text while it differs from the notes last stored.
    std::optional<QString> unsavedText() const;
    // Stores the field's text, as "Save" does; true once stored. A failure shows its error and keeps
    // the text for another try.
    QCoro::Task<bool> save();

    bool isDirty() const { return m_dirty; }
    bool isSaving() const { return m_saving; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void markDirty();
    void present();

    Company m_company;
    // The notes as last stored (fetched, or saved from here).
    QString m_stored;
    bool m_dirty = false;
    bool m_saving = false;
    bool m_applying = false;
    bool m_touched = false;
    std::optional<QTime> m_savedAt;

    StyledText* m_header;
    QPushButton* m_save;
    QPlainTextEdit* m_edit;
};

} // namespace vorlin
