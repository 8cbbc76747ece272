/*
 * Builds and runs the contact form. The constructor lays out the fields and starts load(), which
 * fetches the user's companies and, when editing, the contact's stored company links;
 * showCompanies() then draws one chip per company, with the chosen ones selected. Tapping a chip
 * goes through toggleCompany(), which flips that id in m_selected and updates the chip. save()
 * collects the field values as JSON and gives runSave() a write that creates or updates the
 * contact row, then calls changeLink() for each company to link or unlink. m_stored, m_linked and
 * m_unsure live on across saves, so a retry writes only what is still needed.
 */
#include "screens/contacts/contact_dialog.h"

#include "core/labels.h"
#include "providers/repository_providers.h"
#include "repositories/company_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/repository_support.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/dialog_error_text.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <async/async.h>
#include <ui/flow_layout.h>
#include <ui/progress_ring.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlin {

namespace {

QJsonValue textOrNull(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

// Only the edit setup sets mainLabel; the add setup leaves it at FormDialog::Setup's default.
FormDialog::Setup setupFor(bool editing) {
    if (editing)
        return {.name = QStringLiteral("editContact"),
                .title = QStringLiteral("Edit Contact"),
                .mainLabel = QStringLiteral("Save")};
    return {.name = QStringLiteral("addContact"), .title = QStringLiteral("Add Contact")};
}

} // namespace

// A new contact gets its id from newRowId() here, once, so every save from this dialog writes the
// same row; m_stored tells whether that row exists yet.
ContactDialog::ContactDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                             std::optional<Contact> contact, std::function<void()> onSaved)
    : FormDialog(container, std::move(handle), std::move(onSaved), setupFor(contact.has_value()))
    , m_container(container)
    , m_editing(contact.has_value())
    , m_contactId(contact ? contact->id : repository::newRowId())
    , m_stored(contact.has_value()) {
    setFixedWidth(contentWidth);
    auto* scroll = new FormScrollArea(this);
    auto* form = new QWidget;
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(14);

    // Each text field is built the same way: a named line edit, filled from the optional value
    // (empty when absent) and wrapped in its label. The lambda captures by reference, so it is
    // only used inside this constructor.
    auto line = [&](const QString& name, const QString& label, const std::optional<QString>& value) {
        QLineEdit* edit = formLineEdit(name, form);
        edit->setText(value.value_or(QString()));
        fields->addWidget(labelledField(label, edit, form));
        return edit;
    };
    m_name = line(QStringLiteral("contactNameField"), QStringLiteral("Name *"),
                  contact ? std::optional<QString>(contact->name) : std::nullopt);
    m_email = line(QStringLiteral("contactEmailField"), QStringLiteral("Email"),
                   contact ? contact->email : std::nullopt);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_phone = line(QStringLiteral("contactPhoneField"), QStringLiteral("Phone"),
                   contact ? contact->phone : std::nullopt);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_linkedin = line(QStringLiteral("contactLinkedinField"), QStringLiteral("LinkedIn URL"),
                      contact ? contact->linkedinUrl : std::nullopt);
    // A new contact, or one without a role, starts on "other".
    m_role = formMenu(QStringLiteral("contactRoleField"), contactRoleLabels(), form);
    // A stored role outside the five stays as it is until another is chosen.
    selectMenuValue(m_role, contact && contact->role ? *contact->role : QStringLiteral("other"));
    fields->addWidget(labelledField(QStringLiteral("Role"), m_role, form));
    m_jobTitle = line(QStringLiteral("contactJobTitleField"), QStringLiteral("Job Title"),
                      contact ? contact->jobTitle : std::nullopt);
    m_jobTitle->setPlaceholderText(QStringLiteral("e.g. Senior Engineer, VP of Product"));

    auto* companies = new QWidget(form);
    auto* companiesColumn = new QVBoxLayout(companies);
    companiesColumn->setContentsMargins(0, 0, 0, 0);
    companiesColumn->setSpacing(6);
    companiesColumn->addWidget(fieldCaption(QStringLiteral("Companies"), companies));
    m_loading = new QProgressBar(companies);
    m_loading->setObjectName(QStringLiteral("contactCompaniesLoading"));
    // A range of 0 to 0 makes the bar show a busy animation instead of a percentage.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setFixedHeight(4);
    companiesColumn->addWidget(m_loading);
    m_noCompanies = new StyledText(QStringLiteral("No companies yet."), TextRole::BodySmall, companies);
    m_noCompanies->setObjectName(QStringLiteral("contactNoCompanies"));
    m_noCompanies->setColorToken(VorlinColors::mutedToken);
    m_noCompanies->hide();
    companiesColumn->addWidget(m_noCompanies);
    m_loadError = new DialogErrorText(
        {.name = QStringLiteral("contactCompaniesError"), .prefix = QStringLiteral("Error: ")},
        [this] { kit::async::runDetached(load(), objectName() + QStringLiteral(": companies")); }, companies);
    m_loadError->hide();
    companiesColumn->addWidget(m_loadError);
    m_chips = new QWidget(companies);
    m_chips->setObjectName(QStringLiteral("contactCompanyChips"));
    m_chipFlow = new kit::ui::FlowLayout(m_chips, 8, 4);
    m_chipFlow->setContentsMargins(0, 0, 0, 0);
    m_chips->hide();
    companiesColumn->addWidget(m_chips);
    fields->addWidget(companies);

    m_notes = formTextArea(QStringLiteral("contactNotesField"), 2, form);
    m_notes->setPlainText(contact ? contact->notes.value_or(QString()) : QString());
    fields->addWidget(labelledField(QStringLiteral("Notes"), m_notes, form));
    scroll->setForm(form);
    setFields(scroll);
    setFocusProxy(m_name);

    // The companies arrive while the dialog is already shown; until then only the busy bar is
    // visible in that section.
    kit::async::runDetached(load(), objectName() + QStringLiteral(": companies"));
}

void ContactDialog::open(QWidget* anchor, kit::state::ProviderContainer* container,
                         std::optional<Contact> contact,
                         std::function<void(kit::state::ProviderContainer&)> afterSave) {
    openFormDialog(
        anchor, container, contentWidth,
        [contact](kit::state::ProviderContainer* owner, kit::ui::DialogHandle<bool> handle,
                  std::function<void()> onSaved) -> QWidget* {
            return new ContactDialog(owner, std::move(handle), contact, std::move(onSaved));
        },
        std::move(afterSave),
        contact ? QStringLiteral("Contact: edit dialog") : QStringLiteral("Contacts: add dialog"));
}

QCoro::Task<void> ContactDialog::load() {
    // mounted tells whether the dialog still exists after the awaits below; it is checked before
    // any member is touched again.
    kit::async::Mounted<QWidget> mounted(this);
    // Without a container, or while another load is running, nothing happens, so a retry tapped
    // during loading is ignored.
    if (!m_container || m_loadingCompanies)
        co_return;
    m_loadingCompanies = true;
    m_loadError->hide();
    m_loading->show();
    QList<Company> companies;
    QStringList linked;
    std::optional<QString> failure;
    // Both requests are under way before either answer is awaited.
    QCoro::Task<QList<Company>> fetchCompanies =
        m_container->read(companyRepositoryProvider)->fetchCompanies();
    std::optional<QCoro::Task<QList<QJsonObject>>> fetchLinks;
    // A new contact has no stored links, so only the companies request is made.
    if (m_editing)
        fetchLinks.emplace(
            m_container->read(contactRepositoryProvider)->fetchContactCompanyLinks(m_contactId));
    try {
        companies = co_await std::move(fetchCompanies);
    } catch (...) {
        // Only the first failure's text is kept; a later links failure does not replace it.
        failure = errorText(std::current_exception());
    }
    if (fetchLinks) {
        try {
            for (const QJsonObject& link : co_await std::move(*fetchLinks)) {
                const QString id = link.value(QStringLiteral("company_id")).toString();
                // Link rows without a company_id, or repeating one, are skipped, so each id
                // appears once in linked.
                if (!id.isEmpty() && !linked.contains(id))
                    linked << id;
            }
        } catch (...) {
            if (!failure)
                failure = errorText(std::current_exception());
        }
    }
    // The dialog may have closed during the awaits; its widgets are not touched then.
    if (!mounted)
        co_return;
    m_loadingCompanies = false;
    m_loading->hide();
    if (failure) {
        // Not knowing the links, a save changes none of them.
        m_loadError->setError(*failure);
        m_loadError->show();
        co_return;
    }
    m_companies = companies;
    m_linked = linked;
    // Stored links are appended to m_selected without repeating an id, so their chips start
    // selected.
    for (const QString& id : linked)
        if (!m_selected.contains(id))
            m_selected << id;
    showCompanies();
}

// With no companies only the "No companies yet." note shows; otherwise one chip per company in
// fetched order, tagged with its id so toggleCompany can find it.
void ContactDialog::showCompanies() {
    if (m_companies.isEmpty()) {
        m_noCompanies->show();
        return;
    }
    for (const Company& company : std::as_const(m_companies)) {
        const QString id = company.id;
        auto* chip = new VorlinChip(company.name, 0, m_selected.contains(id), {}, m_chips);
        chip->setShowsCount(false);
        chip->setObjectName(QStringLiteral("contactCompanyChip"));
        chip->setProperty("companyId", id);
        chip->setOnTap([this, id] { toggleCompany(id); });
        m_chipFlow->addWidget(chip);
    }
    m_chips->show();
}

void ContactDialog::toggleCompany(const QString& id) {
    // removeOne returns false when the id was not chosen, so it is appended instead; every chip
    // with that id then mirrors whether it is chosen.
    if (!m_selected.removeOne(id))
        m_selected << id;
    for (auto* chip : m_chips->findChildren<VorlinChip*>())
        if (chip->property("companyId").toString() == id)
            chip->setSelected(m_selected.contains(id));
}

QCoro::Task<void> ContactDialog::save() {
    const QString name = m_name->text().trimmed();
    // An empty trimmed name, or a save already running, makes the call do nothing.
    if (name.isEmpty() || isSaving())
        co_return;
    // role always takes the menu's value; the other optional fields go through textOrNull.
    QJsonObject values{
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), textOrNull(m_email->text())},
        {QStringLiteral("phone"), textOrNull(m_phone->text())},
        {QStringLiteral("linkedin_url"), textOrNull(m_linkedin->text())},
        {QStringLiteral("role"), menuValue(m_role)},
        {QStringLiteral("job_title"), textOrNull(m_jobTitle->text())},
        {QStringLiteral("notes"), textOrNull(m_notes->toPlainText())},
    };
    // The write runs under runSave and can outlive the dialog, so it holds a QPointer; id and
    // editing are copied before the first await.
    QPointer<ContactDialog> self(this);
    Write write = [self, values](kit::state::ProviderContainer& container) -> QCoro::Task<void> {
        const QString id = self->m_contactId;
        const bool editing = self->m_editing;
        const std::shared_ptr<ContactRepository> contacts = container.read(contactRepositoryProvider);
        // Once the create succeeds m_stored becomes true, so a retry after a failed link updates
        // the row instead of creating it again.
        if (self->m_stored) {
            co_await contacts->updateContact(id, values);
        } else {
            QJsonObject row = values;
            row.insert(QStringLiteral("id"), id);
            co_await contacts->createContact(row);
            if (self)
                self->m_stored = true;
        }
        // Closed before the contact was written: no link changes.
        if (!self)
            co_return;
        // For example, selected [A, C], linked [A, B] and unsure [C] give toLink [C] and toUnlink
        // [B]: A is already linked, C is unsure, and B is linked but no longer chosen.
        QStringList toLink;
        for (const QString& company : std::as_const(self->m_selected))
            if (!self->m_linked.contains(company) || self->m_unsure.contains(company))
                toLink << company;
        QStringList toUnlink;
        for (const QString& company : self->m_linked + self->m_unsure)
            if (!self->m_selected.contains(company) && !toUnlink.contains(company))
                toUnlink << company;
        // Link changes run one at a time, links before unlinks; the first one that throws ends the
        // write, and its error reaches runSave.
        for (const QString& company : std::as_const(toLink)) {
            // A new contact's links stop when the dialog is closed; an edit's run to their end.
            if (!self && !editing)
                co_return;
            co_await changeLink(self, contacts, id, company, true);
        }
        // Unlinks have no closed check: they run to the end even after the dialog closes.
        for (const QString& company : std::as_const(toUnlink))
            co_await changeLink(self, contacts, id, company, false);
    };
    co_await runSave(std::move(write));
}

QCoro::Task<void> ContactDialog::changeLink(QPointer<ContactDialog> self,
                                            std::shared_ptr<ContactRepository> contacts, QString contactId,
                                            QString company, bool link) {
    // The company is marked unsure before the request, so if no answer comes it stays unsure and
    // the next save writes it again, in either direction.
    if (self && !self->m_unsure.contains(company))
        self->m_unsure << company;
    try {
        if (link)
            co_await contacts->linkContactToCompany(company, contactId);
        else
            co_await contacts->unlinkContactFromCompany(company, contactId);
    } catch (const kit::backend::BackendException& e) {
        // An answer came: the link is as it was.
        if (self && !e.isNetworkError())
            self->m_unsure.removeOne(company);
        // The error is thrown on, which stops the remaining link changes of this save.
        throw;
    }
    if (!self)
        co_return;
    // On success the company is no longer unsure and m_linked is updated to match, so the next
    // save sends nothing for it.
    self->m_unsure.removeOne(company);
    if (!link)
        self->m_linked.removeOne(company);
    else if (!self->m_linked.contains(company))
        self->m_linked << company;
}

void ContactDialog::setSaving(bool saving) {
    // The base class sets up the saving state first; only then does the main button get the small
    // busy ring.
    FormDialog::setSaving(saving);
    if (saving)
        useSmallBusyRing(mainButton());
}

} // namespace vorlin
