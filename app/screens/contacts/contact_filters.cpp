/*
 * Filters the fetched contacts for the list page and gives the line shown under each contact's
 * name.
 */
#include "screens/contacts/contact_filters.h"

#include "core/labels.h"

namespace vorlin {

std::vector<int> filterContacts(const QList<ListedContact>& contacts, const QString& query,
                                const QSet<QString>& roles) {
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(contacts.size()));
    // The chosen roles are few: compared directly, with no hash of each row's role.
    const QStringList wanted(roles.begin(), roles.end());
    for (int i = 0; i < contacts.size(); ++i) {
        if (!wanted.isEmpty()) {
            const OptionalText& role = contacts[i].contact.role;
            // Once any role is chosen, a contact without a role fails.
            if (!role || !wanted.contains(*role))
                continue;
        }
        // The match is case-sensitive; the caller passes a lower-case query. An empty query is
        // contained in every string, so it passes all.
        if (!contacts[i].searchText.contains(query))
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
