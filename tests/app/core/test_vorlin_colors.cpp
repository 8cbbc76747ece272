/*
 * Checks the VorlinColors token tables, their interpolation, and the vorlin::tokens lookup through
 * application tokens and per-widget theme scopes. cleanup clears the application tokens after
 * every test, so each test starts with none set; themeWithoutPaletteGivesDark relies on this to
 * see the default. Colours are compared as AARRGGBB hex strings produced by hex.
 */
#include "core/vorlin_colors.h"

#include <QApplication>
#include <QSet>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

using vorlin::VorlinColors;

namespace {

// Formats a QRgb as 8 zero-padded uppercase hex digits, alpha first. For example, 0xFF6D4FE0 gives
// "FF6D4FE0", and a translucent value keeps its leading zero, as in "0A14151A".
QString hex(QRgb v) {
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class TestVorlinColors : public QObject {
    Q_OBJECT

private slots:
    // Resets the application-wide tokens so one test's setting does not leak into the next.
    void cleanup() { vorlin::setApplicationTokens(nullptr); }

    void palettes_data() {
        QTest::addColumn<int>("token");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        QTest::newRow("first") << int(VorlinColors::canvasToken) << "canvas"
                               << "FFF7F7F5"
                               << "FF0E0F12";
        QTest::newRow("overlay") << int(VorlinColors::hoverToken) << "hover"
                                 << "0A14151A"
                                 << "0AE7E7EA";
        QTest::newRow("accent") << int(VorlinColors::accentToken) << "accent"
                                << "FF6D4FE0"
                                << "FFA78BFA";
        QTest::newRow("ring") << int(VorlinColors::ringToken) << "ring"
                              << "736D4FE0"
                              << "8CA78BFA";
        QTest::newRow("tint") << int(VorlinColors::statusMutedTintToken) << "statusMutedTint"
                              << "0F14151A"
                              << "2E4A4D57";
        QTest::newRow("last") << int(VorlinColors::infoBgToken) << "infoBg"
                              << "1A2F6EDB"
                              << "296BA6FF";
    }
    // Each row ties a token to its name and to its exact colour in both the light and the dark
    // palette.
    void palettes() {
        QFETCH(int, token);
        QFETCH(QString, name);
        QFETCH(QString, light);
        QFETCH(QString, dark);
        const auto t = VorlinColors::Token(token);
        QCOMPARE(QString::fromLatin1(VorlinColors::tokenName(t)), name);
        QCOMPARE(hex(VorlinColors::light().rgba(t)), light);
        QCOMPARE(hex(VorlinColors::dark().rgba(t)), dark);
    }

    void fortyThreeDistinctNames() {
        QCOMPARE(int(VorlinColors::tokenCount), 43);
        QSet<QString> names;
        // Inserting every token name into a set catches both missing and duplicate names, because
        // the set size would then fall below the count.
        for (int i = 0; i < VorlinColors::tokenCount; ++i)
            names.insert(QString::fromLatin1(VorlinColors::tokenName(VorlinColors::Token(i))));
        QCOMPARE(names.size(), 43);
        QCOMPARE(VorlinColors::light().accent(), QColor::fromRgba(0xFF6D4FE0));
    }

    // Each semantic colour and its background must be identical to a status colour and its tint in
    // both palettes.
    void semanticPairsMatchStatusColours() {
        for (const VorlinColors* p : {&VorlinColors::light(), &VorlinColors::dark()}) {
            QCOMPARE(p->success(), p->statusGreen());
            QCOMPARE(p->successBg(), p->statusGreenTint());
            QCOMPARE(p->warning(), p->statusAmber());
            QCOMPARE(p->warningBg(), p->statusAmberTint());
            QCOMPARE(p->danger(), p->statusRed());
            QCOMPARE(p->dangerBg(), p->statusRedTint());
            QCOMPARE(p->info(), p->statusBlue());
            QCOMPARE(p->infoBg(), p->statusBlueTint());
        }
    }

    void lerp_data() {
        QTest::addColumn<bool>("withOther");
        QTest::addColumn<double>("t");
        QTest::newRow("no other palette") << false << 0.5;
        QTest::newRow("t = 0") << true << 0.0;
        QTest::newRow("t = 0.5") << true << 0.5;
        QTest::newRow("t = 1") << true << 1.0;
        QTest::newRow("t below 0 clamps") << true << -3.0;
        QTest::newRow("t above 1 clamps") << true << 4.0;
    }
    void lerp() {
        QFETCH(bool, withOther);
        QFETCH(double, t);
        const VorlinColors& from = VorlinColors::light();
        const VorlinColors& to = VorlinColors::dark();
        const VorlinColors result = from.lerp(withOther ? &to : nullptr, t);
        if (!withOther) {
            // A null other palette leaves every colour unchanged.
            QCOMPARE(result, from);
            return;
        }
        // The ends are checked for exact equality, in addition to the per-channel tolerance below.
        if (t == 0.0)
            QCOMPARE(result, from);
        if (t == 1.0)
            QCOMPARE(result, to);
        for (int i = 0; i < VorlinColors::tokenCount; ++i) {
            const auto token = VorlinColors::Token(i);
            const QRgb a = from.rgba(token), b = to.rgba(token), r = result.rgba(token);
            const int channels[4][3] = {{qAlpha(a), qAlpha(b), qAlpha(r)},
                                        {qRed(a), qRed(b), qRed(r)},
                                        {qGreen(a), qGreen(b), qGreen(r)},
                                        {qBlue(a), qBlue(b), qBlue(r)}};
            for (const auto& c : channels) {
                // The expected value is a linear blend of each channel clamped to 0–255, and the
                // result may be off by less than 1. For example, channels 0 and 255 at t = 0.5
                // give 127.5, so both 127 and 128 pass.
                const double expected = std::clamp(c[0] + (c[1] - c[0]) * t, 0.0, 255.0);
                QVERIFY2(std::abs(c[2] - expected) < 1.0,
                         qPrintable(QStringLiteral("%1: %2 not near %3")
                                        .arg(QLatin1String(VorlinColors::tokenName(token)))
                                        .arg(c[2])
                                        .arg(expected)));
            }
        }
    }

    void canvasHalfWay() {
        const QColor mid = VorlinColors::light().lerp(&VorlinColors::dark(), 0.5).canvas();
        const QColor a = VorlinColors::light().canvas(), b = VorlinColors::dark().canvas();
        for (auto [x, y, m] :
             {std::tuple{a.red(), b.red(), mid.red()}, std::tuple{a.green(), b.green(), mid.green()},
              std::tuple{a.blue(), b.blue(), mid.blue()}}) {
            // Either rounding of the mean is accepted, so the check does not tie interpolation to
            // one rounding rule.
            QVERIFY(m >= std::floor((x + y) / 2.0) && m <= std::ceil((x + y) / 2.0));
        }
        // Both canvas colours have alpha FF in the table above, so the blend stays fully opaque.
        QCOMPARE(mid.alpha(), 255);
    }

    void themeWithoutPaletteGivesDark() {
        QWidget w;
        // With no application tokens and no scope, both the widget lookup and the lookup without a
        // widget fall back to the dark palette.
        QCOMPARE(vorlin::tokens(&w), VorlinColors::dark());
        QCOMPARE(vorlin::tokens(), VorlinColors::dark());
    }

    void applicationPalette() {
        QWidget w;
        vorlin::setApplicationTokens(&VorlinColors::light());
        QCOMPARE(vorlin::tokens(&w), VorlinColors::light());
        const VorlinColors blend = VorlinColors::light().lerp(&VorlinColors::dark(), 0.25);
        vorlin::setApplicationTokens(&blend);
        QCOMPARE(vorlin::tokens(&w), blend);
        // A widget without a scope and the call without a widget return the very same object.
        QVERIFY(&vorlin::tokens(&w) == &vorlin::tokens());
    }

    void scopedThemes() {
        vorlin::setApplicationTokens(&VorlinColors::light());
        QWidget outside;
        auto root = std::make_unique<QWidget>();
        auto* child = new QWidget(root.get());
        auto* grandChild = new QWidget(child);

        // An empty scope on child makes child and its descendants resolve to dark while the
        // application is light; root and unrelated widgets keep the application's palette.
        vorlin::setThemeScope(child, std::nullopt);
        QCOMPARE(vorlin::tokens(grandChild), VorlinColors::dark());
        QCOMPARE(vorlin::tokens(child), VorlinColors::dark());
        QCOMPARE(vorlin::tokens(root.get()), VorlinColors::light());
        QCOMPARE(vorlin::tokens(&outside), VorlinColors::light());

        vorlin::setApplicationTokens(&VorlinColors::dark());
        vorlin::setThemeScope(root.get(), VorlinColors::light());
        QCOMPARE(vorlin::tokens(root.get()), VorlinColors::light());
        // grandChild finds child's scope before root's, so the light scope on root does not reach
        // it.
        QCOMPARE(vorlin::tokens(grandChild), VorlinColors::dark()); // nearest scope wins

        // Once child's scope is cleared, the lookup continues up to root's light scope.
        vorlin::clearThemeScope(child);
        QCOMPARE(vorlin::tokens(grandChild), VorlinColors::light());
        // Destroying root also deletes child and grandChild, and the unrelated widget keeps
        // following the application's dark palette.
        root.reset();
        QCOMPARE(vorlin::tokens(&outside), VorlinColors::dark());
    }
};

QTEST_MAIN(TestVorlinColors)

#include "test_vorlin_colors.moc"
