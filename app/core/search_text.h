#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>

namespace vorlin {

// The texts a search reads of one record, in lower case, in one text: made once per record, searched in
// one run through memory. A match never spans two of them.
class SearchText {
public:
    SearchText() = default;
    explicit SearchText(std::initializer_list<QStringView> fields);

    // Whether `query` (lower case, used as it is; empty matches) lies within one of the fields.
    bool contains(const QString& query) const { return contains(m_text, query); }
    // The same of a text made by a SearchText (a list can lay its records' texts out side by side).
    static bool contains(QStringView text, const QString& query);
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

} // namespace vorlin
