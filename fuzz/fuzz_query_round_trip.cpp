// The client's query builder read by the local backend's parser: what one writes, the other reads back
// the same (columns, operators, values, order and limit).
#include "fuzz_support.h"

#include <backend/query_builder.h>
#include <http_types.h>
#include <rest_query.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <QUrl>

namespace {

// Texts from the characters that matter to the query language, plus some beyond ASCII.
QString text(FuzzedDataProvider& input) {
    // Holds characters that matter to the query syntax, accented and currency letters, a tab, and
    // one emoji stored as a surrogate pair.
    static const QString alphabet = QString::fromUtf8("aZ09 ,.()\"\\%+&#?=:*!'é€\U0001F600\t");
    QString out;
    const size_t n = input.ConsumeIntegralInRange<size_t>(0, 24);
    // n caps the number of picks, not the number of characters, since picks can be skipped.
    for (size_t i = 0; i < n; ++i) {
        const qsizetype at = input.ConsumeIntegralInRange<qsizetype>(0, alphabet.size() - 1);
        // A pick landing on the high surrogate takes both halves of the pair. A pick landing on
        // the low half alone is skipped, so the output never holds a lone surrogate.
        if (alphabet.at(at).isHighSurrogate() && at + 1 < alphabet.size())
            out += alphabet.mid(at, 2);
        else if (!alphabet.at(at).isLowSurrogate())
            out += alphabet.at(at);
    }
    return out;
}

// The filter that parseFilter must give back: value for the single-value operators, values for In.
struct Expected {
    QString column;
    local_backend::rest::Op op;
    QString value;
    QStringList values;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using local_backend::rest::Op;
    FuzzedDataProvider input(data, size);
    static const QStringList columns{QStringLiteral("name"), QStringLiteral("user_id"),
                                     QStringLiteral("notes"), QStringLiteral("a_1")};
    kit::backend::QueryBuilder query(nullptr, QStringLiteral("companies"));
    // This select has a star and an embedded contacts with two children, and the select branch
    // below checks exactly that shape.
    query.select(QStringLiteral("*, contacts(name, id)"));
    QList<Expected> expected;
    const int filters = input.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < filters; ++i) {
        const QString column = columns.at(input.ConsumeIntegralInRange<int>(0, int(columns.size()) - 1));
        const QString value = text(input);
        switch (input.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
            query.eq(column, value);
            expected.append({column, Op::Eq, value, {}});
            break;
        case 1:
            query.neq(column, value);
            expected.append({column, Op::Neq, value, {}});
            break;
        case 2:
            query.ilike(column, value);
            expected.append({column, Op::Ilike, value, {}});
            break;
        case 3: {
            const QString second = text(input);
            query.in(column, {value, second});
            expected.append({column, Op::In, {}, {value, second}});
            break;
        }
        default:
            // A filter of is null must read back with the text "null" as its value.
            query.is(column, QJsonValue(QJsonValue::Null));
            expected.append({column, Op::Is, QStringLiteral("null"), {}});
        }
    }
    const bool ascending = input.ConsumeBool();
    query.order(QStringLiteral("updated_at"), {.ascending = ascending});
    const int limit = input.ConsumeIntegralInRange<int>(0, 1000);
    query.limit(limit);

    const kit::backend::HttpRequest request = query.buildRequest();
    // The fully encoded URL query is handed to the backend's parser, so the client's encoding
    // meets the backend's decoding.
    const auto pairs = local_backend::parseQueryString(request.url.query(QUrl::FullyEncoded).toUtf8());
    // next walks the expected filters in step with the pairs. Any key other than select, order or
    // limit counts as a filter, so filters must come back in the order they were added.
    qsizetype next = 0;
    for (const auto& [key, value] : pairs) {
        if (key == u"select") {
            const auto items = local_backend::rest::parseSelect(value);
            FUZZ_CHECK(items.size() == 2 && items.at(0).star && items.at(1).embedded &&
                       items.at(1).name == u"contacts" && items.at(1).children.size() == 2);
        } else if (key == u"order") {
            const auto terms = local_backend::rest::parseOrder(value);
            // The order must hold one term on updated_at, and descending must be the opposite of
            // the chosen ascending.
            FUZZ_CHECK(terms.size() == 1 && terms.first().column == u"updated_at" &&
                       terms.first().descending == !ascending);
        } else if (key == u"limit") {
            // The limit, from 0 to 1000, must parse back to the same count.
            FUZZ_CHECK(local_backend::rest::parseCount(key, value) == limit);
        } else {
            FUZZ_CHECK(next < expected.size());
            const Expected& e = expected.at(next++);
            const auto filter = local_backend::rest::parseFilter(key, value);
            FUZZ_CHECK(filter.column == e.column && filter.op == e.op);
            if (e.op == Op::In)
                FUZZ_CHECK(filter.values == e.values);
            else
                FUZZ_CHECK(filter.value == e.value);
        }
    }
    // Every added filter must have been read back, with none missing.
    FUZZ_CHECK(next == expected.size());
    return 0;
}
