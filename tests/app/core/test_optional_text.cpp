// The compact optional text against std::optional<QString>, which it stands in for.
#include "core/optional_text.h"
#include "models/record_support.h"

#include <QTest>

using namespace vorlin;

// Makes std::optional<QString> usable as a Qt metatype.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Each way a value can be given, and the std::optional it must behave as.
struct Given {
    // The compact value under test.
    OptionalText text;
    // What a std::optional built the same way holds. Absence and a present null QString are
    // different cases.
    std::optional<QString> expected;
};

// Builds a fresh pair for a case name. An unknown name stops the run through qFatal, so a misspelt
// entry in kWays cannot pass silently.
Given given(const QByteArray& how) {
    if (how == "default")
        return {OptionalText(), std::nullopt};
    if (how == "nullopt")
        return {OptionalText(std::nullopt), std::nullopt};
    if (how == "absent optional")
        return {OptionalText(std::optional<QString>()), std::nullopt};
    // A null QString counts as a present value, so expected holds QString() rather than nullopt.
    if (how == "null QString")
        return {OptionalText(QString()), QString()};
    if (how == "optional holding a null QString")
        return {OptionalText(std::optional<QString>(QString())), QString()};
    if (how == "empty QString")
        return {OptionalText(QStringLiteral("")), QStringLiteral("")};
    if (how == "text")
        return {OptionalText(QStringLiteral("Berlin")), QStringLiteral("Berlin")};
    if (how == "optional text")
        return {OptionalText(std::optional<QString>(QStringLiteral("Berlin"))), QStringLiteral("Berlin")};
    if (how == "assigned nullopt") {
        OptionalText t(QStringLiteral("x"));
        t = std::nullopt;
        return {t, std::nullopt};
    }
    if (how == "reset") {
        OptionalText t(QStringLiteral("x"));
        t.reset();
        return {t, std::nullopt};
    }
    if (how == "emplaced nothing") {
        OptionalText t;
        // emplace() with no argument makes the value present with a default QString, just as
        // std::optional::emplace() does.
        t.emplace();
        return {t, QString()};
    }
    if (how == "emplaced text") {
        OptionalText t;
        t.emplace(QStringLiteral("Berlin"));
        return {t, QStringLiteral("Berlin")};
    }
    if (how == "assigned null QString") {
        OptionalText t;
        t = QString();
        return {t, QString()};
    }
    qFatal("unknown case %s", how.constData());
}

// Each of these 13 names must be handled in given(). behavesAsOptional runs each name once, and
// comparesAsOptional runs all 13*13 = 169 pairs.
const QList<QByteArray> kWays{"default",
                              "nullopt",
                              "absent optional",
                              "null QString",
                              "optional holding a null QString",
                              "empty QString",
                              "text",
                              "optional text",
                              "assigned nullopt",
                              "reset",
                              "emplaced nothing",
                              "emplaced text",
                              "assigned null QString"};

// Both overloads start from the same seed, 7, so comparesAsOptional can demand equal hashes across
// the two types.
size_t hashOf(const std::optional<QString>& value) {
    return records::HashBuilder(7).add(value).result();
}

size_t hashOf(const OptionalText& value) {
    return records::HashBuilder(7).add(value).result();
}

} // namespace

class TestOptionalText : public QObject {
    Q_OBJECT

private slots:
    // Having the same size as a QString means absence is held inside the string itself, with no
    // separate flag.
    void size() { QCOMPARE(sizeof(OptionalText), sizeof(QString)); }

    void behavesAsOptional_data() {
        QTest::addColumn<QByteArray>("how");
        for (const QByteArray& how : kWays)
            QTest::newRow(how.constData()) << how;
    }
    void behavesAsOptional() {
        QFETCH(QByteArray, how);
        const auto [text, expected] = given(how);
        QCOMPARE(text.has_value(), expected.has_value());
        QCOMPARE(bool(text), expected.has_value());
        QCOMPARE(text == std::nullopt, !expected);
        QCOMPARE(text.value_or(QStringLiteral("none")), expected.value_or(QStringLiteral("none")));
        // Converting back must give a std::optional equal to expected, whether absent or present.
        QCOMPARE(std::optional<QString>(text), expected);
        QVERIFY(text == expected);
        if (expected) {
            QCOMPARE(*text, *expected);
            QCOMPARE(text->size(), expected->size());
            QCOMPARE(text.value(), *expected);
            // A present text is never null, so it cannot read back as absent.
            QVERIFY(!text->isNull());
        } else {
            // As with std::optional, value() on an absent text must throw
            // std::bad_optional_access.
            QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, text.value());
        }
    }

    // Every pair compares and hashes as the std::optional pair does; "" and absent stay apart.
    void comparesAsOptional_data() {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("right");
        for (const QByteArray& left : kWays)
            for (const QByteArray& right : kWays)
                QTest::addRow("%s | %s", left.constData(), right.constData()) << left << right;
    }
    void comparesAsOptional() {
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, right);
        const Given a = given(left);
        const Given b = given(right);
        // The answer comes from std::optional itself. For example, "empty QString" against
        // "default" is unequal, while "null QString" against "empty QString" is equal because
        // QString treats null and empty text as equal.
        const bool equal = a.expected == b.expected;
        QCOMPARE(a.text == b.text, equal);
        QCOMPARE(a.text != b.text, !equal);
        QCOMPARE(a.text == b.expected, equal);
        QCOMPARE(b.expected != a.text, !equal);
        if (b.expected)
            QCOMPARE(a.text == *b.expected, equal);
        // HashBuilder must give the same hash for the compact type as for the std::optional it
        // stands for.
        QCOMPARE(hashOf(a.text), hashOf(a.expected));
        if (equal)
            QCOMPARE(qHash(a.text, 3), qHash(b.text, 3));
    }
};

// A QCoreApplication is enough, because nothing here draws.
QTEST_GUILESS_MAIN(TestOptionalText)
#include "test_optional_text.moc"
