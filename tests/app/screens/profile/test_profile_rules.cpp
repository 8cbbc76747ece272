// The profile screen's text and check rules: date lines, initials, skill groups, years and GPAs.
#include "screens/profile/entry_card.h"
#include "screens/profile/entry_dialog.h"
#include "screens/profile/entry_rules.h"
#include "screens/profile/profile_entry_tab.h"
#include "screens/profile/profile_screen.h"
#include "screens/profile/skill_chips.h"
#include "screens/profile/skills_tab.h"

#include "widgets/styled_text.h"

#include <QTest>

#include <cmath>

using namespace vorlin;

using OptionalDate = std::optional<QDate>;
// Registers std::optional<QDate> so QTest data columns can carry a date that may be absent.
Q_DECLARE_METATYPE(OptionalDate)

namespace {

// Builds a skill whose id and name are both the given name, keeping the category exactly as given,
// spaces and case included.
Skill skill(const QString& name, std::optional<QString> category) {
    Skill s;
    s.id = name;
    s.name = name;
    s.category = std::move(category);
    return s;
}

} // namespace

class TestProfileRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows cover each mix of missing dates and the current flag; a date shows as a three-letter
    // month and the year, and two sides are joined by an en dash.
    void dateRange_data() {
        QTest::addColumn<OptionalDate>("start");
        QTest::addColumn<OptionalDate>("end");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("line");
        const OptionalDate none;
        QTest::newRow("no dates") << none << none << false << "";
        QTest::newRow("start only") << OptionalDate(QDate(2021, 3, 9)) << none << false << "Mar 2021";
        QTest::newRow("end only") << none << OptionalDate(QDate(2020, 12, 1)) << false << "Dec 2020";
        QTest::newRow("both") << OptionalDate(QDate(2019, 1, 31)) << OptionalDate(QDate(2021, 5, 1)) << false
                              << "Jan 2019 \u2013 May 2021";
        QTest::newRow("current without start") << none << none << true << "Present";
        // With current set, the end side reads Present even when an end date exists, so that end
        // date is ignored.
        QTest::newRow("current with an end date")
            << OptionalDate(QDate(2022, 9, 1)) << OptionalDate(QDate(2023, 1, 1)) << true
            << "Sep 2022 \u2013 Present";
    }
    void dateRange() {
        QFETCH(OptionalDate, start);
        QFETCH(OptionalDate, end);
        QFETCH(bool, current);
        QFETCH(QString, line);
        QCOMPARE(formatDateRange(start, end, current), line);
    }

    // Initials take the first letters of the first and last words, upper-cased: three words give
    // two letters and one word gives one.
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("three words") << "Ada King Lovelace"
                                     << "AL";
        QTest::newRow("one word") << "ada"
                                  << "A";
        // Leading, trailing and repeated spaces are skipped before the words are picked.
        QTest::newRow("spaces around") << "  grace   hopper "
                                       << "GH";
        // An empty or blank name falls back to a question mark.
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("blank") << "  "
                               << "?";
        QTest::newRow("question mark") << "?"
                                       << "?";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(profileInitials(name), initials);
    }

    // Category keys are trimmed, so " Frontend " joins "Frontend", while a missing or blank
    // category lands in "Uncategorized".
    void skillGroupsAndKeyOrder() {
        const QList<Skill> skills{
            skill("vue", " Frontend "),     skill("Agile", std::nullopt), skill("css", "Frontend"),
            skill("Rust", "uncategorized"), skill("Zsh", "   "),          skill("Angular", "Uncategorized"),
            skill("Go", "backend"),         skill("Java", "Backend"),     skill("HTML", "Frontend")};
        QStringList keys;
        QMap<QString, QStringList> names;
        // skillGroups yields key and list pairs in display order, and the loop records both that
        // order and each group's names.
        for (const auto& [key, group] : skillGroups(skills)) {
            keys << key;
            for (const Skill& s : group)
                names[key] << s.name;
        }
        // Case twins stay apart and sit together; the lower-case word is an ordinary key.
        QCOMPARE(keys.mid(0, 2), (QStringList{"backend", "Backend"}));
        QCOMPARE(keys.mid(2), (QStringList{"Frontend", "uncategorized", "Uncategorized"}));
        // Names inside a group sort without regard to case: css, HTML, vue.
        QCOMPARE(names["Frontend"], (QStringList{"css", "HTML", "vue"}));
        QCOMPARE(names["Uncategorized"], (QStringList{"Agile", "Angular", "Zsh"}));
        QCOMPARE(names["uncategorized"], QStringList{"Rust"});
    }

    // Level names match without regard to case; Beginner, an unknown word and no level at all
    // share the line-strong token.
    void levelColours_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("token");
        QTest::newRow("expert any case") << "eXpErt" << int(VorlinColors::accentToken);
        QTest::newRow("advanced") << "Advanced" << int(VorlinColors::infoToken);
        QTest::newRow("intermediate") << "intermediate" << int(VorlinColors::accentLightToken);
        QTest::newRow("beginner") << "Beginner" << int(VorlinColors::lineStrongToken);
        QTest::newRow("other word") << "Guru" << int(VorlinColors::lineStrongToken);
    }
    void levelColours() {
        QFETCH(QString, level);
        QFETCH(int, token);
        QCOMPARE(int(skillLevelToken(level)), token);
        // Every row also checks that a missing level maps to the line-strong token.
        QCOMPARE(int(skillLevelToken(std::nullopt)), int(VorlinColors::lineStrongToken));
    }

    // Twelve rows: six levels, among them an unknown word and the empty string, each in the light
    // and the dark theme.
    void levelTextIsReadable_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("level");
        for (bool dark : {false, true})
            for (const char* level : {"native", "Beginner", "", "Intermediate", "Advanced", "Expert"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(dark ? "dark" : "light", level)))
                    << dark << QString::fromLatin1(level);
    }
    void levelTextIsReadable() {
        QFETCH(bool, dark);
        QFETCH(QString, level);
        const VorlinColors palette = dark ? VorlinColors::dark() : VorlinColors::light();
        // The palette is set application-wide so the pill resolves its tokens from it; it is
        // cleared before the final check because a failed QVERIFY2 returns at once and would leave
        // it set.
        setApplicationTokens(&palette);
        // An empty level gets the placeholder text "x" so there is text to colour, while both
        // tokens still come from the empty level.
        ColorPill pill(level.isEmpty() ? QStringLiteral("x") : level, skillLevelToken(level), true);
        pill.setTextToken(skillLevelTextToken(level));
        // Reads the colour the pill's text actually paints with once the text token is applied.
        const QColor text = pill.findChild<StyledText*>(QStringLiteral("pillText"))->currentColor();
        // The pill's fill (its colour at 12%) over the card's surface.
        const QColor surface = palette.surface();
        const QColor tint = palette.color(skillLevelToken(level));
        // Blends each channel as top times alpha plus bottom times one minus alpha; for example a
        // channel of 1.0 over 0.0 at alpha 0.12 gives 0.12.
        auto mix = [](const QColor& top, qreal alpha, const QColor& bottom) {
            return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha),
                                    top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                                    top.blueF() * alpha + bottom.blueF() * (1 - alpha));
        };
        // The fill's alpha is 12% times the token's own alpha, so a token at half alpha gives a 6%
        // fill.
        const QColor background = mix(tint, 0.12 * tint.alphaF(), surface);
        // The text is blended over that fill by its own alpha, giving the colour that actually
        // appears.
        const QColor shown = mix(text, text.alphaF(), background);
        // Relative luminance: each channel is linearised, small values divided by 12.92 and larger
        // ones through the 2.4 power curve, then weighted with green counting most.
        auto luminance = [](const QColor& c) {
            auto channel = [](qreal v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const qreal a = luminance(shown), b = luminance(background);
        // Contrast is the lighter luminance plus 0.05 over the darker plus 0.05; white on black
        // gives 1.05 / 0.05 = 21, and the test requires at least 3.
        const qreal ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        setApplicationTokens(nullptr);
        QVERIFY2(ratio >= 3.0, qPrintable(QString::number(ratio)));
    }

    // Years from 1900 to 2100 inclusive pass, an empty field passes as unset, and surrounding
    // spaces or a plus sign are accepted; blank-only text, letters and decimals fail.
    void years_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("1900") << "1900" << true;
        QTest::newRow("2100") << "2100" << true;
        QTest::newRow("spaces around") << " 2018 " << true;
        QTest::newRow("sign") << "+2000" << true;
        QTest::newRow("1899") << "1899" << false;
        QTest::newRow("2101") << "2101" << false;
        QTest::newRow("letters") << "20x0" << false;
        QTest::newRow("spaces only") << "   " << false;
        QTest::newRow("decimal") << "2000.5" << false;
    }
    void years() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidYear(text), valid);
    }

    // In the cases shown a GPA passes when empty or a whole or decimal number, spaces around
    // included; letters and blank-only text fail.
    void gpas_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("decimal") << "3.80" << true;
        QTest::newRow("whole") << "4" << true;
        QTest::newRow("spaces around") << " 3.5 " << true;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("spaces only") << "  " << false;
    }
    void gpas() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidGpa(text), valid);
    }
};

QTEST_MAIN(TestProfileRules)
#include "test_profile_rules.moc"
