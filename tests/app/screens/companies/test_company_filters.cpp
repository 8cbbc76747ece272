// The companies list's search, filter and sort rules on their own, over small tables of companies.
#include "screens/companies/company_filters.h"

#include <QTest>

using vorlin::Company;
using vorlin::CompanyFilters;
using vorlin::CompanyIndex;
using vorlin::CompanySort;

namespace {

// Turns a C string into an optional text, so a null pointer in the tables below stands for a field
// the company does not have.
std::optional<QString> text(const char* value) {
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

// Builds one company whose id is its name; an interest of 0 is stored as no level at all, and
// minutesAgo sets updatedAt that many minutes before one fixed moment, so a larger number means an
// older update.
Company company(const char* name, const char* industry, const char* location, const char* status,
                int interest, int minutesAgo) {
    Company c;
    c.id = QString::fromUtf8(name);
    c.name = QString::fromUtf8(name);
    c.industry = text(industry);
    c.location = text(location);
    c.status = text(status);
    c.interestLevel = interest ? std::optional<int>(interest) : std::nullopt;
    c.updatedAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0)).addSecs(-60 * minutesAgo);
    return c;
}

// In the order the backend answers.
QList<Company> pipeline() {
    // The rows cover mixed-case names, a company with no industry, location, status or interest, a
    // status outside the pipeline ("Waiting"), and text beyond ASCII; "zeta labs" and "Émile"
    // share 20 minutes, so ties on the update date show.
    return {
        company("acme", "Software", "Berlin", "Applied", 4, 30),
        company("Brightly", "Academia", "Paris", "Interested", 2, 60),
        company("Cobalt", "Retail", "Caracas", "Applied", 5, 50),
        company("Delta", "Software", "Oslo", "Interviewing", 4, 10),
        company("Zeta", "Software", "Berlin", "Closed", 1, 40),
        company("zeta labs", nullptr, nullptr, nullptr, 0, 20),
        company("Émile", "ÉNERGIE", "Zürich", "Waiting", 3, 20),
    };
}

// Maps the row numbers that rows() returns back to names by indexing the index's own companies(),
// so each number must be a position in the fetched order.
QStringList names(const CompanyIndex& index, const std::vector<int>& rows) {
    QStringList result;
    for (const int row : rows)
        result << index.companies()[row].name;
    return result;
}

} // namespace

// Needed so QTest::addColumn and QFETCH can carry CompanySort values in orders_data.
Q_DECLARE_METATYPE(CompanySort)

class TestCompanyFilters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filters_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("interest");      // -1: any
        QTest::addColumn<QString>("industry");  // empty: any
        QTest::addColumn<QStringList>("shown"); // by name, ascending
        // With nothing set every company passes, listed in code-point order: upper case before
        // lower case, and "Émile" last because É comes after every ASCII letter.
        QTest::newRow("nothing set") << "" << QStringList() << -1 << ""
                                     << QStringList{"Brightly", "Cobalt",    "Delta", "Zeta",
                                                    "acme",     "zeta labs", "Émile"};
        QTest::newRow("search in any case")
            << "ZET" << QStringList() << -1 << "" << QStringList{"Zeta", "zeta labs"};
        // "ber" matches only the location Berlin of acme and Zeta, none of the names or
        // industries.
        QTest::newRow("search reaches industry and location")
            << "ber" << QStringList() << -1 << "" << QStringList{"Zeta", "acme"};
        // Case is folded beyond ASCII: "énergie" finds the industry stored as "ÉNERGIE".
        QTest::newRow("search beyond ASCII")
            << "énergie" << QStringList() << -1 << "" << QStringList{"Émile"};
        QTest::newRow("search in a name beyond ASCII")
            << "ÉMI" << QStringList() << -1 << "" << QStringList{"Émile"};
        QTest::newRow("search in a place beyond ASCII")
            << "zür" << QStringList() << -1 << "" << QStringList{"Émile"};
        // Each field is searched on its own; "acmesoft" would only match acme's name and industry
        // run together, so nothing is found.
        QTest::newRow("search across two fields finds nothing")
            << "acmesoft" << QStringList() << -1 << "" << QStringList();
        QTest::newRow("status set") << "" << QStringList{"Applied", "Closed"} << -1 << ""
                                    << QStringList{"Cobalt", "Zeta", "acme"};
        // The status filter compares the stored word, so "Waiting" finds Émile even though the
        // counts put it under "Unknown".
        QTest::newRow("status outside the pipeline")
            << "" << QStringList{"Waiting"} << -1 << "" << QStringList{"Émile"};
        QTest::newRow("interest") << "" << QStringList() << 4 << "" << QStringList{"Delta", "acme"};
        // An interest of 0 selects nothing, not even "zeta labs", because its missing level is
        // held as no value rather than as 0.
        QTest::newRow("no interest is no level") << "" << QStringList() << 0 << "" << QStringList();
        QTest::newRow("industry exactly")
            << "" << QStringList() << -1 << "Software" << QStringList{"Delta", "Zeta", "acme"};
        // The industry match is exact and case-sensitive: "software" misses the stored "Software".
        QTest::newRow("industry no company has") << "" << QStringList() << -1 << "software" << QStringList();
        // Only acme and Delta pass all four: Cobalt is Applied with an "a" but is Retail at 5, and
        // Zeta is Closed.
        QTest::newRow("everything combined") << "a" << QStringList{"Applied", "Interviewing"} << 4
                                             << "Software" << QStringList{"Delta", "acme"};
    }
    void filters() {
        QFETCH(QString, search);
        QFETCH(QStringList, statuses);
        QFETCH(int, interest);
        QFETCH(QString, industry);
        QFETCH(QStringList, shown);
        const CompanyIndex index(pipeline());
        CompanyFilters filters;
        filters.search = search;
        // The filter holds a set, so a status repeated in a row would count once.
        filters.statuses = QSet<QString>(statuses.begin(), statuses.end());
        // A table value of -1 leaves the optional interest empty, meaning no interest filter.
        if (interest >= 0)
            filters.interest = interest;
        if (!industry.isEmpty())
            filters.industry = industry;
        // Always asked by name ascending, so each expected list depends only on which companies
        // pass.
        QCOMPARE(names(index, index.rows(filters, CompanySort::name, true)), shown);
    }

    void orders_data() {
        QTest::addColumn<CompanySort>("sort");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("shown");
        // Newest first is smallest minutesAgo first: Delta at 10, the tie at 20 in fetched order
        // (zeta labs, then Émile), up to Brightly at 60.
        QTest::newRow("updated, newest first")
            << CompanySort::updatedDate << false
            << QStringList{"Delta", "zeta labs", "Émile", "acme", "Zeta", "Cobalt", "Brightly"};
        // Not the mirror of newest first: the tied pair stays zeta labs before Émile in this
        // direction too.
        QTest::newRow("updated, oldest first")
            << CompanySort::updatedDate << true
            << QStringList{"Brightly", "Cobalt", "Zeta", "acme", "zeta labs", "Émile", "Delta"};
        QTest::newRow("name by code point")
            << CompanySort::name << false
            << QStringList{"Émile", "zeta labs", "acme", "Zeta", "Delta", "Cobalt", "Brightly"};
        // Without a pipeline status first; ties keep the fetched order in both directions.
        QTest::newRow("status") << CompanySort::status << true
                                << QStringList{"zeta labs", "Émile", "Brightly", "acme",
                                               "Cobalt",    "Delta", "Zeta"};
        // The pipeline runs backwards and the two without a pipeline status go last, yet acme
        // still precedes Cobalt and zeta labs still precedes Émile.
        QTest::newRow("status, descending")
            << CompanySort::status << false
            << QStringList{"Zeta", "Delta", "acme", "Cobalt", "Brightly", "zeta labs", "Émile"};
        // The missing level sorts as 0, so zeta labs leads; acme and Delta, both at 4, keep
        // fetched order.
        QTest::newRow("interest, none as 0")
            << CompanySort::interestLevel << true
            << QStringList{"zeta labs", "Zeta", "Brightly", "Émile", "acme", "Delta", "Cobalt"};
        QTest::newRow("interest, descending")
            << CompanySort::interestLevel << false
            << QStringList{"Cobalt", "acme", "Delta", "Émile", "Brightly", "Zeta", "zeta labs"};
    }
    void orders() {
        QFETCH(CompanySort, sort);
        QFETCH(bool, ascending);
        QFETCH(QStringList, shown);
        const CompanyIndex index(pipeline());
        QCOMPARE(names(index, index.rows({}, sort, ascending)), shown);
        // Asked again (the order kept from the first time), and filtered within it.
        QCOMPARE(names(index, index.rows({}, sort, ascending)), shown);
        // Filtering within a sort keeps the relative order, so the expectation is the table's list
        // minus the companies without an "o".
        CompanyFilters filters;
        filters.search = QStringLiteral("o"); // in a name, an industry ("software") or nowhere
        QStringList filtered = shown;
        // These three have no "o" in name, industry or location; the rest have one in their name
        // or in "Software".
        for (const char* gone : {"Brightly", "zeta labs", "Émile"})
            filtered.removeOne(QString::fromUtf8(gone));
        QCOMPARE(names(index, index.rows(filters, sort, ascending)), filtered);
    }

    void countsAndIndustries() {
        const CompanyIndex index(pipeline());
        QCOMPARE(index.size(), 7);
        // acme and Cobalt are the two Applied companies.
        QCOMPARE(index.statusCounts().countFor("Applied"), 2);
        // Without a status, or with a word outside the pipeline: "Unknown".
        QCOMPARE(index.statusCounts().countFor("Waiting"), 0);
        // "Unknown" gathers zeta labs, with no status, and Émile, whose "Waiting" is outside the
        // pipeline, which is why "Waiting" itself counts 0.
        QCOMPARE(index.statusCounts().countFor("Unknown"), 2);
        // A pipeline status no company has is still counted, as 0.
        QCOMPARE(index.statusCounts().countFor("Rejected"), 0);
        // The total counts all seven, the "Unknown" ones included.
        QCOMPARE(index.statusCounts().total(), 7);
        // Industries come distinct, without the missing one, in code-point order, so "ÉNERGIE"
        // follows "Software".
        QCOMPARE(index.industries(), (QStringList{"Academia", "Retail", "Software", "ÉNERGIE"}));
    }

    // The list shown is the one fetched: the index holds it without a copy of its records.
    void sharesTheFetchedList() {
        const QList<Company> fetched = pipeline();
        const CompanyIndex index(fetched);
        // Equal constData pointers show Qt's implicit sharing is in effect; a detached copy would
        // own a separate buffer.
        QCOMPARE(index.companies().constData(), fetched.constData());
    }

    void emptyList() {
        const CompanyIndex index({});
        CompanyFilters filters;
        filters.search = QStringLiteral("a");
        filters.industry = QStringLiteral("Software");
        // An empty list yields no rows whatever the filters or sort, and no industries either.
        QVERIFY(index.rows(filters, CompanySort::name, true).empty());
        QVERIFY(index.rows({}, CompanySort::updatedDate, false).empty());
        QVERIFY(index.industries().isEmpty());
    }
};

// A GUI-less main suffices because the index and filters need only a core application, no widgets.
QTEST_GUILESS_MAIN(TestCompanyFilters)
#include "test_company_filters.moc"
