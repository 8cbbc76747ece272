// The profile's "Interview Prep" tab: the starter set given once, sections and order, the default
// variant, the question and variant dialogs and refused writes, through the widgets against the local
// backend.
#include "app_fixture.h"
#include "profile_helpers.h"
#include "tab_helpers.h"
#include "widget_helpers.h"

#include "providers/profile_providers.h"
#include "screens/profile/interview_prep_tab.h"
#include "widgets/empty_state.h"
#include "widgets/form_fields.h"
#include "widgets/initial_avatar.h"
#include "widgets/segmented_control.h"
#include "widgets/styled_text.h"

#include <ui/snack_bar.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

using vorlin::ProfileScreen;

namespace {

// Opens the profile screen, then selects Interview Prep and waits as showProfileTab does.
QWidget* openPrep(AppFixture& app) {
    return showProfileTab(openProfile(app), "Interview Prep");
}

// Switching to another tab and back makes the tab load again. The current page must already be the
// profile screen.
QWidget* reopenPrep(AppFixture& app) {
    auto* screen = qobject_cast<ProfileScreen*>(app.currentPage());
    showProfileTab(screen, "Skills");
    return showProfileTab(screen, "Interview Prep");
}

// Visible question cards from top to bottom; collapsed cards count, hidden ones do not.
QList<QWidget*> cards(QWidget* tab) {
    return visibleNamed(tab, "questionCard");
}

QStringList headings(QWidget* tab) {
    QStringList texts;
    for (QWidget* w : visibleNamed(tab, "prepSectionHeading"))
        texts << static_cast<vorlin::StyledText*>(w)->text();
    return texts;
}

// Prompts in the order shown, each with its section: "General|Tell me about yourself."
QStringList shownQuestions(QWidget* tab) {
    // Headings and cards are merged and sorted by height, so each card is labelled with the
    // nearest heading above it. A card above every heading would get an empty section.
    QList<QWidget*> items = visibleNamed(tab, "prepSectionHeading") + cards(tab);
    std::sort(items.begin(), items.end(), [](QWidget* a, QWidget* b) {
        return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
    });
    QStringList shown;
    QString section;
    for (QWidget* w : items) {
        if (w->objectName() == "prepSectionHeading")
            section = static_cast<vorlin::StyledText*>(w)->text();
        else
            shown << section + "|" + shownText(w, "questionPrompt");
    }
    return shown;
}

// Returns the first visible card with that prompt, and throws otherwise, so a missing card fails
// at the lookup.
QWidget* cardOf(QWidget* tab, const QString& prompt) {
    for (QWidget* card : cards(tab))
        if (shownText(card, "questionPrompt") == prompt)
            return card;
    throw std::runtime_error("no card " + prompt.toStdString());
}

// Lines a multi-line field shows at once.
int visibleLines(QPlainTextEdit* edit) {
    // The text room is the viewport height less the document margin at top and bottom, divided by
    // the line spacing. The 0.05 absorbs rounding: 79.96 px over 20 px lines is 3.998, which
    // becomes 4 instead of 3.
    const qreal room = edit->viewport()->height() - 2 * edit->document()->documentMargin();
    return static_cast<int>(room / QFontMetricsF(edit->font()).lineSpacing() + 0.05);
}

// Widgets of `root`'s layouts that stick out of their parent or overlap a sibling (the rows of a
// scrolled form may lie beyond the view, not beyond the form).
QStringList clipped(QWidget* root) {
    QStringList faults;
    // Every descendant, plus the root itself, may own a layout.
    QList<QWidget*> containers = root->findChildren<QWidget*>();
    containers.prepend(root);
    for (QWidget* parent : containers) {
        QLayout* layout = parent->layout();
        // Widgets without a layout, and hidden ones, are skipped.
        if (!layout || !parent->isVisible())
            continue;
        QList<QWidget*> placed;
        // Only direct, visible children managed by this layout are compared; other children
        // positioned freely are ignored.
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible() && layout->indexOf(child) >= 0)
                placed << child;
        for (QWidget* child : placed) {
            // A child whose geometry is not wholly inside its parent's rect is reported as out of
            // it.
            if (!parent->rect().contains(child->geometry()))
                faults << child->objectName() + " out of " + parent->objectName();
            for (QWidget* other : placed)
                if (other != child && child->geometry().intersects(other->geometry()) &&
                    child->objectName() < other->objectName())
                    faults << child->objectName() + " over " + other->objectName();
        }
    }
    return faults;
}

void triggerMenu(QWidget* owner, const QString& menu, const QString& entry) {
    // Every menu with that name is searched and the first matching entry is triggered directly,
    // without opening the menu; no match throws.
    for (QMenu* m : owner->findChildren<QMenu*>(menu))
        for (QAction* action : m->actions())
            if (action->text() == entry) {
                action->trigger();
                return;
            }
    throw std::runtime_error("no menu entry " + entry.toStdString());
}

QStringList menuEntries(QWidget* owner, const QString& menu) {
    QStringList entries;
    // findChild gives the first menu with that name, and its entries come back in menu order.
    for (QAction* action : owner->findChild<QMenu*>(menu)->actions())
        entries << action->text();
    return entries;
}

void expand(QWidget* card) {
    // Clicks near the top-left of the prompt's parent, the card's header row, to open the card's
    // body.
    auto* header = card->findChild<QWidget*>("questionPrompt")->parentWidget();
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(4, 4));
}

QList<QWidget*> tiles(QWidget* card) {
    // Visible variant tiles of one card, top to bottom.
    return visibleNamed(card, "variantTile");
}

// All pills, visible or not, are read in child order.
QStringList pills(QWidget* tile) {
    QStringList texts;
    for (QWidget* pill : tile->findChildren<QWidget*>("variantPill"))
        texts << shownText(pill, "pillText");
    return texts;
}

// Seeds nothing: the profile row already says so.
void markSeeded(AppFixture& app) {
    // With the flag already set the starter questions are not added, so a test starts with only
    // the rows it inserts.
    insertProfile(app, {{"interview_prep_seeded", true}});
}

QString question(AppFixture& app, const QString& prompt, const QString& category = "general",
                 int position = 0) {
    // Returns the new row's id so variants can be attached to it. Category and position default to
    // "general" and 0.
    return app
        .insertRow("interview_questions",
                   {{"prompt", prompt}, {"category", category}, {"position", position}})["id"]
        .toString();
}

QString variant(AppFixture& app, const QString& questionId, const QString& label, bool isDefault,
                QJsonObject extra = {}) {
    // Extra columns are added after these three and may override them.
    QJsonObject row{{"question_id", questionId}, {"variant_label", label}, {"is_default", isDefault}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return app.insertRow("interview_answers", row)["id"].toString();
}

QMap<QString, bool> storedDefaults(AppFixture& app) {
    QMap<QString, bool> defaults;
    // Keyed by label, so two variants sharing a label collapse into one entry.
    for (const QJsonValue& row : app.rows("interview_answers", "select=variant_label,is_default"))
        defaults[row["variant_label"].toString()] = row["is_default"].toBool();
    return defaults;
}

QWidget* waitLoaded(QWidget* tab) {
    waitFor([&] {
        // The tab counts as loaded when the list, the empty block or the error view is visible.
        for (const char* name : {"interviewPrepList", "interviewPrepEmpty", "interviewPrepError"}) {
            auto* w = tab->findChild<QWidget*>(name);
            if (w && w->isVisible())
                return true;
        }
        return false;
    });
    return tab;
}

// Waits for a change's reload to end.
void waitReloaded(AppFixture& app, QWidget* tab, int answerFetches) {
    // The answers fetch count must rise above the value taken before the change, and then the tab
    // must be loaded. Because the count is taken first, a reload that finishes quickly is not
    // missed.
    waitFor([&] { return app.proxy().count("GET", "/rest/v1/interview_answers") > answerFetches; });
    waitLoaded(tab);
}

} // namespace

class TestInterviewPrep : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void starterSetOnce_data() {
        // Seeding must work whether or not a profiles row exists beforehand.
        QTest::addColumn<bool>("withRow");
        QTest::newRow("with a profiles row") << true;
        QTest::newRow("without a profiles row") << false;
    }
    void starterSetOnce() {
        QFETCH(bool, withRow);
        AppFixture app(QStringLiteral("prep-seed"));
        if (withRow)
            insertProfile(app, {{"full_name", "Ada"}});
        // Started only after the optional profile insert, so the first load already sees that row.
        app.start();
        ProfileScreen* screen = openProfile(app);
        auto* tabs = screen->findChild<QTabBar*>("profileTabs");
        // Two loads overlap: the tab is left while the first still runs.
        tabs->setCurrentIndex(5);
        tabs->setCurrentIndex(1);
        QWidget* tab = showProfileTab(screen, "Interview Prep");
        // Fifteen cards, not a multiple of fifteen, shows that the overlapping loads seeded only
        // once.
        QTRY_COMPARE(cards(tab).size(), 15);
        reopenPrep(app);
        // The stored questions match the cards, so no extra copy was written behind the list.
        QCOMPARE(app.rows("interview_questions", "select=id").size(), 15);
        const QJsonObject row = app.rows("profiles", "id=eq." + app.user().id).at(0).toObject();
        // The flag is set and the e-mail filled even when no row existed; when a row existed, its
        // name survives.
        QCOMPARE(row["interview_prep_seeded"].toBool(), true);
        QCOMPARE(row["email"].toString(), app.user().email);
        if (withRow)
            QCOMPARE(row["full_name"].toString(), QStringLiteral("Ada"));

        // A later load: the flag, the questions, the variants.
        app.proxy().requests.clear();
        tab = reopenPrep(app);
        QTRY_COMPARE(cards(tab).size(), 15);
        // A short pause lets any stray request arrive before the log is read.
        QTest::qWait(50);
        QStringList sent;
        for (const ProxiedRequest& r : app.proxy().requests)
            if (r.path.startsWith("/rest/v1/interview") || r.path.startsWith("/rest/v1/profiles"))
                sent << r.method + " " + r.path;
        // Sorted so the order of sending does not matter. Exactly one GET for each table and no
        // writes means the starter set is not written again.
        sent.sort();
        QCOMPARE(sent, (QStringList{"GET /rest/v1/interview_answers", "GET /rest/v1/interview_questions",
                                    "GET /rest/v1/profiles"}));
    }

    void deletedStarterSetStaysGone() {
        AppFixture app(QStringLiteral("prep-gone"));
        app.start();
        QWidget* tab = openPrep(app);
        QTRY_COMPARE(cards(tab).size(), 15);
        // Deletes all of this user's questions directly through the API, outside the application.
        const auto removed = app.api().send(
            "DELETE", "/rest/v1/interview_questions?user_id=eq." + app.user().id, app.user().accessToken);
        // Any 2xx status is accepted.
        QCOMPARE(removed.status / 100, 2);
        // The reload finds no questions but the flag still set, so the starter set is not added
        // back.
        tab = waitLoaded(reopenPrep(app));
        auto* empty = tab->findChild<QWidget*>("interviewPrepEmpty");
        QTRY_VERIFY(empty->isVisible());
        // While the empty block shows, the add button is hidden; the empty block carries its own
        // action.
        QVERIFY(!tab->findChild<QWidget*>("interviewPrepAdd")->isVisible());
        QCOMPARE(app.rows("interview_questions", "select=id").size(), 0);
        // The row the seeding made: the header's empty-name form.
        auto* screen = qobject_cast<ProfileScreen*>(app.currentPage());
        screen->findChild<QTabBar*>("profileTabs")->setCurrentIndex(0);
        // Invalidating the provider makes the header fetch the profile again, so it shows the row
        // that seeding created.
        app.container()->invalidate(vorlin::profileProvider);
        QTRY_COMPARE(shownText(screen, "profileName"), QString());
        // With no name, the avatar falls back to "?".
        QCOMPARE(screen->findChild<vorlin::InitialAvatar*>("profileAvatar")->initial(), QStringLiteral("?"));
    }

    void ownQuestionsWithoutTheFlagAreKept() {
        AppFixture app(QStringLiteral("prep-own"));
        // One own question exists and no flag is set; the load keeps that question and adds no
        // starter set, so it is the only card.
        question(app, "My own question", "technical");
        app.start();
        QWidget* tab = waitLoaded(openPrep(app));
        QTRY_COMPARE(shownQuestions(tab), QStringList{"Technical|My own question"});
    }

    void sectionsAndOrder() {
        AppFixture app(QStringLiteral("prep-order"));
        app.start();
        QWidget* tab = openPrep(app);
        QTRY_COMPARE(cards(tab).size(), 15);
        // The four sections always come in this order, whatever order the questions were stored
        // in.
        QCOMPARE(headings(tab), (QStringList{"General", "Behavioral", "Technical", "System Design"}));
        const QStringList shown = shownQuestions(tab);
        // Checks the first general prompt and the fifth, to pin the order within the starter set's
        // first section.
        QCOMPARE(shown.first(), QStringLiteral("General|Where do you see yourself in 5 years?"));
        QCOMPARE(shown.value(4), QStringLiteral("General|Tell me about yourself."));
        // Indexes 13 and 14, the last two cards, are the system design pair in this order.
        QCOMPARE(shown.value(13), QStringLiteral("System Design|Design a social media feed."));
        QCOMPARE(shown.value(14), QStringLiteral("System Design|Design a URL shortener."));
        // Every card starts collapsed.
        for (QWidget* card : cards(tab))
            QVERIFY(!card->findChild<QWidget*>("questionBody")->isVisible());
    }

    void unknownCategoriesShowNowhere() {
        AppFixture app(QStringLiteral("prep-unknown"));
        markSeeded(app);
        // A category outside the four sections is stored with a variant, but gets neither a card
        // nor a heading.
        const QString odd = question(app, "Odd one", "culture");
        variant(app, odd, "Hidden", false);
        app.start();
        QWidget* tab = waitLoaded(openPrep(app));
        // The list shows rather than the empty block, because a question exists even though none
        // is visible, and the add button stays available.
        QTRY_VERIFY(tab->findChild<QWidget*>("interviewPrepList")->isVisible());
        QCOMPARE(cards(tab).size(), 0);
        QCOMPARE(headings(tab), QStringList());
        QVERIFY(tab->findChild<QWidget*>("interviewPrepAdd")->isVisible());
        QVERIFY(!tab->findChild<QWidget*>("interviewPrepEmpty")->isVisible());

        // Added after start, so the tab has to be reloaded to pick it up.
        question(app, "Visible", "behavioral");
        tab = waitLoaded(reopenPrep(app));
        QTRY_COMPARE(shownQuestions(tab), QStringList{"Behavioral|Visible"});
    }

    void cardTexts() {
        AppFixture app(QStringLiteral("prep-card"));
        markSeeded(app);
        // Stored at positions 3, 2 and 1. The checks find cards by prompt, so they do not depend
        // on order.
        const QString none = question(app, "None", "general", 3);
        const QString one = question(app, "One", "general", 2);
        const QString two = question(app, "Two", "general", 1);
        variant(app, one, "Solo", true, {{"content", "My answer"}, {"tags", QJsonArray{"startup", "lead"}}});
        // STAR parts that are missing or only spaces show no heading, so only SITUATION and RESULT
        // remain.
        variant(app, two, "Story", false,
                {{"format", "star"}, {"situation", "At Acme"}, {"task", "  "}, {"result", "Shipped"}});
        // Content of spaces only still counts as a variant, giving Two its count of 2, but shows
        // the placeholder.
        variant(app, two, "Empty", false, {{"content", "  "}});
        app.start();
        QWidget* tab = waitLoaded(openPrep(app));
        QTRY_COMPARE(cards(tab).size(), 3);
        // No variants reads "No answers yet", while one and two read "1 variant" and "2 variants".
        QCOMPARE(shownText(cardOf(tab, "None"), "questionCount"), QStringLiteral("No answers yet"));
        QCOMPARE(shownText(cardOf(tab, "One"), "questionCount"), QStringLiteral("1 variant"));
        QCOMPARE(shownText(cardOf(tab, "Two"), "questionCount"), QStringLiteral("2 variants"));
        QCOMPARE(menuEntries(cardOf(tab, "One"), "questionMenu"),
                 (QStringList{"Edit question", "Delete question"}));

        expand(cardOf(tab, "None"));
        QTRY_VERIFY(cardOf(tab, "None")->findChild<QWidget*>("questionNoVariants")->isVisible());
        expand(cardOf(tab, "One"));
        QTRY_COMPARE(tiles(cardOf(tab, "One")).size(), 1);
        QWidget* solo = tiles(cardOf(tab, "One"))[0];
        // The Default pill comes first, then the tags in their stored order.
        QCOMPARE(pills(solo), (QStringList{"Default", "startup", "lead"}));
        QCOMPARE(shownText(solo, "variantContent"), QStringLiteral("My answer"));
        QCOMPARE(menuEntries(solo, "variantMenu"), (QStringList{"Edit", "Delete"}));
        expand(cardOf(tab, "Two"));
        QTRY_COMPARE(tiles(cardOf(tab, "Two")).size(), 2);
        for (QWidget* tile : tiles(cardOf(tab, "Two"))) {
            if (shownText(tile, "variantLabel") == "Story") {
                // The STAR variant shows only its STAR pill, because it is not the default.
                QCOMPARE(pills(tile), QStringList{"STAR"});
                QStringList parts;
                for (QWidget* w : visibleNamed(tile, "starHeading"))
                    parts << static_cast<vorlin::StyledText*>(w)->text();
                QCOMPARE(parts, (QStringList{"SITUATION", "RESULT"}));
            } else {
                QCOMPARE(shownText(tile, "variantPlaceholder"),
                         QStringLiteral("No content yet \u2014 tap edit to add."));
                // A variant that is not the default also offers "Set as default"; Solo, the
                // default, offers only Edit and Delete.
                QCOMPARE(menuEntries(tile, "variantMenu"), (QStringList{"Edit", "Set as default", "Delete"}));
            }
        }
    }

    // Three ways to change the first question's default: choose "Set as default" on B, add C
    // ticked as default, or untick A in its edit dialog. The expected defaults are B alone, C
    // alone, and none.
    void defaults_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("defaults"); // of the first question after the action
        QTest::newRow("set as default") << "set" << QStringList{"B"};
        QTest::newRow("new variant ticked") << "new" << QStringList{"C"};
        QTest::newRow("edited default unticked") << "untick" << QStringList{};
    }
    void defaults() {
        QFETCH(QString, action);
        QFETCH(QStringList, defaults);
        AppFixture app(QStringLiteral("prep-defaults"));
        markSeeded(app);
        const QString first = question(app, "First", "general", 2);
        const QString second = question(app, "Second", "general", 1);
        // The second question keeps its own default, Other, whatever is done to the first.
        variant(app, first, "A", true);
        variant(app, first, "B", false);
        variant(app, second, "Other", true);
        app.start();
        QWidget* tab = waitLoaded(openPrep(app));
        QTRY_COMPARE(cards(tab).size(), 2);
        expand(cardOf(tab, "First"));
        QWidget* card = cardOf(tab, "First");
        QTRY_COMPARE(tiles(card).size(), 2);
        auto tileOf = [&](const QString& label) {
            for (QWidget* tile : tiles(cardOf(tab, "First")))
                if (shownText(tile, "variantLabel") == label)
                    return tile;
            throw std::runtime_error("no tile");
        };
        // Counted before the action, so waitReloaded waits for the reload that the action causes.
        const int fetches = app.proxy().count("GET", "/rest/v1/interview_answers");
        if (action == "set") {
            triggerMenu(tileOf("B"), "variantMenu", "Set as default");
        } else if (action == "new") {
            click(card->findChild<QWidget*>("questionAddVariant"));
            QWidget* dialog = waitForDialog(tab);
            typeInto(dialog, "answerLabelField", "C");
            // Ticking the box on a new variant is what makes it replace A as the default.
            dialog->findChild<QCheckBox*>("answerDefaultField")->setChecked(true);
            clickNamed(dialog, "answerDialogSave");
        } else {
            triggerMenu(tileOf("A"), "variantMenu", "Edit");
            QWidget* dialog = waitForDialog(tab);
            QVERIFY(dialog->findChild<QCheckBox*>("answerDefaultField")->isChecked());
            dialog->findChild<QCheckBox*>("answerDefaultField")->setChecked(false);
            clickNamed(dialog, "answerDialogSave");
        }
        waitReloaded(app, tab, fetches);
        // Other staying true shows that the change touched one question only. It is then removed,
        // so just the first question's marks are compared.
        QMap<QString, bool> stored = storedDefaults(app);
        QCOMPARE(stored.value("Other"), true);
        stored.remove("Other");
        QStringList marked;
        // QMap iterates in key order, so the marked labels come out sorted.
        for (auto it = stored.begin(); it != stored.end(); ++it)
            if (it.value())
                marked << it.key();
        QCOMPARE(marked, defaults);
        // Shown again collapsed, with the stored marks.
        QTRY_COMPARE(cards(tab).size(), 2);
        // After the reload the card is rebuilt collapsed.
        QVERIFY(!cardOf(tab, "First")->findChild<QWidget*>("questionBody")->isVisible());
        expand(cardOf(tab, "First"));
        QStringList shownDefaults;
        for (QWidget* tile : tiles(cardOf(tab, "First")))
            if (pills(tile).contains("Default"))
                shownDefaults << shownText(tile, "variantLabel");
        // The pills shown match the stored flags.
        QCOMPARE(shownDefaults, defaults);
    }

    void refusedSwitchKeepsTheDefaults() {
        AppFixture app(QStringLiteral("prep-switch-refused"));
        markSeeded(app);
        const QString first = question(app, "First");
        variant(app, first, "A", true);
        variant(app, first, "B", false);
        app.start();
        QWidget* tab = waitLoaded(openPrep(app));
        QTRY_COMPARE(cards(tab).size(), 1);
        expand(cardOf(tab, "First"));
        QTRY_COMPARE(tiles(cardOf(tab, "First")).size(), 2);
        // Only POSTs whose body is an array are refused, which is the write that setting a default
        // sends. POSTs with a single object still go through.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("POST", "/rest/v1/interview_answers") && r.json().isArray())
                return CannedReply{500, R"({"message":"switch refused"})"};
            return std::nullopt;
        };
        const int fetches = app.proxy().count("GET", "/rest/v1/interview_answers");
        for (QWidget* tile : tiles(cardOf(tab, "First")))
            if (shownText(tile, "variantLabel") == "B")
                triggerMenu(tile, "variantMenu", "Set as default");
        QTRY_COMPARE(kit::ui::shownSnackBarText(tab), QStringLiteral("Failed to save: switch refused"));
        // Even a failed switch reloads the tab, and the stored flags stay as they were: A is the
        // default and B is not.
        waitReloaded(app, tab, fetches);
        QCOMPARE(storedDefaults(app), (QMap<QString, bool>{{"A", true}, {"B", false}}));
        QTRY_COMPARE(cards(tab).size(), 1);
        expand(cardOf(tab, "First"));
        for (QWidget* tile : tiles(cardOf(tab, "First")))
            QCOMPARE(pills(tile).contains("Default"), shownText(tile, "variantLabel") == "A");
    }

    void questionDialog() {
        AppFixture app(QStringLiteral("prep-question"));
        markSeeded(app);
        app.start();
        QWidget* tab = waitLoaded(openPrep(app));
        // A seeded profile with no questions shows the empty block, whose action opens the
        // new-question dialog.
        auto* empty = tab->findChild<vorlin::EmptyState*>("interviewPrepEmpty");
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(empty->title(), QStringLiteral("No prep questions yet"));
        click(empty->actionButton());
        QWidget* dialog = waitForDialog(tab);
        QCOMPARE(shownText(dialog, "questionDialogTitle"), QStringLiteral("New Question"));
        auto* prompt = dialog->findChild<QPlainTextEdit*>("questionPromptField");
        // The prompt field takes focus when the dialog opens.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(prompt));
        QCOMPARE(vorlin::menuValue(dialog->findChild<QComboBox*>("questionCategoryField")),
                 QStringLiteral("general"));
        // A prompt of spaces only is not saved, so the dialog is still on top after a short wait.
        prompt->setPlainText("   ");
        clickNamed(dialog, "questionDialogSave");
        QTest::qWait(50);
        QCOMPARE(topDialog(tab), dialog);
        // Surrounding spaces are trimmed: " Q " is stored as "Q".
        prompt->setPlainText(" Q ");
        clickNamed(dialog, "questionDialogSave");
        QVERIFY(waitForNoDialog(tab));
        QTRY_COMPARE(shownQuestions(tab), QStringList{"General|Q"});
        const QJsonObject row = app.rows("interview_questions", "select=*").at(0).toObject();
        QCOMPARE(row["prompt"].toString(), QStringLiteral("Q"));
        QCOMPARE(row["category"].toString(), QStringLiteral("general"));
        // A new question gets position 0.
        QCOMPARE(row["position"].toInt(), 0);

        // Editing keeps the position; a refused save keeps the dialog open with what was typed.
        app.api().sendJson("PATCH", "/rest/v1/interview_questions?id=eq." + row["id"].toString(),
                           app.user().accessToken, QJsonObject{{"position", 7}});
        tab = waitLoaded(reopenPrep(app));
        QTRY_COMPARE(cards(tab).size(), 1);
        // Refusing POST on this path makes the edit fail, so edits are sent as POST.
        app.proxy().intercept = failing("POST", "/rest/v1/interview_questions", "question refused");
        triggerMenu(cardOf(tab, "Q"), "questionMenu", "Edit question");
        dialog = waitForDialog(tab);
        QCOMPARE(shownText(dialog, "questionDialogTitle"), QStringLiteral("Edit Question"));
        dialog->findChild<QPlainTextEdit*>("questionPromptField")->setPlainText("Why us?");
        vorlin::selectMenuValue(dialog->findChild<QComboBox*>("questionCategoryField"), "technical");
        clickNamed(dialog, "questionDialogSave");
        QTRY_COMPARE(kit::ui::shownSnackBarText(tab), QStringLiteral("Failed to save: question refused"));
        // The same dialog object is checked again: the refusal neither closed it nor rebuilt it.
        QWidget* again = dialog;
        QCOMPARE(topDialog(tab), dialog);
        QCOMPARE(shownText(again, "questionDialogTitle"), QStringLiteral("Edit Question"));
        QCOMPARE(again->findChild<QPlainTextEdit*>("questionPromptField")->toPlainText(),
                 QStringLiteral("Why us?"));
        QCOMPARE(vorlin::menuValue(again->findChild<QComboBox*>("questionCategoryField")),
                 QStringLiteral("technical"));
        // Removing the hook lets the retry through.
        app.proxy().intercept = nullptr;
        clickNamed(again, "questionDialogSave");
        QVERIFY(waitForNoDialog(tab));
        QTRY_COMPARE(shownQuestions(tab), QStringList{"Technical|Why us?"});
        const QJsonArray rows = app.rows("interview_questions", "select=*");
        QCOMPARE(rows.size(), 1);
        // The position set to 7 outside the application survives the edit.
        QCOMPARE(rows[0]["position"].toInt(), 7);
    }

    // The prompt shows 1 to 4 lines and each STAR part 2 to 6 as they are typed, scrolling beyond; the
    // card grows with them up to its window, and nothing in it is cut.
    void fieldsGrowWithTheirText_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("shown");
        QTest::newRow("prompt, one line") << "questionPromptField" << 1 << 1;
        QTest::newRow("prompt, three lines") << "questionPromptField" << 3 << 3;
        QTest::newRow("prompt, four lines") << "questionPromptField" << 4 << 4;
        // Seven typed lines are capped at four shown; the rest scroll.
        QTest::newRow("prompt, seven lines") << "questionPromptField" << 7 << 4;
        // A STAR part shows at least two lines even when only one is typed.
        QTest::newRow("situation, one line") << "answerSituationField" << 1 << 2;
        QTest::newRow("situation, five lines") << "answerSituationField" << 5 << 5;
        // Nine typed lines are capped at six shown for a STAR part.
        QTest::newRow("situation, nine lines") << "answerSituationField" << 9 << 6;
    }
    void fieldsGrowWithTheirText() {
        QFETCH(QString, field);
        QFETCH(int, typed);
        QFETCH(int, shown);
        AppFixture app(QStringLiteral("prep-grow"));
        markSeeded(app);
        const QString q = question(app, "Q");
        variant(app, q, "Story", false, {{"format", "star"}});
        app.start();
        QWidget* tab = waitLoaded(openPrep(app));
        QTRY_COMPARE(cards(tab).size(), 1);
        // The prompt is reached through the add dialog, and a STAR part through editing the STAR
        // variant.
        const bool prompt = field == "questionPromptField";
        if (prompt) {
            clickNamed(tab, "interviewPrepAdd");
        } else {
            expand(cardOf(tab, "Q"));
            QTRY_COMPARE(tiles(cardOf(tab, "Q")).size(), 1);
            triggerMenu(tiles(cardOf(tab, "Q"))[0], "variantMenu", "Edit");
        }
        QWidget* dialog = waitForDialog(tab);
        auto* edit = dialog->findChild<QPlainTextEdit*>(field);
        QVERIFY(edit);
        // Lines are separated by Return presses, so typed 3 gives three lines with two Returns
        // between them.
        edit->clear();
        for (int i = 0; i < typed; ++i) {
            if (i > 0)
                QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClicks(edit, QStringLiteral("Line %1 of the story").arg(i + 1));
        }
        // QTRY, because the field grows only once layout has run.
        QTRY_COMPARE(visibleLines(edit), shown);
        QWidget* card = dialog;
        // On failure the message lists every widget that was reported.
        QTRY_VERIFY2(clipped(card).isEmpty(), qPrintable(clipped(card).join(", ")));
        // The field's scroll bar shows exactly when more lines were typed than are shown.
        QCOMPARE(edit->verticalScrollBar()->isVisible(), typed > shown);
        // With room in the window the question's form shows whole, unscrolled.
        if (prompt)
            QTRY_COMPARE(dialog->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
        // The dialog's buttons stay in view.
        auto* save = dialog->findChild<QWidget*>(prompt ? "questionDialogSave" : "answerDialogSave");
        // The save button's rect, mapped into the dialog, must lie wholly inside it.
        QVERIFY(card->rect().contains(QRect(save->mapTo(card, QPoint()), save->size())));
    }

    // In a window too low for it, the question dialog fills the window's height and scrolls its form;
    // its buttons stay in view.
    void questionDialogScrollsInALowWindow() {
        // A window only 300 px high, too low for the dialog.
        AppFixture app(QStringLiteral("prep-low"), QSize(1000, 300));
        markSeeded(app);
        question(app, "Q");
        app.start();
        QWidget* tab = waitLoaded(openPrep(app));
        QTRY_COMPARE(cards(tab).size(), 1);
        clickNamed(tab, "interviewPrepAdd");
        QWidget* dialog = waitForDialog(tab);
        auto* edit = dialog->findChild<QPlainTextEdit*>("questionPromptField");
        edit->setPlainText("One\nTwo\nThree\nFour");
        QTRY_COMPARE(visibleLines(edit), 4);
        QWidget* card = dialog;
        // The dialog keeps 24 px above and below it: with a window 300 px high it is 252 px tall.
        QTRY_COMPARE(card->height(), card->window()->height() - 2 * 24);
        auto* form = dialog->findChild<QScrollArea*>();
        QVERIFY(form);
        // The form is taller than the room left to it, so its scroll range is positive.
        QTRY_VERIFY(form->verticalScrollBar()->maximum() > 0);
        auto* save = dialog->findChild<QWidget*>("questionDialogSave");
        QVERIFY(card->rect().contains(QRect(save->mapTo(card, QPoint()), save->size())));
    }

    // With room in the window the variant dialog shows its whole form, unscrolled, and ends at its
    // buttons: under the last row lie only the form's end room and the gap above the buttons.
    void variantDialogEndsAtItsButtons_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("free text") << "text";
        QTest::newRow("STAR") << "star";
    }
    void variantDialogEndsAtItsButtons() {
        QFETCH(QString, format);
        // A tall window, so the whole form fits without scrolling.
        AppFixture app(QStringLiteral("prep-variant-end"), QSize(1180, 1000));
        markSeeded(app);
        const QString q = question(app, "Q");
        variant(app, q, "Story", false, {{"format", format}});
        app.start();
        QWidget* tab = waitLoaded(openPrep(app));
        QTRY_COMPARE(cards(tab).size(), 1);
        expand(cardOf(tab, "Q"));
        QTRY_COMPARE(tiles(cardOf(tab, "Q")).size(), 1);
        triggerMenu(tiles(cardOf(tab, "Q"))[0], "variantMenu", "Edit");
        QWidget* dialog = waitForDialog(tab);
        // As first shown, without waiting for later layout passes.
        QCoreApplication::processEvents();
        auto* last = dialog->findChild<QWidget*>("answerDefaultField");
        auto* save = dialog->findChild<QWidget*>("answerDialogSave");
        // The distance from the bottom of the default checkbox, the form's last row, to the top of
        // the save button.
        const int gap =
            save->mapTo(dialog, QPoint()).y() - last->mapTo(dialog, QPoint(0, last->height())).y();
        // The bound is the form's end room plus a small fixed allowance for the gap above the
        // buttons.
        QVERIFY2(gap <= vorlin::FormScrollArea::endRoom + 16 + 2, qPrintable(QString::number(gap)));
        QCOMPARE(dialog->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
        QVERIFY(dialog->rect().contains(QRect(save->mapTo(dialog, QPoint()), save->size())));
        // Below the save button only the layout's bottom margin remains.
        QCOMPARE(dialog->height() - save->mapTo(dialog, QPoint(0, save->height())).y(),
                 dialog->layout()->contentsMargins().bottom());
    }

    // Four saves of one variant: a new one left as it is, tags added and removed, a switch from
    // text to STAR with one part filled, and content cleared to spaces.
    void variantDialog_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("untouched new variant") << "untouched";
        QTest::newRow("tags") << "tags";
        QTest::newRow("text to star with a situation") << "star";
        QTest::newRow("cleared answer") << "cleared";
    }
    void variantDialog() {
        QFETCH(QString, kind);
        AppFixture app(QStringLiteral("prep-variant"));
        markSeeded(app);
        const QString q = question(app, "Q");
        // Every case except the untouched one starts from a variant with content and the single
        // tag "a".
        if (kind != "untouched")
            variant(app, q, "Mine", false, {{"content", "Old answer"}, {"tags", QJsonArray{"a"}}});
        app.start();
        QWidget* tab = waitLoaded(openPrep(app));
        QTRY_COMPARE(cards(tab).size(), 1);
        expand(cardOf(tab, "Q"));
        const int fetches = app.proxy().count("GET", "/rest/v1/interview_answers");
        QWidget* dialog = nullptr;
        if (kind == "untouched") {
            click(cardOf(tab, "Q")->findChild<QWidget*>("questionAddVariant"));
            dialog = waitForDialog(tab);
            QCOMPARE(shownText(dialog, "answerDialogTitle"), QStringLiteral("New Variant"));
            // A new variant's label starts as "Default". Typing spaces over it still stores
            // "Default", so a blank label falls back to it.
            QCOMPARE(dialog->findChild<QLineEdit*>("answerLabelField")->text(), QStringLiteral("Default"));
            typeInto(dialog, "answerLabelField", "   ");
        } else {
            QTRY_COMPARE(tiles(cardOf(tab, "Q")).size(), 1);
            triggerMenu(tiles(cardOf(tab, "Q"))[0], "variantMenu", "Edit");
            dialog = waitForDialog(tab);
            QCOMPARE(shownText(dialog, "answerDialogTitle"), QStringLiteral("Edit Variant"));
        }
        if (kind == "tags") {
            // Input is split at commas, trimmed, empty parts dropped and exact duplicates skipped.
            // With "a" already present, "a, a,,B,b" adds only B and b, since the comparison is
            // case-sensitive.
            typeInto(dialog, "answerTagField", "a, a,,B,b");
            clickNamed(dialog, "answerTagAdd");
            QCOMPARE(dialog->findChild<QLineEdit*>("answerTagField")->text(), QString());
            typeInto(dialog, "answerTagField", "c");
            // Enter in the tag field adds the tag; the dialog stays open.
            auto* tagField = dialog->findChild<QLineEdit*>("answerTagField");
            dialog->window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dialog->window()));
            tagField->setFocus();
            QTRY_VERIFY(tagField->hasFocus());
            QTest::keyClick(tagField, Qt::Key_Return);
            QCOMPARE(topDialog(tab), dialog);
            QWidget* chips = dialog->findChild<QWidget*>("answerTags");
            // Four chips: a, B, b, and c added by Enter.
            QTRY_COMPARE(visibleNamed(chips, "chipRemove").size(), 4);
            // Removing the fourth chip leaves a, B and b, as the stored tags confirm.
            click(visibleNamed(chips, "chipRemove").value(3));
            // Text still in the field is added on save with the duplicate "a" dropped, so the
            // stored tags are a, B, b and left.
            typeInto(dialog, "answerTagField", "left, a");
        } else if (kind == "star") {
            auto* format = dialog->findChild<vorlin::SegmentedControl*>("answerFormat");
            // Segment 1 switches to STAR: the situation field shows and the free-text field hides.
            click(format->segment(1));
            QTRY_VERIFY(dialog->findChild<QPlainTextEdit*>("answerSituationField")->isVisible());
            QVERIFY(!dialog->findChild<QPlainTextEdit*>("answerContentField")->isVisible());
            // Padded with spaces so the stored value shows it was trimmed.
            dialog->findChild<QPlainTextEdit*>("answerSituationField")->setPlainText(" At Acme ");
        } else if (kind == "cleared") {
            // Content of spaces only is stored as null.
            dialog->findChild<QPlainTextEdit*>("answerContentField")->setPlainText("  ");
        }
        if (kind == "untouched") {
            // Enter in a one-line field presses the dialog's main button.
            QTest::keyClick(dialog->findChild<QLineEdit*>("answerLabelField"), Qt::Key_Return);
        } else {
            clickNamed(dialog, "answerDialogSave");
        }
        QVERIFY(waitForNoDialog(tab));
        waitReloaded(app, tab, fetches);
        const QJsonArray rows = app.rows("interview_answers", "select=*");
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows[0].toObject();
        QCOMPARE(row["question_id"].toString(), q);
        if (kind == "untouched") {
            QCOMPARE(row["variant_label"].toString(), QStringLiteral("Default"));
            QCOMPARE(row["format"].toString(), QStringLiteral("text"));
            // An untouched new variant is stored with text format, null content, no tags and not
            // as the default.
            QVERIFY(row["content"].isNull());
            QCOMPARE(row["tags"].toArray(), QJsonArray());
            QCOMPARE(row["is_default"].toBool(), false);
        } else if (kind == "tags") {
            QCOMPARE(row["tags"].toArray(), (QJsonArray{"a", "B", "b", "left"}));
        } else if (kind == "star") {
            QCOMPARE(row["format"].toString(), QStringLiteral("star"));
            QCOMPARE(row["situation"].toString(), QStringLiteral("At Acme"));
            // After the switch to STAR, the old text content and the untouched parts are all null.
            for (const char* column : {"content", "task", "action", "result"})
                QVERIFY2(row[column].isNull(), column);
        } else {
            QVERIFY(row["content"].isNull());
            expand(cardOf(waitLoaded(tab), "Q"));
            QTRY_COMPARE(shownText(tiles(cardOf(tab, "Q")).value(0), "variantPlaceholder"),
                         QStringLiteral("No content yet \u2014 tap edit to add."));
        }
    }

    void refusedVariantSaveKeepsTheDialog() {
        AppFixture app(QStringLiteral("prep-variant-refused"));
        markSeeded(app);
        question(app, "Q");
        app.start();
        QWidget* tab = waitLoaded(openPrep(app));
        QTRY_COMPARE(cards(tab).size(), 1);
        expand(cardOf(tab, "Q"));
        click(cardOf(tab, "Q")->findChild<QWidget*>("questionAddVariant"));
        QWidget* dialog = waitForDialog(tab);
        typeInto(dialog, "answerLabelField", "Draft");
        dialog->findChild<QPlainTextEdit*>("answerContentField")->setPlainText("Typed answer");
        // Refused only after both fields are filled, so the dialog has to keep what was typed.
        app.proxy().intercept = failing("POST", "/rest/v1/interview_answers", "variant refused");
        clickNamed(dialog, "answerDialogSave");
        QTRY_COMPARE(kit::ui::shownSnackBarText(tab), QStringLiteral("Failed to save: variant refused"));
        QWidget* again = dialog;
        QCOMPARE(topDialog(tab), dialog);
        QCOMPARE(shownText(again, "answerDialogTitle"), QStringLiteral("New Variant"));
        QCOMPARE(again->findChild<QLineEdit*>("answerLabelField")->text(), QStringLiteral("Draft"));
        QCOMPARE(again->findChild<QPlainTextEdit*>("answerContentField")->toPlainText(),
                 QStringLiteral("Typed answer"));
        app.proxy().intercept = nullptr;
        clickNamed(again, "answerDialogSave");
        QVERIFY(waitForNoDialog(tab));
        // The retry stores exactly one row, so the refused attempt left nothing behind.
        QTRY_COMPARE(app.rows("interview_answers", "select=id").size(), 1);
    }

    void deletingAQuestionTakesItsVariants() {
        AppFixture app(QStringLiteral("prep-delete"));
        markSeeded(app);
        const QString q = question(app, "Q");
        const QString kept = question(app, "Kept");
        variant(app, q, "One", false);
        variant(app, q, "Two", false);
        variant(app, kept, "Stays", false);
        app.start();
        QWidget* tab = waitLoaded(openPrep(app));
        QTRY_COMPARE(cards(tab).size(), 2);
        app.proxy().intercept = failing("DELETE", "/rest/v1/interview_questions", "delete refused");
        triggerMenu(cardOf(tab, "Q"), "questionMenu", "Delete question");
        QWidget* confirm = waitForDialog(tab);
        QCOMPARE(confirm->findChild<QLabel*>("confirmDialogTitle")->text(),
                 QStringLiteral("Delete this question?"));
        QCOMPARE(confirm->findChild<QLabel*>("confirmDialogMessage")->text(),
                 QStringLiteral("All saved answer variants will also be deleted."));
        click(confirm->findChild<QPushButton*>("confirmDialogConfirm"));
        QTRY_COMPARE(kit::ui::shownSnackBarText(tab), QStringLiteral("Failed to delete: delete refused"));
        // After the refused delete, all three variants are still stored.
        QCOMPARE(app.rows("interview_answers", "select=id").size(), 3);
        // Clears the failure message so it cannot satisfy a later snack-bar check.
        kit::ui::clearSnackBars(tab);
        app.proxy().intercept = nullptr;
        triggerMenu(cardOf(tab, "Q"), "questionMenu", "Delete question");
        click(waitForDialog(tab)->findChild<QPushButton*>("confirmDialogConfirm"));
        // Only Kept is left, and below its only answer is Stays, so Q's two variants went with it.
        QTRY_COMPARE(shownQuestions(tab), QStringList{"General|Kept"});
        const QJsonArray answers = app.rows("interview_answers", "select=variant_label");
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0]["variant_label"].toString(), QStringLiteral("Stays"));
    }
};

// Runs each private slot as a test, running data-driven slots once per data row.
QTEST_MAIN(TestInterviewPrep)
#include "test_interview_prep.moc"
