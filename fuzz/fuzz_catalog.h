/*
 * Builds an in-memory Catalog for the fuzz targets, with no database behind it. It has three
 * tables: companies and contacts, each keyed by id, and company_contacts, keyed by both its
 * columns. company_contacts also has two foreign keys, one to each of the other tables. Each call
 * builds and returns a new catalog.
 */
#pragma once

// A catalog of a few tables like the real ones, for building statements without a database.

#include <catalog.h>

inline local_backend::Catalog fuzzCatalog() {
    using namespace local_backend;
    // Wraps Latin-1 literals as a CatalogColumn of name and type.
    const auto column = [](const char* name, const char* type) {
        return CatalogColumn{QString::fromLatin1(name), QString::fromLatin1(type)};
    };
    CatalogTable companies{QStringLiteral("companies"),
                           {column("id", "uuid"), column("user_id", "uuid"), column("name", "text"),
                            column("notes", "text"), column("interest_level", "integer"),
                            column("updated_at", "timestamp without time zone")},
                           {QStringLiteral("id")}};
    CatalogTable contacts{QStringLiteral("contacts"),
                          {column("id", "uuid"), column("user_id", "uuid"), column("name", "text")},
                          {QStringLiteral("id")}};
    // The two-column primary key puts a composite key beside the single-column id keys.
    CatalogTable links{QStringLiteral("company_contacts"),
                       {column("company_id", "uuid"), column("contact_id", "uuid")},
                       {QStringLiteral("company_id"), QStringLiteral("contact_id")}};
    Catalog catalog;
    // Foreign keys read as source table, its columns, target table, its columns: company_id to
    // companies.id and contact_id to contacts.id.
    catalog.set({companies, contacts, links}, {{QStringLiteral("company_contacts"),
                                                {QStringLiteral("company_id")},
                                                QStringLiteral("companies"),
                                                {QStringLiteral("id")}},
                                               {QStringLiteral("company_contacts"),
                                                {QStringLiteral("contact_id")},
                                                QStringLiteral("contacts"),
                                                {QStringLiteral("id")}}});
    return catalog;
}
