#pragma once

#include "core/optional_text.h"
#include "core/search_text.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vorlin {

// A row of `contacts`; a value, never changed after it is built.
struct Contact {
    QString id;
    QString userId;
    QString name;
    OptionalText email;
    OptionalText phone;
    OptionalText linkedinUrl;
    // "external_recruiter", "internal_recruiter", "hiring_manager", "employee" or "other" when the
    // application set it.
    OptionalText role;
    OptionalText jobTitle;
    OptionalText notes;

    // Throws TypeError on a missing or mistyped required key.
    static Contact fromJson(const QJsonObject& row);
    // The rows of a list answer, read from its bytes as `fromJson` reads each row of its document:
    // JsonSyntaxError when the bytes are not one list of maps, else the first row's TypeError.
    static QList<Contact> listFromJson(QByteArrayView body);
    QJsonObject toJson() const;
    QString toString() const;

    bool operator==(const Contact& other) const = default;
};

size_t qHash(const Contact& contact, size_t seed = 0);

// A contact with the texts a search reads of it (its name, e-mail and stored role value), made once.
struct ListedContact {
    ListedContact() = default;
    explicit ListedContact(Contact contact);

    Contact contact;
    SearchText searchText;

    // The contacts of a list answer as Contact::listFromJson reads them, each with its search text.
    static QList<ListedContact> listFromJson(QByteArrayView body);
};

} // namespace vorlin
