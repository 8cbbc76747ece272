#pragma once

#include "models/company.h"
#include "widgets/form_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace kit::ui {
class CenteredLoading;
}

namespace vorlin {

class StyledText;

// "Add Application": role title, job posting URL, source and status, stored for one company. Given a
// company, it is that company's form (the role title focused; an empty title does nothing). Without
// one it first loads the user's companies and asks for one in "Company *", and tells what is missing.
class AddApplicationDialog : public FormDialog {
public:
    AddApplicationDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                         QString companyId, std::function<void()> onSaved);
    AddApplicationDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                         std::function<void()> onSaved);

    static constexpr int contentWidth = 400;

private:
    void buildFields(QVBoxLayout* fields);
    QCoro::Task<void> loadCompanies();
    QCoro::Task<void> save() override;
    void setSaving(bool saving) override;

    kit::state::ProviderContainer* m_container;
    const bool m_picksCompany;
    std::optional<QString> m_companyId;
    QWidget* m_form = nullptr;
    QWidget* m_loading = nullptr;
    StyledText* m_message = nullptr;
    QComboBox* m_company = nullptr;
    QLineEdit* m_role = nullptr;
    QLineEdit* m_url = nullptr;
    QComboBox* m_source = nullptr;
    QComboBox* m_status = nullptr;
    QPointer<QWidget> m_openingFocus;
    bool m_focusMoved = false;
    // Made once, so that a save tried again after a lost answer stores one row.
    const QString m_rowId;
};

} // namespace vorlin
