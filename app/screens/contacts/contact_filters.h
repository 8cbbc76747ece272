#pragma once

#include "core/search_text.h"
#include "models/contact.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace vorlin {

// The fetched contacts with the texts the search reads (name, e-mail, stored role value), made once per
// fetch.
struct IndexedContacts {
    QList<Contact> items;
    std::vector<SearchText> searchTexts;
};

std::shared_ptr<const IndexedContacts> indexContacts(const QList<Contact>& contacts);

// The positions, in fetched order, of the contacts whose name, e-mail or stored role value (in lower
// case) contains `query` (lower case, untrimmed; empty passes all) and whose role is in `roles` (empty
// passes all; then a contact without a role never passes).
std::vector<int> filterContacts(const IndexedContacts& contacts, const QString& query,
                                const QSet<QString>& roles);

// What a row shows under the name: the role's label, else the e-mail, else nothing.
QString contactSubtitle(const Contact& contact);

} // namespace vorlin
