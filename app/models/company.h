#pragma once

#include "core/optional_text.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vorlin {

// What `copyWith` changes; a value left unset keeps the current one.
struct CompanyChanges {
    std::optional<int> interestLevel{};
    std::optional<QString> notes{};
    std::optional<QString> status{};
};

// A row of `companies`. Like every record it is a value: built whole by `fromJson` (or an aggregate
// initialiser) and never changed afterwards; `copyWith` makes a changed copy.
struct Company {
    QString id;
    QString userId;
    QString name;
    OptionalText industry;
    OptionalText size;
    OptionalText location;
    OptionalText website;
    OptionalText glassdoorUrl;
    OptionalText notes;
    OptionalText status;
    std::optional<int> interestLevel;
    OptionalText currentRound;
    OptionalText contactOrigin;
    QDateTime createdAt;
    QDateTime updatedAt;

    using Changes = CompanyChanges;

    // Throws TypeError on a missing or mistyped required key.
    static Company fromJson(const QJsonObject& row);
    // The rows of a list answer, read from its bytes as `fromJson` reads each row of its document:
    // JsonSyntaxError when the bytes are not one list of maps, else the first row's TypeError.
    static QList<Company> listFromJson(QByteArrayView body);
    QJsonObject toJson() const;
    // Never clears a field and leaves `updatedAt` as it is.
    Company copyWith(const Changes& changes) const;
    QString toString() const;

    bool operator==(const Company& other) const;
};

size_t qHash(const Company& company, size_t seed = 0);

} // namespace vorlin
