#include "screens/profile/volunteer_tab.h"

#include "repositories/repository_support.h"
#include "screens/profile/profile_providers.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vorlin {

using kit::state::AsyncValue;

namespace {

class VolunteerDialog : public EntryDialog {
public:
    using Save = EntryListTab<VolunteerWork>::Save;

    VolunteerDialog(kit::ui::DialogHandle<bool> handle, std::optional<VolunteerWork> entry, Save onSave)
        : EntryDialog(std::move(handle), QStringLiteral("volunteer"),
                      entry ? QStringLiteral("Edit Volunteer Work") : QStringLiteral("Add Volunteer Work"),
                      entry.has_value())
        , m_entry(std::move(entry))
        , m_onSave(std::move(onSave))
        , m_newId(repository::newRowId()) {
        QWidget* f = formWidget();
        m_organization = formTextField(QStringLiteral("volOrganizationField"),
                                       QStringLiteral("Organization *"), {}, {}, f);
        form()->addWidget(m_organization.box);
        m_role =
            formTextField(QStringLiteral("volRoleField"), QStringLiteral("Role / Position *"), {}, {}, f);
        form()->addWidget(m_role.box);
        auto* dates = new QHBoxLayout;
        dates->setSpacing(12);
        m_startButton = new DatePickerButton(QStringLiteral("Start Date"), f);
        m_startButton->setObjectName(QStringLiteral("volStartDate"));
        m_endButton = new DatePickerButton(QStringLiteral("End Date"), f);
        m_endButton->setObjectName(QStringLiteral("volEndDate"));
        dates->addWidget(m_startButton, 1);
        dates->addWidget(m_endButton, 1);
        form()->addLayout(dates);
        m_current = new QCheckBox(QStringLiteral("Currently Volunteering"), f);
        m_current->setObjectName(QStringLiteral("volCurrentSwitch"));
        connect(m_current, &QCheckBox::toggled, this, [this](bool on) {
            m_isCurrent = on;
            if (on)
                m_end.reset();
            presentDates();
        });
        form()->addWidget(m_current);
        m_description = new CappedTextEdit(600, 3, 5, f);
        m_description->setObjectName(QStringLiteral("volDescriptionField"));
        form()->addWidget(m_description->boxed(QStringLiteral("Description"), f));
        finishForm();
        if (m_entry) {
            m_organization.edit->setText(m_entry->organization);
            m_role.edit->setText(m_entry->role);
            m_description->setPlainText(m_entry->description.value_or(QString()));
            m_start = m_entry->startDate;
            m_end = m_entry->endDate;
            m_isCurrent = m_entry->isCurrent;
            QSignalBlocker blocker(m_current);
            m_current->setChecked(m_isCurrent);
        }
        m_startButton->setOnTap([this] { pickDate(true); });
        presentDates();
    }

private:
    void presentDates() {
        m_startButton->setValue(dateButtonText(m_start));
        if (m_isCurrent) {
            m_endButton->setValue(QStringLiteral("Present"));
            m_endButton->setOnTap({});
        } else {
            m_endButton->setValue(dateButtonText(m_end));
            m_endButton->setOnTap([this] { pickDate(false); });
        }
    }

    void pickDate(bool start) {
        const QDate today = QDate::currentDate();
        const QDate initial = (start ? m_start : m_end).value_or(today);
        pickDialogDate(this, initial, QDate(1950, 1, 1), today, [this, start](QDate day) {
            (start ? m_start : m_end) = day;
            presentDates();
        });
    }

    QCoro::Task<void> save() override {
        const bool organizationOk = !m_organization.text().trimmed().isEmpty();
        const bool roleOk = !m_role.text().trimmed().isEmpty();
        m_organization.setError(organizationOk ? QString() : QStringLiteral("Organization is required"));
        m_role.setError(roleOk ? QString() : QStringLiteral("Role is required"));
        if (!organizationOk || !roleOk)
            co_return;
        VolunteerWork entry;
        entry.id = m_entry ? m_entry->id : m_newId;
        entry.organization = m_organization.text().trimmed();
        entry.role = m_role.text().trimmed();
        entry.startDate = m_start;
        entry.endDate = m_isCurrent ? std::nullopt : m_end;
        entry.isCurrent = m_isCurrent;
        entry.description = trimmedOrNone(m_description->toPlainText());
        Save onSave = m_onSave;
        std::function<QCoro::Task<void>()> write = [onSave, entry] { return onSave(entry); };
        co_await runSave(std::move(write));
    }

    std::optional<VolunteerWork> m_entry;
    Save m_onSave;
    // A new entry keeps one id however often its save is tried, so a retry stores one row.
    QString m_newId;
    FormTextField m_organization;
    FormTextField m_role;
    DatePickerButton* m_startButton;
    DatePickerButton* m_endButton;
    QCheckBox* m_current;
    CappedTextEdit* m_description;
    std::optional<QDate> m_start;
    std::optional<QDate> m_end;
    bool m_isCurrent = false;
};

const ProfileEntryTab::EmptyContent emptyContent = {
    QStringLiteral("volunteer_activism"), QStringLiteral("No volunteer work added"),
    QStringLiteral("Showcase your community involvement and volunteer experience.")};

} // namespace

VolunteerTab::VolunteerTab(QWidget* parent)
    : EntryListTab({.name = QStringLiteral("volunteer"),
                    .empty = emptyContent,
                    .provider = &volunteerProvider,
                    .upsert = &ProfileRepository::upsertVolunteerWork,
                    .remove = &ProfileRepository::deleteVolunteerWork,
                    .deleteQuestion = QStringLiteral("Delete this volunteer entry?"),
                    .makeDialog = dialogOf<VolunteerDialog>(),
                    .dialogWork = QStringLiteral("Volunteer dialog")},
                   parent) {}

QWidget* VolunteerTab::makeTile(const VolunteerWork& entry) {
    auto* card = new EntryCard(QStringLiteral("volunteerTile"));
    auto* outer = static_cast<QHBoxLayout*>(card->layout());
    outer->addWidget(new EntryIcon(QStringLiteral("volunteer_activism"), VorlinColors::accentTintToken,
                                   VorlinColors::accentLightToken, card),
                     0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* role = entryText(entry.role, TextRole::TitleSmall, QStringLiteral("volRole"), card);
    role->setWeight(QFont::DemiBold);
    column->addWidget(role);
    column->addWidget(
        entryText(entry.organization, TextRole::BodyMedium, QStringLiteral("volOrganization"), card));
    if (entry.description && !entry.description->isEmpty()) {
        auto* description =
            entryText(*entry.description, TextRole::BodySmall, QStringLiteral("volDescription"), card);
        description->setColorToken(VorlinColors::mutedToken);
        description->setWrap(true);
        description->setMaxLines(3);
        column->addWidget(description);
    }
    outer->addLayout(column, 1);
    outer->addWidget(actionsFor(entry, card), 0, Qt::AlignTop);
    return card;
}

} // namespace vorlin
