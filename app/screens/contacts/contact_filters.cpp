#include "screens/contacts/contact_filters.h"

#include "core/labels.h"

namespace vorlin {

std::shared_ptr<const IndexedContacts> indexContacts(const QList<Contact>& contacts) {
    auto index = std::make_shared<IndexedContacts>();
    index->items = contacts;
    index->searchTexts.reserve(static_cast<size_t>(contacts.size()));
    for (const Contact& contact : contacts)
        index->searchTexts.emplace_back(
            SearchText{contact.name, contact.email.value_or(QString()), contact.role.value_or(QString())});
    return index;
}

std::vector<int> filterContacts(const IndexedContacts& contacts, const QString& query,
                                const QSet<QString>& roles) {
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(contacts.items.size()));
    // The chosen roles are few: compared directly, with no hash of each row's role.
    const QStringList wanted(roles.begin(), roles.end());
    for (int i = 0; i < contacts.items.size(); ++i) {
        if (!wanted.isEmpty()) {
            const std::optional<QString>& role = contacts.items[i].role;
            if (!role || !wanted.contains(*role))
                continue;
        }
        if (!contacts.searchTexts[static_cast<size_t>(i)].contains(query))
            continue;
        rows.push_back(i);
    }
    return rows;
}

QString contactSubtitle(const Contact& contact) {
    if (contact.role)
        return contactRoleLabels().label(*contact.role);
    return contact.email.value_or(QString());
}

} // namespace vorlin
