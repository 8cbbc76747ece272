#pragma once

#include "database.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

namespace local_backend {

// `text` as a JSON string, escaped as PostgreSQL escapes it.
void appendJsonString(QByteArray& out, QByteArrayView text);

// `expr`, a column of type `type` (as the catalog names it), as RowJson needs it in the result: as it is
// where RowJson writes that type itself, else as the database's JSON of it.
QString rowJsonColumn(const QString& type, const QString& expr);

// Writes rows of a result in text form as row_to_json writes the same rows (session settings as the
// database has them). Every row must come from the same statement.
class RowJson {
public:
    void append(QByteArray& out, const ResultRow& row);

private:
    enum class Kind { String, Raw, Number, Boolean, Timestamp };

    QByteArrayList m_keys; // `{"name":`, then `,"name":`
    QList<Kind> m_kinds;
    qsizetype m_keysSize = 0;
};

} // namespace local_backend
