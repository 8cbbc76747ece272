#pragma once

#include "models/company.h"
#include "repositories/action_repository.h"
#include "widgets/form_dialog.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

namespace vorlin {

class DateFieldRow;
class DialogErrorText;

// "Add Action": an action item of one company (its Actions tab gives the company), or with a company
// picked from the user's list or none (/actions). Each entry keeps its own fields' order, due-date
// range and row.
class AddActionDialog : public FormDialog {
public:
    static constexpr int contentWidth = 400;

    AddActionDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                    std::optional<QString> companyId, std::function<void()> onSaved);

private:
    bool picksCompany() const { return !m_companyId.has_value(); }
    QCoro::Task<void> loadCompanies();
    QCoro::Task<void> pickDueDate();
    void showDueDate();
    NewActionItem newAction() const;
    QCoro::Task<void> save() override;
    void setSaving(bool saving) override;

    const std::optional<QString> m_companyId;
    // Made once, so that a save tried again after a lost answer stores one row.
    const QString m_rowId;
    QLineEdit* m_title;
    QPlainTextEdit* m_description;
    QComboBox* m_priority;
    DateFieldRow* m_dueRow;
    std::optional<QDate> m_dueDate;
    // The picker of /actions.
    QProgressBar* m_companiesLoading = nullptr;
    QWidget* m_companyBox = nullptr;
    DialogErrorText* m_companiesError = nullptr;
    QComboBox* m_company = nullptr;
    QList<Company> m_companies;
};

} // namespace vorlin
