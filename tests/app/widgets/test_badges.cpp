// Status words, their colours and labels, and the badges, pills and priority badges that paint them.
#include "core/app_theme.h"
#include "widgets/priority_badge.h"
#include "widgets/status_badge.h"

#include <QApplication>
#include <QTest>

using namespace vorlin;

namespace {

using Token = VorlinColors::Token;

// The colour painted at the centre of the badge's dot.
QColor paintedDot(QWidget& badge, qreal diameter) {
    // Resizing to the size hint first gives the grab the badge's real layout rather than an
    // unsized widget.
    badge.adjustSize();
    const QImage image = badge.grab().toImage();
    // Samples the pixel under the dot's centre, taking the dot to start at the left edge: a
    // diameter of 8 gives qRound(3.5) = 4 and a diameter of 6 gives qRound(2.5) = 3, both at the
    // vertical middle.
    return image.pixelColor(qRound(diameter / 2 - 0.5), badge.height() / 2);
}

} // namespace

// Qt Test runs each private slot as a test function, and a slot named "x_data" supplies the rows
// for "x". Widget tests need the QApplication that QTEST_MAIN creates.
class TestBadges : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and puts the light palette back, because some tests switch
    // to dark and later tests compare against light colours.
    void init() { applyTheme(*qApp, VorlinColors::light()); }

    // The pipeline is exactly these seven words in this order.
    void pipelineOrder() {
        QCOMPARE(pipelineStatuses(), (QStringList{"Interested", "Applied", "In Contact", "Interviewing",
                                                  "Offer Received", "Rejected", "Closed"}));
    }

    // Matching is case-sensitive: "Rejected" is red but "rejected" is faint, and "pending" is
    // amber but "Pending" is faint. The capitalised pipeline words and a set of lower-case words
    // have their own colours, and every other word falls back to the faint token.
    void statusColor_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("token");
        const auto row = [](const char* status, Token token) {
            // A data row needs a non-empty tag, so the empty status is tagged "(none)". The token
            // travels as an int and is cast back to Token when read.
            QTest::newRow(*status ? status : "(none)") << QString::fromUtf8(status) << int(token);
        };
        row("Interested", VorlinColors::statusNeutralToken);
        row("Applied", VorlinColors::statusBlueToken);
        row("In Contact", VorlinColors::statusBlueToken);
        row("Interviewing", VorlinColors::statusAmberToken);
        row("Offer Received", VorlinColors::statusGreenToken);
        row("Rejected", VorlinColors::statusRedToken);
        row("Closed", VorlinColors::statusMutedToken);
        row("submitted", VorlinColors::statusBlueToken);
        row("acknowledged", VorlinColors::statusBlueToken);
        row("negotiating", VorlinColors::statusBlueToken);
        row("in_progress", VorlinColors::statusAmberToken);
        row("pending", VorlinColors::statusAmberToken);
        row("accepted", VorlinColors::statusGreenToken);
        row("advanced", VorlinColors::statusGreenToken);
        row("offer", VorlinColors::statusGreenToken);
        row("declined", VorlinColors::statusRedToken);
        row("expired", VorlinColors::statusMutedToken);
        row("rejected", VorlinColors::faintToken);
        row("completed", VorlinColors::faintToken);
        row("interested", VorlinColors::faintToken);
        row("offer received", VorlinColors::faintToken);
        row("Pending", VorlinColors::faintToken);
        row("Meeting", VorlinColors::faintToken);
        row("", VorlinColors::faintToken);
    }
    void statusColor() {
        QFETCH(QString, status);
        QFETCH(int, token);
        // Checking both palettes shows the mapping picks a token, not a fixed colour.
        for (const VorlinColors* palette : {&VorlinColors::light(), &VorlinColors::dark()})
            QCOMPARE(vorlin::statusColor(*palette, status), palette->color(Token(token)));
        // Read from the palette of the context.
        QCOMPARE(vorlin::statusColor(nullptr, status), VorlinColors::light().color(Token(token)));
    }

    // The soft colour of "Interviewing" is the amber tint of whichever palette is passed.
    void softColourOfInterviewing() {
        QCOMPARE(statusSoftColor(VorlinColors::light(), QStringLiteral("Interviewing")),
                 VorlinColors::light().statusAmberTint());
        QCOMPARE(statusSoftColor(VorlinColors::dark(), QStringLiteral("Interviewing")),
                 VorlinColors::dark().statusAmberTint());
    }

    // Only statuses with underscores are rewritten. Each underscore becomes a space and the first
    // letter of each piece is upper-cased, while the rest of the piece stays as written. An empty
    // piece, as in "on__hold" or at either end, leaves its space with no letter to raise.
    void statusLabel_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::newRow("acknowledged") << "acknowledged"
                                      << "acknowledged";
        QTest::newRow("pending") << "pending"
                                 << "pending";
        QTest::newRow("Offer Received") << "Offer Received"
                                        << "Offer Received";
        QTest::newRow("in_progress") << "in_progress"
                                     << "In Progress";
        QTest::newRow("two underscores") << "on__hold"
                                         << "On  Hold";
        QTest::newRow("rest unchanged") << "wAIT_fOR_iT"
                                        << "WAIT FOR IT";
        QTest::newRow("leading underscore") << "_x"
                                            << " X";
        QTest::newRow("trailing underscore") << "x_"
                                             << "X ";
        QTest::newRow("empty") << ""
                               << "";
    }
    void statusLabel() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QCOMPARE(vorlin::statusLabel(status), label);
        // A badge shows the same label the free function produces.
        QCOMPARE(StatusBadge(status).label(), label);
    }

    // A small badge has a 6-pixel dot and is 11 pixels high, and a medium badge has an 8-pixel dot
    // and is 13 pixels high.
    void badgeSizes_data() {
        QTest::addColumn<bool>("medium");
        QTest::addColumn<qreal>("diameter");
        QTest::addColumn<int>("height");
        QTest::newRow("small") << false << 6.0 << 11;
        QTest::newRow("medium") << true << 8.0 << 13;
    }
    void badgeSizes() {
        QFETCH(bool, medium);
        QFETCH(qreal, diameter);
        QFETCH(int, height);
        const StatusBadgeSize size = medium ? StatusBadgeSize::medium : StatusBadgeSize::small;
        StatusBadge badge(QStringLiteral("Interviewing"), size);
        QCOMPARE(badge.sizeHint().height(), height);
        // Dot, gap and label side by side: the badge is as narrow as its content.
        StatusBadge longer(QStringLiteral("Interviewing again"), size);
        // Longer text must give a wider hint, so the width cannot be fixed.
        QVERIFY(longer.sizeHint().width() > badge.sizeHint().width());
        // "Interviewing" maps to amber, so the painted dot is the light palette's amber.
        QCOMPARE(paintedDot(badge, diameter), VorlinColors::light().statusAmber());
    }

    // The badge is built under the light theme. After the switch, both the reported dot colour and
    // the painted pixel must follow the dark palette, so the colour cannot be fixed when the badge
    // is built.
    void badgeRepaintsAfterThemeSwitch() {
        StatusBadge badge(QStringLiteral("Applied"), StatusBadgeSize::medium);
        QCOMPARE(paintedDot(badge, 8), VorlinColors::light().statusBlue());
        applyTheme(*qApp, VorlinColors::dark());
        QCOMPARE(badge.dotColor(), VorlinColors::dark().statusBlue());
        QCOMPARE(paintedDot(badge, 8), VorlinColors::dark().statusBlue());
    }

    // Pills and badges use different tokens for the same word: a "Closed" or "expired" pill dot is
    // muted, while a "Closed" badge dot is statusMuted.
    void closedPillDotIsMutedButBadgeDotIsStatusMuted() {
        const VorlinColors& p = VorlinColors::light();
        StatusPill pill(QStringLiteral("Closed"), QStringLiteral("Closed"));
        QCOMPARE(pill.dotColor(), p.muted());
        StatusPill expired(QStringLiteral("expired"), QStringLiteral("Expired"));
        QCOMPARE(expired.dotColor(), p.muted());
        StatusBadge badge(QStringLiteral("Closed"), StatusBadgeSize::medium);
        QCOMPARE(badge.dotColor(), p.statusMuted());
        QCOMPARE(paintedDot(badge, 8), p.statusMuted());
    }

    // The second row passes explicit colours that must override the amber and tint the status
    // would otherwise give.
    void pillColours_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("dot");
        QTest::addColumn<QColor>("background");
        const VorlinColors& p = VorlinColors::light();
        QTest::newRow("Interviewing") << "Interviewing" << p.statusAmber() << p.statusAmberTint();
        QTest::newRow("given colours win") << "Interviewing" << QColor(Qt::red) << QColor(Qt::blue);
    }
    void pillColours() {
        QFETCH(QString, status);
        QFETCH(QColor, dot);
        QFETCH(QColor, background);
        // The data tag decides whether the colours are passed. The first row passes nullopt so the
        // pill derives both colours from the status.
        const bool given = QTest::currentDataTag() == QByteArray("given colours win");
        StatusPill pill(status, QStringLiteral("video"), given ? std::optional<QColor>(dot) : std::nullopt,
                        given ? std::optional<QColor>(background) : std::nullopt);
        QCOMPARE(pill.dotColor(), dot);
        QCOMPARE(pill.background(), background);
        // A pill is 22 pixels high, so row 11 is its vertical middle.
        QCOMPARE(pill.sizeHint().height(), 22);
        pill.resize(pill.sizeHint());
        const QImage image = pill.grab().toImage();
        // Left inner space 6, dot 7: its centre is at x 9.5.
        QCOMPARE(image.pixelColor(9, 11), dot);
        // Only an opaque background can be read back exactly, because a translucent one is blended
        // with whatever lies underneath. x 3 lies in the left inner space before the dot.
        if (background.alpha() == 255)
            QCOMPARE(image.pixelColor(3, 11), background);
    }

    // A spec given as tokens rather than colours makes the pill resolve them again after a theme
    // switch, for the background as well as the dot.
    void pillColoursFromTokensFollowTheTheme() {
        StatusPillSpec spec;
        spec.label = QStringLiteral("Action due");
        spec.dotToken = VorlinColors::accentToken;
        spec.backgroundToken = VorlinColors::accentTintToken;
        StatusPill pill(spec);
        QCOMPARE(pill.dotColor(), VorlinColors::light().accent());
        applyTheme(*qApp, VorlinColors::dark());
        QCOMPARE(pill.dotColor(), VorlinColors::dark().accent());
        QCOMPARE(pill.background(), VorlinColors::dark().accentTint());
    }

    // Only the exact lower-case words "high" and "medium" get their own icon, colour and label.
    // Any other word, a capitalised "High", or no priority at all falls back to the "low" look.
    void priority_data() {
        QTest::addColumn<QString>("priority"); // "(none)" for none
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("token");
        QTest::addColumn<QString>("label");
        QTest::newRow("high") << "high"
                              << "keyboard_arrow_up" << int(VorlinColors::dangerToken) << "High";
        QTest::newRow("medium") << "medium"
                                << "drag_handle" << int(VorlinColors::warningToken) << "Medium";
        QTest::newRow("low") << "low"
                             << "keyboard_arrow_down" << int(VorlinColors::faintToken) << "Low";
        QTest::newRow("unknown") << "urgent"
                                 << "keyboard_arrow_down" << int(VorlinColors::faintToken) << "Low";
        QTest::newRow("case counts") << "High"
                                     << "keyboard_arrow_down" << int(VorlinColors::faintToken) << "Low";
        QTest::newRow("none") << "(none)"
                              << "keyboard_arrow_down" << int(VorlinColors::faintToken) << "Low";
    }
    void priority() {
        QFETCH(QString, priority);
        QFETCH(QString, icon);
        QFETCH(int, token);
        QFETCH(QString, label);
        // The "(none)" marker in the table becomes an empty optional, testing a badge built with
        // no priority.
        const std::optional<QString> word =
            priority == QLatin1String("(none)") ? std::nullopt : std::optional<QString>(priority);
        PriorityBadge badge(word);
        QCOMPARE(badge.iconName(), icon);
        QCOMPARE(badge.iconColor(), VorlinColors::light().color(Token(token)));
        QCOMPARE(badge.label(), label);
        // Every priority badge hints a height of 16, whatever its word.
        QCOMPARE(badge.sizeHint().height(), 16);
    }
};

QTEST_MAIN(TestBadges)

#include "test_badges.moc"
