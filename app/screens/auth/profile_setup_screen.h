/*
 * Declares the profile-setup wizard screen. m_step, from 0 to stepCount - 1, picks the visible
 * page, the header texts and the main button's label, and m_roles collects the target roles.
 * nextStep and prevStep change the step, while saveProfile writes all fields in one go with
 * m_saving set.
 */
#pragma once

#include <state/consumer.h>
#include <state/state.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVariantAnimation;

namespace vorlin {

class AuthField;
class ChipKeys;
class StyledText;

// "/profile-setup": three steps (personal information, target roles, summary) saved as the user's
// profile row in one write; "Skip" leaves at any step.
class ProfileSetupScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit ProfileSetupScreen(QWidget* parent = nullptr);

    // Must equal the number of pages the constructor adds and the length of the title and subtitle
    // arrays.
    static constexpr int stepCount = 3;
    int currentStep() const { return m_step; }
    bool isSaving() const { return m_saving; }
    const QStringList& targetRoles() const { return m_roles; }

protected:
    void rebuild() override;
    void showEvent(QShowEvent* event) override;

private:
    class Pages;
    // The focus on the shown step's first input.
    void focusStep();

    QWidget* buildPersonalInfo();
    QWidget* buildTargetRoles();
    QWidget* buildSummary();

    void nextStep();
    void prevStep();
    void skip();
    void addRole();
    void removeRole(const QString& role);
    QCoro::Task<void> saveProfile();
    void showStep(bool animate);
    void showRoles();
    void setSaving(bool saving);
    QString stepTitle() const;
    QString stepSubtitle() const;

    int m_step = 0;
    // True while saveProfile runs. It blocks a second save.
    bool m_saving = false;
    // Set on the first rebuild, so the name is prefilled only once.
    bool m_nameTaken = false;
    // Target roles in the order added, trimmed and without exact duplicates.
    QStringList m_roles;

    Pages* m_pages = nullptr;
    QWidget* m_backArrow = nullptr;
    StyledText* m_title = nullptr;
    StyledText* m_count = nullptr;
    StyledText* m_subtitle = nullptr;
    // Holds a StepProgress, which showStep casts back to set its value.
    QWidget* m_progress = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_mainButton = nullptr;

    AuthField* m_name = nullptr;
    AuthField* m_phone = nullptr;
    AuthField* m_location = nullptr;
    AuthField* m_roleInput = nullptr;
    AuthField* m_linkedIn = nullptr;
    QWidget* m_roleChips = nullptr;
    ChipKeys* m_roleKeys = nullptr;
    QWidget* m_rolesEmpty = nullptr;
    QPlainTextEdit* m_summary = nullptr;
    StyledText* m_summaryCounter = nullptr;
};

} // namespace vorlin
