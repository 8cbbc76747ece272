#pragma once

#include "models/company.h"

#include <state/container.h>
#include <ui/dialog.h>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vorlin {

class DateFieldRow;
class LoadErrorRow;

// Adds an action item with an optional company. On success it runs onSaved first, then closes.
class AddStandaloneActionDialog : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentWidth = 400;

    AddStandaloneActionDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                              std::function<void()> onSaved);

private:
    QCoro::Task<void> loadCompanies();
    QCoro::Task<void> pickDueDate();
    QCoro::Task<void> save();
    void showDueDate();
    void setSaving(bool saving);

    QPointer<kit::state::ProviderContainer> m_container;
    kit::ui::DialogHandle<bool> m_handle;
    std::function<void()> m_onSaved;
    // Made once, so that saving again after a failure cannot store a second item.
    QString m_id;
    QLineEdit* m_title;
    QPlainTextEdit* m_description;
    QProgressBar* m_companiesLoading;
    QWidget* m_companyBox;
    LoadErrorRow* m_companiesError;
    QComboBox* m_company;
    DateFieldRow* m_dueRow;
    QComboBox* m_priority;
    QPushButton* m_add;
    std::optional<QDate> m_dueDate;
    QList<Company> m_companies;
    bool m_loadingCompanies = true;
    bool m_saving = false;
};

} // namespace vorlin
