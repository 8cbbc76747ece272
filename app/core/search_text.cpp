#include "core/search_text.h"

namespace vorlin {

namespace {
// Between two fields: a character no stored text holds (the database refuses it) and no search types.
constexpr QChar kBetween = QChar(u'\0');
} // namespace

SearchText::SearchText(std::initializer_list<QStringView> fields) {
    qsizetype length = 0;
    for (const QStringView field : fields)
        length += field.size() + 1;
    m_text.reserve(length);
    bool first = true;
    for (const QStringView field : fields) {
        if (!first)
            m_text.append(kBetween);
        first = false;
        m_text.append(field.toString().toLower());
    }
}

bool SearchText::contains(QStringView text, const QString& query) {
    if (query.isEmpty())
        return true;
    if (query.contains(kBetween))
        return false;
    return text.contains(query);
}

} // namespace vorlin
