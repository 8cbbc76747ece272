#pragma once

#include "models/contact.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace vorlin {

// The positions, in fetched order, of the contacts whose name, e-mail or stored role value (in lower
// case) contains `query` (lower case, untrimmed; empty passes all) and whose role is in `roles` (empty
// passes all; then a contact without a role never passes).
std::vector<int> filterContacts(const QList<ListedContact>& contacts, const QString& query,
                                const QSet<QString>& roles);

// What a row shows under the name: the role's label, else the e-mail, else nothing.
QString contactSubtitle(const Contact& contact);

} // namespace vorlin
