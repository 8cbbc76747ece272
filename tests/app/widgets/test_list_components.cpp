// The shared list and layout components and the detail pages' loading and error views.
#include "core/app_theme.h"
#include "screens/companies/company_rows.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/empty_state.h"
#include "widgets/grouped_card.h"
#include "widgets/icon_text_button.h"
#include "widgets/list_row_painter.h"
#include "widgets/load_failure.h"
#include "widgets/painted_list.h"
#include "widgets/section_header.h"
#include "widgets/segmented_control.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <ui/button_text.h>
#include <ui/centered_message.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <iterator>
#include <stdexcept>

using namespace vorlin;

namespace {

// A named change to a StyledText. Plain function pointers let the table be a constant array of
// captureless lambdas.
struct TextChange {
    const char* name;
    void (*apply)(StyledText&);
};

// Each entry's name becomes a data tag, and its index is the row's value. The last three also turn
// wrapping on together with their own change.
const TextChange textChanges[] = {
    {"text", [](StyledText& t) { t.setText(QStringLiteral("Sign In")); }},
    {"weight", [](StyledText& t) { t.setWeight(700); }},
    {"size", [](StyledText& t) { t.setSize(22); }},
    {"letter spacing", [](StyledText& t) { t.setLetterSpacing(1.5); }},
    {"role", [](StyledText& t) { t.setRole(TextRole::HeadlineLarge); }},
    {"wrap", [](StyledText& t) { t.setWrap(true); }},
    {"wrap to one line",
     [](StyledText& t) {
         t.setWrap(true);
         t.setMaxLines(1);
     }},
    {"line height",
     [](StyledText& t) {
         t.setWrap(true);
         t.setLineHeight(2);
     }},
    {"paragraphs",
     [](StyledText& t) {
         t.setWrap(true);
         t.setText(QStringLiteral("One\nTwo three four five six"));
     }},
};

} // namespace

class TestListComponents : public QObject {
    Q_OBJECT

private slots:
    void init() { applyTheme(*qApp, VorlinColors::light()); }

    // A button must appear only when there is both a non-empty label and an action. Either one
    // alone gives no button.
    void emptyStateButton_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("button");
        QTest::newRow("label and action") << "Add company" << true << true;
        QTest::newRow("label only") << "Add company" << false << false;
        QTest::newRow("action only") << "" << true << false;
        QTest::newRow("neither") << "" << false << false;
    }
    void emptyStateButton() {
        QFETCH(QString, label);
        QFETCH(bool, withAction);
        QFETCH(bool, button);
        int runs = 0;
        // Left as an empty std::function when withAction is false.
        std::function<void()> action;
        if (withAction)
            action = [&runs] { ++runs; };
        EmptyState state(QStringLiteral("business"), QStringLiteral("No companies yet"),
                         QStringLiteral("Add a company to start."), label, action);
        state.resize(600, 400);
        state.show();
        QCOMPARE(state.title(), QStringLiteral("No companies yet"));
        QCOMPARE(state.message(), QStringLiteral("Add a company to start."));
        QCOMPARE(state.actionButton() != nullptr, button);
        // Checks the child widgets as well as actionButton(): exactly one QPushButton, or none at
        // all.
        QCOMPARE(state.findChildren<QPushButton*>().size(), button ? 1 : 0);
        if (!button)
            return;
        QCOMPARE(state.actionButton()->text(), label);
        QTest::mouseClick(state.actionButton(), Qt::LeftButton);
        QCOMPARE(runs, 1);
    }

    // The message is long enough that, at the capped content width, it wraps onto more than one
    // line.
    void emptyStateLayout() {
        EmptyState state(QStringLiteral("business"), QStringLiteral("No companies yet"),
                         QStringLiteral("A message long enough to wrap onto more than one line when the "
                                        "content is held to its widest allowed size, which it is here."));
        state.resize(1000, 600);
        state.show();
        QVERIFY(QTest::qWaitForWindowExposed(&state));
        const QWidget* content = state.findChild<QWidget*>(QStringLiteral("emptyStateContent"));
        const QWidget* icon = state.findChild<QWidget*>(QStringLiteral("emptyStateIcon"));
        const QWidget* title = state.findChild<QWidget*>(QStringLiteral("emptyStateTitle"));
        const QWidget* message = state.findChild<QWidget*>(QStringLiteral("emptyStateMessage"));
        QVERIFY(content && icon && title && message);
        // In a 1000-pixel-wide state, the content is held to EmptyState::maxWidth and centred to
        // within one pixel on both axes.
        QCOMPARE(content->width(), EmptyState::maxWidth);
        // Centred in the space it is given.
        QVERIFY(qAbs(content->geometry().center().x() - state.rect().center().x()) <= 1);
        QVERIFY(qAbs(content->geometry().center().y() - state.rect().center().y()) <= 1);
        // Inside the content, the icon sits 24 in and 40 down at 40×40. The title starts at 40 +
        // 40 + 20 = 100. geometry().bottom() is the last pixel row, hence the + 1 before each gap:
        // 12 to the message, and 40 below the message to the content's end.
        QCOMPARE(icon->geometry(), QRect(24, 40, 40, 40));
        QCOMPARE(title->y(), 40 + 40 + 20);
        QCOMPARE(title->x(), 24);
        QCOMPARE(message->y(), title->geometry().bottom() + 1 + 12);
        QCOMPARE(content->height(), message->geometry().bottom() + 1 + 40);
        QVERIFY(static_cast<const StyledText*>(message)->shownLineCount() > 1);
        QCOMPARE(static_cast<const StyledText*>(message)->currentColor(), VorlinColors::light().muted());
    }

    // The number of dividers is one less than the number of items, and never below zero.
    void groupedCardDividers_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("dividers");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("two") << 2 << 1;
        QTest::newRow("three") << 3 << 2;
    }
    void groupedCardDividers() {
        QFETCH(int, items);
        QFETCH(int, dividers);
        QList<QWidget*> rows;
        for (int i = 0; i < items; ++i) {
            auto* row = new QLabel(QStringLiteral("row %1").arg(i));
            row->setObjectName(QStringLiteral("row%1").arg(i));
            rows << row;
        }
        GroupedCard card(rows);
        // Sized to the height the card itself asks for, so every row gets laid out.
        card.resize(300, card.sizeHint().height());
        card.show();
        QCOMPARE(card.dividerCount(), dividers);
        const QList<QWidget*> lines = card.findChildren<QWidget*>(QStringLiteral("groupedCardDivider"));
        QCOMPARE(lines.size(), dividers);
        // Each divider lies between two neighbours, in order.
        for (int i = 0; i + 1 < items; ++i) {
            const QWidget* above = card.findChild<QWidget*>(QStringLiteral("row%1").arg(i));
            const QWidget* below = card.findChild<QWidget*>(QStringLiteral("row%1").arg(i + 1));
            QVERIFY(above->geometry().bottom() < below->y());
            QCOMPARE(below->y() - above->geometry().bottom() - 1, 1);
        }
        // Emptying the card must drop every divider and leave no QLabel among its children.
        card.setItems({});
        QCOMPARE(card.dividerCount(), 0);
        QVERIFY(card.findChildren<QLabel*>().isEmpty());
    }

    void groupedCardPaintsDividerIndentedAndRoundsCorners() {
        auto* top = new QWidget;
        top->setFixedHeight(40);
        auto* bottom = new QWidget;
        bottom->setFixedHeight(40);
        QWidget page;
        page.setAutoFillBackground(true);
        auto* card = new GroupedCard({top, bottom}, &page);
        // 81 is the two 40-pixel rows plus the 1-pixel divider, which therefore lies at y = 40
        // inside the card.
        card->setGeometry(10, 10, 200, 81);
        page.resize(220, 101);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QImage image = card->grab().toImage();
        const VorlinColors& p = VorlinColors::light();
        const int dividerY = 40;
        // At x = 8 the divider line has not begun, so the surface shows. By x = 20 the line has
        // started. The indent begins somewhere between the two.
        QCOMPARE(image.pixelColor(8, dividerY), p.surface());
        QVERIFY(image.pixelColor(16 + 4, dividerY) != p.surface());
        // Outside the rounded corner the page shows through.
        QCOMPARE(image.pixelColor(0, 0), page.palette().color(QPalette::Window));
    }

    // The chip shows the label, a middle dot, then the count. A count of 0 is still shown.
    void chipText_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("count") << "Applied" << 4 << QString::fromUtf8("Applied \u00B7 4");
        QTest::newRow("zero still shown") << "Closed" << 0 << QString::fromUtf8("Closed \u00B7 0");
    }
    void chipText() {
        QFETCH(QString, label);
        QFETCH(int, count);
        QFETCH(QString, text);
        VorlinChip chip(label, count, false);
        QCOMPARE(chip.displayText(), text);
        QCOMPARE(chip.sizeHint().height(), 28);
    }

    // Selected chips use accent text on the accent tint, with the accent at 45% opacity as the
    // outline. Other chips use ink2 on raised, outlined by line.
    void chipColours_data() {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("outline");
        const VorlinColors& p = VorlinColors::light();
        QColor faded = p.accent();
        faded.setAlphaF(0.45);
        QTest::newRow("selected") << true << p.accent() << p.accentTint() << faded;
        QTest::newRow("not selected") << false << p.ink2() << p.raised() << p.line();
    }
    void chipColours() {
        QFETCH(bool, selected);
        QFETCH(QColor, text);
        QFETCH(QColor, fill);
        QFETCH(QColor, outline);
        VorlinChip chip(QStringLiteral("All"), 3, selected);
        QCOMPARE(chip.textColor(), text);
        QCOMPARE(chip.fillColor(), fill);
        // rgba() compares only the packed colour values, so an outline held in a different colour
        // spec still matches.
        QCOMPARE(chip.outlineColor().rgba(), outline.rgba());
    }

    // A click runs the action but does not select the chip; selection is set from outside.
    // setSelected starts a fade: the text colour changes at once, while the fill reaches the
    // accent tint only once the fade ends, within 2000 ms.
    void chipTapAndFade() {
        int taps = 0;
        VorlinChip chip(QStringLiteral("Applied"), 2, false, [&taps] { ++taps; });
        chip.resize(chip.sizeHint());
        chip.show();
        QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QVERIFY(!chip.isSelected()); // the screen decides
        chip.setSelected(true);
        QVERIFY(chip.isAnimating());
        QCOMPARE(chip.textColor(), VorlinColors::light().accent());
        QTRY_VERIFY_WITH_TIMEOUT(!chip.isAnimating(), 2000);
        QCOMPARE(chip.fillColor(), VorlinColors::light().accentTint());
        VorlinChip quiet(QStringLiteral("Applied"), 2, false);
        quiet.show();
        // A chip made without an action is clicked too; nothing is expected to happen.
        QTest::mouseClick(&quiet, Qt::LeftButton); // no action: nothing happens
    }

    void listRowLayout() {
        const ListRowPainter::Content withSubtitle{Qt::red,
                                                   std::nullopt,
                                                   QStringLiteral("Acme"),
                                                   QStringLiteral("Software"),
                                                   std::nullopt,
                                                   QStringLiteral("08 Mar")};
        // For a 500×44 row the dot is 8 pixels square at x = 16 + 3, and vertically centred: (44 −
        // 8) / 2 = 18. The title starts at 16 + 14 + 12 = 42, the subtitle 12 after the title's
        // right edge, and the trailing date ends 16 from the right, at 484.
        const QRect rect(0, 0, 500, 44);
        const ListRowPainter::Geometry g = ListRowPainter::layout(rect, withSubtitle);
        QCOMPARE(g.dot, QRectF(16 + 3, 18, 8, 8));
        QCOMPARE(g.title.left(), 16.0 + 14 + 12);
        QCOMPARE(g.subtitle.left(), g.title.right() + 12);
        QCOMPARE(g.trailing.right(), 500.0 - 16);
        // One baseline for title and subtitle.
        const qreal titleBaseline =
            g.title.top() + baselineInLineBox(ListRowPainter::titleFont(), g.title.height());
        const qreal subtitleBaseline =
            g.subtitle.top() + baselineInLineBox(ListRowPainter::subtitleFont(), g.subtitle.height());
        QVERIFY(qAbs(titleBaseline - subtitleBaseline) < 0.01);

        ListRowPainter::Content noSubtitle = withSubtitle;
        // Without a subtitle the subtitle box is null and its shown text is empty. The title keeps
        // the same left edge.
        noSubtitle.subtitle.clear();
        const ListRowPainter::Geometry bare = ListRowPainter::layout(rect, noSubtitle);
        QVERIFY(bare.subtitle.isNull());
        QCOMPARE(ListRowPainter::shownSubtitle(rect, noSubtitle), QString());
        QCOMPARE(bare.title.left(), g.title.left());

        // An ampersand is painted as written.
        ListRowPainter::Content ampersand = noSubtitle;
        ampersand.title = QStringLiteral("R&D");
        QCOMPARE(ListRowPainter::shownTitle(rect, ampersand), QStringLiteral("R&D"));
    }

    void listRowLongTitleIsCutAndKeepsPillAndDate() {
        StatusPillSpec pill;
        pill.label = QStringLiteral("Action due");
        pill.dotToken = VorlinColors::accentToken;
        pill.backgroundToken = VorlinColors::accentTintToken;
        // A title of 200 'W's is far too wide for a 360-pixel row. The date keeps its place 16
        // from the right, with the pill 12 to its left, and the title ends at least 12 before the
        // pill.
        const ListRowPainter::Content content{Qt::red,   std::nullopt, QString(200, QLatin1Char('W')),
                                              QString(), pill,         QStringLiteral("08 Mar")};
        const QRect rect(0, 0, 360, 44);
        const ListRowPainter::Geometry g = ListRowPainter::layout(rect, content);
        QCOMPARE(g.trailing.right(), 360.0 - 16);
        QCOMPARE(g.pill.right(), g.trailing.left() - 12);
        QVERIFY(g.title.right() <= g.pill.left() - 12 + 0.01);
        // The cut title ends with an ellipsis (U+2026), and its measured width fits the title box
        // within 0.01.
        const QString shown = ListRowPainter::shownTitle(rect, content);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(textAdvance(ListRowPainter::titleFont(), shown) <= g.title.width() + 0.01);
    }

    void companyRowsTapAndHeight() {
        const auto company = [](const char* id, const char* name) {
            Company c;
            c.id = QLatin1String(id);
            c.name = QLatin1String(name);
            c.updatedAt = QDateTime(QDate(2026, 3, 8), QTime(12, 0));
            return c;
        };
        PaintedListView list;
        // Two companies, shown in index order 0 and 1, with an empty second set.
        list.present(CompanyRows::rows(std::make_shared<const CompanyIndex>(
                                           QList<Company>{company("c1", "Acme"), company("c2", "Globex")}),
                                       std::make_shared<const std::vector<int>>(std::vector<int>{0, 1}), {},
                                       &list, std::make_shared<ListRowPainter::TextWidths>()));
        list.resize(400, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QModelIndex second = list.model()->index(1, 0);
        // The second row holds the divider above it.
        QCOMPARE(list.visualRect(second).height(), ListRowPainter::height + 1);
        QSignalSpy taps(&list, &QListView::clicked);
        // A click in the middle of the second row emits clicked once, and that index carries the
        // id c2 in IdRole.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(second).center());
        QCOMPARE(taps.size(), 1);
        QCOMPARE(taps.at(0).at(0).toModelIndex().data(CompanyRows::IdRole).toString(), QStringLiteral("c2"));
    }

    void ampersandShownAsWrittenWithNoMnemonic_data() {
        QTest::addColumn<std::function<QAbstractButton*(QWidget*)>>("make");
        QTest::addColumn<QString>("name");
        const QString label = QStringLiteral("R&D");
        // Each row builds a different kind of button labelled "R&D". The chip's expected name also
        // carries its count, "R&D · 2".
        QTest::newRow("chip") << std::function([label](QWidget* parent) -> QAbstractButton* {
            auto* chip = new VorlinChip(label, 2, false, {}, parent);
            return chip;
        }) << QString::fromUtf8("R&D \u00B7 2");
        QTest::newRow("icon text button") << std::function([label](QWidget* parent) -> QAbstractButton* {
            return new IconTextButton(QStringLiteral("add"), 18, label, QApplication::font(), true, parent);
        }) << label;
        QTest::newRow("section action") << std::function([label](QWidget* parent) -> QAbstractButton* {
            return (new SectionHeader(
                        QStringLiteral("Notes"), [] {}, label, parent))
                ->actionButton();
        }) << label;
        QTest::newRow("segment") << std::function([label](QWidget* parent) -> QAbstractButton* {
            auto* control =
                new SegmentedControl({{label, QString()}, {QStringLiteral("Other"), QString()}}, 0, parent);
            // value(0) gives null if the control has no button children, which QVERIFY(button)
            // then catches.
            return control->findChildren<QAbstractButton*>().value(0);
        }) << label;
    }
    void ampersandShownAsWrittenWithNoMnemonic() {
        QFETCH(std::function<QAbstractButton*(QWidget*)>, make);
        QFETCH(QString, name);
        QWidget host;
        QAbstractButton* button = make(&host);
        QVERIFY(button);
        // No shortcut means the ampersand made no mnemonic. The accessible name and shownText of
        // the button's text must both equal the expected name.
        QVERIFY(button->shortcut().isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), name);
        QCOMPARE(kit::ui::shownText(button->text()), name);
    }

    void sectionHeader() {
        SectionHeader plain(QStringLiteral("Recent activity"));
        // A plain header shows its title in capitals in the faint colour, is 32 pixels tall, and
        // has no action button.
        QCOMPARE(plain.shownTitle(), QStringLiteral("RECENT ACTIVITY"));
        QVERIFY(!plain.actionButton());
        QCOMPARE(plain.sizeHint().height(), 32);
        QCOMPARE(plain.findChild<StyledText*>()->currentColor(), VorlinColors::light().faint());

        int runs = 0;
        SectionHeader withAction(QStringLiteral("Upcoming"), [&runs] { ++runs; });
        withAction.resize(400, 32);
        withAction.show();
        QAbstractButton* button = withAction.actionButton();
        QVERIFY(button);
        // With an action the button reads "View all" and fills the 32-pixel height. Its right edge
        // at 399 (x + width − 1) is flush with the 400-pixel header.
        QCOMPARE(button->text(), QStringLiteral("View all"));
        QCOMPARE(button->height(), 32);
        QCOMPARE(button->geometry().right(), 399);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(runs, 1);
    }

    void styledTextIsPlainAndCutToLines() {
        // The markup is shown as plain text. Held to 80 pixels and two lines, the text is cut.
        StyledText text(QStringLiteral("<b>bold</b> one two three four five six seven eight nine ten"),
                        TextRole::BodyMedium);
        text.setWrap(true);
        text.setMaxLines(2);
        text.resize(80, text.heightForWidth(80));
        QCOMPARE(text.shownLineCount(), 2);
        QVERIFY(text.isTruncated());
        // Two lines of 14-pixel text at a 1.429 line height give 2 × 14 × 1.429 = 40.012, rounded
        // up to 41.
        QCOMPARE(text.height(), qCeil(2 * 14 * 1.429));
        // A limit of 0 lifts the cap: the text is no longer cut and shows more than two lines.
        text.setMaxLines(0);
        text.resize(80, text.heightForWidth(80));
        QVERIFY(!text.isTruncated());
        QVERIFY(text.shownLineCount() > 2);
    }

    // What a text measured before a change must equal what a new one with the change measures.
    void styledTextMeasuresFollowChanges_data() {
        // One data row for each entry in textChanges.
        QTest::addColumn<int>("change");
        for (int i = 0; i < int(std::size(textChanges)); ++i)
            QTest::newRow(textChanges[i].name) << i;
    }

    void styledTextMeasuresFollowChanges() {
        QFETCH(int, change);
        const auto apply = textChanges[change].apply;
        const QString start = QStringLiteral("Welcome back, enter your credentials");
        // `measured` has its size hint, cut state and height-for-width worked out before the
        // change. Any value kept from that point must be refreshed by the change to match a
        // `fresh` text built with it.
        StyledText measured(start, TextRole::BodyMedium);
        measured.resize(120, 20);
        const QSize before = measured.sizeHint();
        QVERIFY(measured.isTruncated());
        measured.heightForWidth(120);
        apply(measured);
        StyledText fresh(start, TextRole::BodyMedium);
        apply(fresh);
        fresh.resize(120, 20);
        QCOMPARE(measured.sizeHint(), fresh.sizeHint());
        // Each change must show up, either as a new size hint or through height-for-width.
        QVERIFY(measured.sizeHint() != before || measured.hasHeightForWidth());
        QCOMPARE(measured.heightForWidth(120), fresh.heightForWidth(120));
        QCOMPARE(measured.isTruncated(), fresh.isTruncated());
        QCOMPARE(measured.shownLineCount(), fresh.shownLineCount());
        // Widening both texts to 400 checks that the cut state and line count also follow a later
        // resize in the same way.
        measured.resize(400, 20);
        fresh.resize(400, 20);
        QCOMPARE(measured.isTruncated(), fresh.isTruncated());
        QCOMPARE(measured.shownLineCount(), fresh.shownLineCount());
    }

    // A break inside a one-line text ends what is shown there, whatever the width.
    void styledTextOneLineStopsAtABreak_data() {
        // Rows cover a plain text, a newline and a Unicode line separator. Either break must cut a
        // one-line text, even at 400 pixels.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::newRow("plain") << QStringLiteral("Sign In") << false;
        QTest::newRow("new line") << QStringLiteral("Sign\nIn") << true;
        QTest::newRow("line separator")
            << QStringLiteral("Sign") + QChar(QChar::LineSeparator) + "In" << true;
    }

    void styledTextOneLineStopsAtABreak() {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        StyledText shown(text, TextRole::BodyMedium);
        shown.resize(400, 20);
        QCOMPARE(shown.isTruncated(), cut);
        // The shown line count stays at 1 whether or not the text was cut.
        QCOMPARE(shown.shownLineCount(), 1);
    }

    void detailScaffolds() {
        int backs = 0;
        // The loading page has the title "Loading…" and a CenteredLoading body, and its back
        // button runs the callback once.
        std::unique_ptr<ScaffoldPage> loading(detailLoadingScaffold([&backs] { ++backs; }));
        QCOMPARE(loading->title(), QString::fromUtf8("Loading\u2026"));
        QVERIFY(qobject_cast<kit::ui::CenteredLoading*>(loading->body()));
        loading->resize(400, 300);
        loading->show();
        QTest::mouseClick(loading->backButton(), Qt::LeftButton);
        QCOMPARE(backs, 1);

        int detailRetries = 0;
        std::unique_ptr<ScaffoldPage> error(
            detailErrorScaffold(QStringLiteral("Row <b>gone</b>"), [&] { ++detailRetries; }));
        // The error page has no back button. Its body is a LoadFailure that keeps the message
        // exactly as given, markup included.
        QCOMPARE(error->title(), QStringLiteral("Error"));
        QVERIFY(!error->backButton());
        auto* message = qobject_cast<LoadFailure*>(error->body());
        QVERIFY(message);
        QCOMPARE(message->text(), QStringLiteral("Row <b>gone</b>"));
        // The message label uses plain-text format, so "<b>" is shown rather than turned into
        // bold.
        QCOMPARE(message->findChild<QLabel*>(QStringLiteral("detailErrorText"))->textFormat(), Qt::PlainText);
        // setScaffoldError replaces the message on the existing page. The retry button then runs
        // the retry callback once.
        setScaffoldError(error.get(), QStringLiteral("Still gone"));
        QCOMPARE(message->text(), QStringLiteral("Still gone"));
        message->findChild<QAbstractButton*>(QStringLiteral("detailErrorRetry"))->click();
        QCOMPARE(detailRetries, 1);

        int retries = 0;
        // The inline look puts "Error: " before the message. Its text child and retry button are
        // found by names built from the given name, "linksError".
        LoadFailure inline_({.name = QStringLiteral("linksError"), .look = LoadFailure::Look::inline_},
                            [&] { ++retries; });
        inline_.setError(QStringLiteral("<b>timeout</b>"));
        QCOMPARE(inline_.text(), QStringLiteral("Error: <b>timeout</b>"));
        QCOMPARE(inline_.findChild<StyledText*>(QStringLiteral("linksErrorText"))->text(), inline_.text());
        inline_.findChild<QAbstractButton*>(QStringLiteral("linksErrorRetry"))->click();
        QCOMPARE(retries, 1);
    }

    void errorTexts() {
        // A std::runtime_error gives its message, a thrown int gives "Unknown error", and a null
        // exception pointer gives an empty string.
        QCOMPARE(errorText(std::make_exception_ptr(std::runtime_error("Network unreachable"))),
                 QStringLiteral("Network unreachable"));
        QCOMPARE(errorText(std::make_exception_ptr(42)), QStringLiteral("Unknown error"));
        QCOMPARE(errorText(nullptr), QString());
    }
};

QTEST_MAIN(TestListComponents)

#include "test_list_components.moc"
