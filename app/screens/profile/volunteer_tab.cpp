/*
 * Shows volunteer entries as cards and edits them through a dialog. The tab gives EntryListTab one
 * configuration: the provider to watch, the repository methods that write and delete entries, the
 * delete question, the empty-state content and a factory for VolunteerDialog. Only the card layout
 * is written here. The dialog requires an organization and a role, takes a date span with a
 * "Currently Volunteering" switch and a capped description, and on save builds a VolunteerWork and
 * hands it to the save callback through runSave.
 */
#include "screens/profile/volunteer_tab.h"

#include "providers/profile_providers.h"
#include "repositories/repository_support.h"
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

    // Built with an entry to edit, or nullopt for a new one. The title and the dialog's edit flag
    // follow that choice.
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
        m_dates =
            new DateSpanFields(this, form(), QStringLiteral("vol"), QStringLiteral("Currently Volunteering"),
                               [] { return QDate::currentDate(); });
        m_description = new CappedTextEdit(600, 3, 5, f);
        m_description->setObjectName(QStringLiteral("volDescriptionField"));
        form()->addWidget(m_description->boxed(QStringLiteral("Description"), f));
        finishForm();
        // An existing entry's values are filled in after finishForm. A new entry opens with the
        // fields empty.
        if (m_entry) {
            m_organization.edit->setText(m_entry->organization);
            m_role.edit->setText(m_entry->role);
            m_description->setPlainText(m_entry->description.value_or(QString()));
            m_dates->setSpan(m_entry->startDate, m_entry->endDate, m_entry->isCurrent);
        }
    }

private:
    QCoro::Task<void> save() override {
        const bool organizationOk = !m_organization.text().trimmed().isEmpty();
        const bool roleOk = !m_role.text().trimmed().isEmpty();
        m_organization.setError(organizationOk ? QString() : QStringLiteral("Organization is required"));
        m_role.setError(roleOk ? QString() : QStringLiteral("Role is required"));
        // Both fields are checked before returning, so each shows its own error on the same
        // attempt instead of one per try.
        if (!organizationOk || !roleOk)
            co_return;
        VolunteerWork entry;
        // An existing entry keeps its id. A new one uses the id made in the constructor.
        entry.id = m_entry ? m_entry->id : m_newId;
        entry.organization = m_organization.text().trimmed();
        entry.role = m_role.text().trimmed();
        entry.startDate = m_dates->start();
        entry.endDate = m_dates->end();
        entry.isCurrent = m_dates->isCurrent();
        entry.description = trimmedOrNone(m_description->toPlainText());
        Save onSave = m_onSave;
        // The callback and the entry are copied into the lambda, so it holds its own values while
        // runSave awaits it.
        std::function<QCoro::Task<void>()> write = [onSave, entry] { return onSave(entry); };
        co_await runSave(std::move(write));
    }

    std::optional<VolunteerWork> m_entry;
    Save m_onSave;
    // A new entry keeps one id however often its save is tried, so a retry stores one row.
    QString m_newId;
    FormTextField m_organization;
    FormTextField m_role;
    DateSpanFields* m_dates;
    CappedTextEdit* m_description;
};

// The icon, title and prompt shown when there are no entries, handed to the base class.
const ProfileEntryTab::EmptyContent emptyContent = {
    QStringLiteral("volunteer_activism"), QStringLiteral("No volunteer work added"),
    QStringLiteral("Showcase your community involvement and volunteer experience.")};

} // namespace

// dialogOf builds the factory the base class uses to open VolunteerDialog. The provider is passed
// by address together with the repository methods for this entry type.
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
    // The icon is aligned to the top, so it stays beside the role when the description wraps to
    // more lines.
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
    // An empty description is left out. A long one wraps and stops at three lines.
    if (entry.description && !entry.description->isEmpty()) {
        auto* description =
            entryText(*entry.description, TextRole::BodySmall, QStringLiteral("volDescription"), card);
        description->setColorToken(VorlinColors::mutedToken);
        description->setWrap(true);
        description->setMaxLines(3);
        column->addWidget(description);
    }
    outer->addLayout(column, 1);
    // The entry's action buttons come from the base class's actionsFor and are aligned to the top
    // like the icon.
    outer->addWidget(actionsFor(entry, card), 0, Qt::AlignTop);
    return card;
}

} // namespace vorlin
