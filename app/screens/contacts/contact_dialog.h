#pragma once

#include "models/company.h"
#include "models/contact.h"
#include "widgets/form_dialog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

namespace kit::ui {
class FlowLayout;
}

namespace vorlin {

class ContactRepository;
class DialogErrorText;
class StyledText;

// The contact form: "Add Contact" without a contact, "Edit Contact" with one. Besides the fields it links
// the contact to the user's companies chosen as chips. The contact's id is fixed for the dialog's life,
// and the links it knows to be stored are kept, so that saving again after a failure updates the stored
// contact and changes only the links still missing or no longer chosen.
class ContactDialog : public FormDialog {
public:
    ContactDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                  std::optional<Contact> contact, std::function<void()> onSaved);

    static constexpr int contentWidth = 400;

    // Opens the dialog over `anchor`'s window; a save then runs `afterSave`.
    static void open(QWidget* anchor, kit::state::ProviderContainer* container,
                     std::optional<Contact> contact,
                     std::function<void(kit::state::ProviderContainer&)> afterSave);

private:
    QCoro::Task<void> load();
    void showCompanies();
    void toggleCompany(const QString& id);
    QCoro::Task<void> save() override;
    // Links or unlinks one company, holding it as unsure until an answer comes.
    static QCoro::Task<void> changeLink(QPointer<ContactDialog> self,
                                        std::shared_ptr<ContactRepository> contacts, QString contactId,
                                        QString company, bool link);
    void setSaving(bool saving) override;

    QPointer<kit::state::ProviderContainer> m_container;
    const bool m_editing;
    const QString m_contactId;
    // The contact row is stored (always so when editing).
    bool m_stored;
    QList<Company> m_companies;
    // Chosen company ids, in the order of choosing.
    QStringList m_selected;
    // Company ids known to be linked to the contact.
    QStringList m_linked;
    // Company ids whose link or unlink got no answer (a network failure): linked or not, the next save
    // writes them again.
    QStringList m_unsure;
    QLineEdit* m_name;
    QLineEdit* m_email;
    QLineEdit* m_phone;
    QLineEdit* m_linkedin;
    QComboBox* m_role;
    QLineEdit* m_jobTitle;
    QPlainTextEdit* m_notes;
    QProgressBar* m_loading;
    StyledText* m_noCompanies;
    DialogErrorText* m_loadError;
    bool m_loadingCompanies = false;
    QWidget* m_chips;
    kit::ui::FlowLayout* m_chipFlow;
};

} // namespace vorlin
