/*
 * Shows the contacts linked to one company and lets the user link or unlink them. The link rows
 * come from an auto-disposed provider entry keyed by company id. rebuild hands that entry to
 * showList, and linkRow turns each row into an avatar, a name, a subtitle and an unlink button.
 * Linking through the dialog, unlinking and reload all end by invalidating the same entry, so the
 * list is fetched again. Each async step notes whether the tab is still alive before it touches
 * the tab after an await.
 */
#include "screens/companies/tabs/contacts_tab.h"

#include "core/app_theme.h"
#include "core/json_row.h"
#include "core/labels.h"
#include "core/vorlin_colors.h"
#include "providers/repository_providers.h"
#include "repositories/contact_repository.h"
#include "screens/companies/tabs/link_contact_dialog.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/icon_text_button.h"
#include "widgets/initial_avatar.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/dialog.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QHBoxLayout>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProviderFamily;
using kit::state::ProviderContainer;
using kit::state::Ref;

namespace {

// Each company id gets its own entry holding that company's link rows, and it is dropped when
// nothing uses it. Invalidating an entry, as linking, unlinking and reload do, has it fetched
// again.
const FutureProviderFamily<QList<QJsonObject>, QString> companyContactsProvider{
    [](Ref& ref, const QString& companyId) -> QCoro::Task<QList<QJsonObject>> {
        const std::shared_ptr<ContactRepository> repository = ref.watch(contactRepositoryProvider);
        co_return co_await repository->fetchCompanyContactLinks(companyId);
    },
    {.autoDispose = true, .name = "companyContacts"}};

// Links the pair and has the company's links fetched again; failures pass to the caller.
QCoro::Task<void> linkContact(QPointer<ProviderContainer> container, QString companyId, QString contactId) {
    // The container is held by a QPointer because the dialog can call this after the container is
    // gone. Throwing hands the failure to the caller.
    if (!container)
        throw std::runtime_error("The application is closing.");
    const std::shared_ptr<ContactRepository> repository = container->read(contactRepositoryProvider);
    co_await repository->linkContactToCompany(companyId, contactId);
    // Checked again after the await, since the container can be destroyed while the link is
    // written. The link then stays stored, but no entry is invalidated.
    if (container)
        container->invalidate(companyContactsProvider(companyId));
}

// The role's label comes first, then the email on its own line. A contact with a role and no email
// gets one line.
QString linkSubtitle(const QJsonObject& contact) {
    const std::optional<QString> role = textOf(contact, QStringLiteral("role"));
    QString subtitle = role ? contactRoleLabels().label(*role) : QString();
    const QString email = contact.value(QStringLiteral("email")).toString();
    if (!email.isEmpty())
        subtitle += QLatin1Char('\n') + email;
    return subtitle;
}

} // namespace

// The tab key "contacts", the icon and texts of the empty state, and the icon and label of the
// floating add button.
ContactsTab::ContactsTab(QString companyId, QWidget* parent)
    : CompanyTabPage(std::move(companyId), QStringLiteral("contacts"),
                     {QStringLiteral("people"), QStringLiteral("No contacts linked"),
                      QStringLiteral("Link contacts from your network to this company.")},
                     QStringLiteral("person_add"), QStringLiteral("Link Contact"), parent) {}

void ContactsTab::rebuild() {
    // showList gets the entry's current state, and linkRow builds one widget per link row.
    showList(watch(companyContactsProvider(companyId())),
             [this](const QJsonObject& link) { return linkRow(link); });
}

QWidget* ContactsTab::linkRow(const QJsonObject& link) {
    // Each link row embeds its contact object under "contacts". A missing name shows as an em
    // dash.
    const QJsonObject contact = link.value(QStringLiteral("contacts")).toObject();
    const QString name = textOf(contact, QStringLiteral("name")).value_or(QStringLiteral("\u2014"));
    // Empty when the embedded contact has no id. The unlink click then does nothing.
    const QString contactId = contact.value(QStringLiteral("id")).toString();

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("contactLinkRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(16);

    auto* avatar = new InitialAvatar(name, 40, 16, row);
    avatar->setObjectName(QStringLiteral("contactAvatar"));
    line->addWidget(avatar, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto* title = new StyledText(name, TextRole::BodyLarge, row);
    title->setObjectName(QStringLiteral("contactName"));
    title->setColorToken(VorlinColors::inkToken);
    texts->addWidget(title);
    auto* subtitle = new StyledText(linkSubtitle(contact), TextRole::BodySmall, row);
    subtitle->setObjectName(QStringLiteral("contactSubtitle"));
    subtitle->setColorToken(VorlinColors::mutedToken);
    subtitle->setWrap(true);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);

    auto* unlinkButton = new IconButton(QStringLiteral("link_off"), 18, row);
    unlinkButton->setObjectName(QStringLiteral("unlinkContactButton"));
    unlinkButton->setToolTip(QStringLiteral("Unlink"));
    unlinkButton->setAccessibleName(QStringLiteral("Unlink"));
    // contactId is captured by value, and the tab is the context object, so the connection ends
    // when the tab is destroyed.
    connect(unlinkButton, &QAbstractButton::clicked, this, [this, contactId] {
        if (contactId.isEmpty())
            return;
        // The click does not wait for the unlink. unlink checks for itself whether the tab is
        // still mounted.
        kit::async::runDetached(unlink(contactId), QStringLiteral("Unlinking a contact"));
    });
    line->addWidget(unlinkButton, 0, Qt::AlignVCenter);
    return row;
}

void ContactsTab::addPressed() {
    kit::async::runDetached(showLinkDialog(), QStringLiteral("Link contact dialog"));
}

QCoro::Task<void> ContactsTab::showLinkDialog() {
    // Everything the dialog needs is copied before the first await, because the tab may be
    // destroyed while the await is pending.
    kit::async::Mounted<ContactsTab> mounted(this);
    const QString id = companyId();
    const QPointer<ProviderContainer> container(this->container());
    QList<Contact> contacts;
    const std::shared_ptr<ContactRepository> repository = read(contactRepositoryProvider);
    // offered is false when the body throws, and no dialog is opened then. The lambda captures by
    // reference, which holds only because runWrite is awaited right here.
    const bool offered = co_await kit::ui::runWrite(this, [&]() -> QCoro::Task<void> {
        // The links the tab shows; fetched here only while it has none to show.
        const AsyncValue<QList<QJsonObject>> shown = read(companyContactsProvider(id));
        QList<QJsonObject> links;
        // When the tab already holds the links, that value is used and no second fetch is made.
        if (shown.hasValue())
            links = shown.value();
        else
            links = co_await repository->fetchCompanyContactLinks(id);
        QSet<QString> linked;
        for (const QJsonObject& link : links)
            linked.insert(link.value(QStringLiteral("contact_id")).toString());
        QList<Contact> all = co_await repository->fetchContacts();
        // A contact already linked is not offered again.
        for (Contact& contact : all) {
            // Example: links to contacts a and b, with the user's contacts a, b and c, leave only
            // c to offer.
            if (!linked.contains(contact.id))
                contacts.append(std::move(contact));
        }
    });
    // No dialog is opened if the fetch failed or the tab went away while it ran.
    if (!offered || !mounted)
        co_return;
    // Captures the guarded container and the id rather than this, so a link made from the dialog
    // still works after the tab is destroyed.
    LinkContact onLink = [container, id](const Contact& contact) {
        return linkContact(container, id, contact.id);
    };
    std::function<QWidget*(kit::ui::DialogHandle<bool>)> build =
        [contacts, onLink](kit::ui::DialogHandle<bool> handle) -> QWidget* {
        return makeLinkContactDialog(contacts, onLink, std::move(handle));
    };
    kit::ui::DialogOptions options;
    // The dialog's own size plus its padding on both sides.
    options.maxWidth = linkContactDialogSize + 2 * options.padding;
    co_await kit::ui::showDialog<bool>(this, std::move(build), options);
}

QCoro::Task<void> ContactsTab::unlink(QString contactId) {
    kit::async::Mounted<ContactsTab> mounted(this);
    const QString id = companyId();
    const std::shared_ptr<ContactRepository> repository = read(contactRepositoryProvider);
    // stored is false when the unlink throws, and the list is then left as it is.
    const bool stored = co_await kit::ui::runWrite(
        this, [&]() -> QCoro::Task<void> { co_await repository->unlinkContactFromCompany(id, contactId); });
    // The entry is invalidated only if the unlink succeeded and the tab still exists.
    if (stored && mounted)
        invalidate(companyContactsProvider(id));
}

void ContactsTab::reload() {
    // Drops the cached links for this company so they are fetched again.
    invalidate(companyContactsProvider(companyId()));
}

} // namespace vorlin
