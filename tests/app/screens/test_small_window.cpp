// Every route at the smallest window (1024x700), signed in with records and signed out: a screenshot of
// each, and no text cut: each label's text is as wide as the label at most (or wraps), and no text or
// chip lies partly outside what its parents show, unless a scroll area holds it.

#include "app_fixture.h"
#include "widget_helpers.h"

#include "core/fonts.h"
#include "widgets/app_bar.h"
#include "widgets/styled_text.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

namespace {

// Starts the application at its smallest window size and checks that text is not cut. cutTexts
// walks every widget of the window and measures labels, styled texts and buttons. It also checks
// stat card captions and chip strip cues, and uses cutByAParent to find text clipped by an
// ancestor. describe turns each offending widget into one readable line. The tests seed records
// before start() and put the real ids in place of the route placeholders. Other tests open menus,
// the company status picker and the profile form, and check that each fits within the window.
const QSize smallest(1024, 700);

// Builds a line such as QLabel "Acme" (in companyCard) from the class name, the widget's text when
// it is a label, styled text or button, and the nearest named widget among itself and its
// ancestors below the window.
QString describe(QWidget* w) {
    QString path;
    for (QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty()) {
            path = p->objectName();
            break;
        }
    return QStringLiteral("%1 \"%2\" (in %3)")
        .arg(QString::fromLatin1(w->metaObject()->className()),
             qobject_cast<QLabel*>(w)               ? qobject_cast<QLabel*>(w)->text()
             : qobject_cast<vorlin::StyledText*>(w) ? qobject_cast<vorlin::StyledText*>(w)->text()
             : qobject_cast<QAbstractButton*>(w)    ? qobject_cast<QAbstractButton*>(w)->text()
                                                    : QString(),
             path);
}

// True when an ancestor cuts part of `w` off, not counting a scroll area's viewport (it scrolls).
bool cutByAParent(QWidget* w) {
    // The widget's rectangle in window coordinates. Each ancestor below the window is compared in
    // the same coordinates.
    const QRect whole(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        // A scroll area's contents may reach past its viewport by design, so the climb stops there
        // and reports no cut.
        auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p)
            return false;
        const QRect box(p->mapTo(p->window(), QPoint(0, 0)), p->size());
        const QRect shown = whole.intersected(box);
        // A widget wholly outside an ancestor is treated as not shown rather than cut, so only
        // partial overlap counts.
        if (shown.isEmpty())
            return false; // not in view at all
        // Partial overlap: a label at x 1000 and 60 px wide, inside an ancestor spanning x 0 to
        // 1024, keeps only 24 px, so it is cut.
        if (shown != whole)
            return true;
    }
    return false;
}

// Skips widgets hidden within the window and widgets that belong to another top-level window, such
// as popups.
bool isOverlayOrHidden(QWidget* w, QWidget* window) {
    return !w->isVisibleTo(window) || w->window() != window;
}

// The faults of the texts shown in `window`: one line per label that is cut.
QStringList cutTexts(QWidget* window) {
    QStringList faults;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Zero-sized widgets have nothing to measure.
        if (isOverlayOrHidden(w, window) || w->width() <= 0 || w->height() <= 0)
            continue;
        bool hasText = false;
        // Labels that show a pixmap are skipped. Wrapping, rich or multi-line labels skip the
        // single-line width check, but they still count as text for the ancestor check.
        if (auto* label = qobject_cast<QLabel*>(w);
            label && !label->text().isEmpty() && label->pixmap().isNull()) {
            hasText = true;
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            if (!label->wordWrap() && !rich && !label->text().contains(u'\n')) {
                // For example, 130 px of text in a 120 px contents rectangle gives "130 px of text
                // in 120 px".
                const int need = label->fontMetrics().horizontalAdvance(label->text());
                if (need > label->contentsRect().width())
                    faults << QStringLiteral("%1: %2 px of text in %3 px")
                                  .arg(describe(w))
                                  .arg(need)
                                  .arg(label->contentsRect().width());
            }
        } else if (auto* text = qobject_cast<vorlin::StyledText*>(w); text && !text->text().isEmpty()) {
            hasText = true;
            // A styled text reports its own truncation, so no width is measured for it.
            if (text->isTruncated())
                faults << describe(w) + QStringLiteral(": cut with an ellipsis");
        } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
            hasText = true;
            // The '&' mnemonic markers are not drawn, so they are removed before measuring. The
            // result is compared with the button's whole width.
            const int need = button->fontMetrics().horizontalAdvance(button->text().remove(u'&'));
            if (need > button->width())
                faults << QStringLiteral("%1: %2 px of text in %3 px")
                              .arg(describe(w))
                              .arg(need)
                              .arg(button->width());
        }
        if (w->objectName() == QLatin1String("statCard")) {
            // Its caption wraps onto two lines at most.
            const QString caption = w->property("figureCaption").toString();
            // The caption from the "figureCaption" property is wrapped in the 12 px sans font at
            // weight 400, within the card's width less 28. It fails if it needs more than 34 px of
            // height or more than that width.
            const QRectF box =
                QFontMetricsF(vorlin::fonts::font(vorlin::fonts::sans(), 12, 400))
                    .boundingRect(QRectF(0, 0, w->width() - 28, 1000), Qt::TextWordWrap, caption);
            if (box.height() > 34 || box.width() > w->width() - 28)
                faults
                    << QStringLiteral("stat card caption \"%1\" needs %2 px").arg(caption).arg(box.height());
        }
        if (auto* strip = qobject_cast<vorlin::ChipStrip*>(w)) {
            // Chips beyond the strip's ends show a cue there.
            const QScrollBar* bar = strip->horizontalScrollBar();
            // Both cue widgets must exist. The left cue must be visible exactly when the strip is
            // scrolled past its minimum, and the right cue exactly when it is short of its
            // maximum. At value 0 with a range of 0 to 80, only the right cue shows.
            auto* left = w->findChild<QWidget*>("chipStripMoreLeft");
            auto* right = w->findChild<QWidget*>("chipStripMoreRight");
            if (!left || !right || left->isVisibleTo(w) != (bar->value() > bar->minimum()) ||
                right->isVisibleTo(w) != (bar->value() < bar->maximum()))
                faults << QStringLiteral("a chip strip with chips out of view shows no cue");
        }
        // Only widgets that carry text are checked for clipping by their ancestors.
        if (hasText && cutByAParent(w))
            faults << describe(w) + QStringLiteral(": partly outside what its parents show");
    }
    // The same widget text inside the same named ancestor yields identical lines, which are
    // reported once.
    faults.removeDuplicates();
    return faults;
}

} // namespace

class TestSmallWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Routes behind sign-in run signed in with placeholders for ids; login and signup run signed
    // out.
    void everyRouteFits_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("signedIn");
        for (const char* route :
             {"/dashboard", "/companies", "/companies/:company", "/contacts", "/contacts/:contact",
              "/applications", "/interviews", "/offers", "/actions", "/analytics", "/profile",
              "/profile/import", "/resumes", "/resumes/new", "/resumes/:resume", "/settings",
              "/settings/notifications", "/settings/anthropic", "/settings/delete-account"})
            QTest::newRow(route) << route << true;
        for (const char* route : {"/login", "/signup"})
            QTest::newRow(route) << route << false;
    }

    void everyRouteFits() {
        QFETCH(QString, route);
        QFETCH(bool, signedIn);
        AppFixture app(QStringLiteral("small-window"),
                       AppFixture::Options{.windowSize = smallest, .signedIn = signedIn});
        QString location = route;
        // Records are seeded only for signed-in runs, so those pages have content to lay out.
        if (signedIn) {
            const QString acme =
                app.insertCompany({{"name", "Acme Robotics"}, {"status", "Interviewing"}})["id"].toString();
            const QString contact =
                app.insertRow("contacts", {{"name", "Ana Lima"}, {"job_title", "Recruiter"}})["id"]
                    .toString();
            // The company contact link is stored through the API with the user's access token, not
            // through app.insertRow.
            app.api().insertRow("company_contacts", app.user().accessToken,
                                {{"company_id", acme}, {"contact_id", contact}});
            app.insertRow("applications",
                          {{"company_id", acme}, {"role_title", "Engineer"}, {"status", "submitted"}});
            app.insertRow("interviews", {{"company_id", acme}, {"scheduled_at", localStamp(86400)}});
            app.insertRow("offers",
                          {{"company_id", acme}, {"role_title", "Engineer"}, {"base_salary", 95000}});
            app.insertRow("action_items",
                          {{"company_id", acme}, {"title", "Send thanks"}, {"completed", false}});
            const QString resume =
                app.insertRow("resumes", {{"title", "Engineer CV"}, {"content", "# Ada\n\nText"}})["id"]
                    .toString();
            // Fills the placeholders with the ids just stored, so "/companies/:company" opens Acme
            // Robotics.
            location.replace(":company", acme).replace(":contact", contact).replace(":resume", resume);
        }
        app.start(location);
        // A fixed 1500 ms wait, not a condition, lets the page load before it is measured.
        QTest::qWait(1500);
        QCOMPARE(app.window()->size(), smallest);
        // The screenshot name turns "/" into "-" and ":" into "_", so "/companies/:company"
        // becomes "small-window-companies-_company".
        QVERIFY(saveScreenshot(app.window(),
                               "small-window" + QString(route).replace('/', '-').replace(':', '_')));
        const QStringList faults = cutTexts(app.window());
        // Fails with the route followed by one fault per line.
        QVERIFY2(faults.isEmpty(), qPrintable(route + ":\n" + faults.join('\n')));
    }

    // Menus open inside the window, also from a button at its right edge.
    void menusOpenInsideTheWindow_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("button");
        QTest::newRow("company page") << "/companies/:company"
                                      << "companyMenuButton";
        QTest::newRow("companies sort") << "/companies"
                                        << "sortButton";
        QTest::newRow("resume editor") << "/resumes/:resume"
                                       << "resumeMenuButton";
    }
    void menusOpenInsideTheWindow() {
        QFETCH(QString, route);
        QFETCH(QString, button);
        // This constructor overload takes the window size directly.
        AppFixture app(QStringLiteral("small-window-menu"), smallest);
        const QString acme = app.insertCompany({{"name", "Acme Robotics"}})["id"].toString();
        const QString resume =
            app.insertRow("resumes", {{"title", "CV"}, {"content", "# CV"}})["id"].toString();
        // A copy of route is edited, because QString::replace changes the string in place.
        app.start(QString(route).replace(":company", acme).replace(":resume", resume));
        QWidget* more = nullptr;
        QVERIFY(waitFor([&] {
            more = findNamed<QWidget>(app.window(), button);
            return more && more->isVisible();
        }));
        // Waits 100 ms before clicking the button.
        QTest::qWait(100);
        click(more);
        QMenu* menu = nullptr;
        // Menus are top-level widgets, so they are searched among the application's top-level
        // widgets; the last visible one found is kept.
        QVERIFY(waitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                    menu = m;
            return menu != nullptr;
        }));
        // The window's rectangle in global coordinates. The menu's rectangle is built from its
        // position and size hint.
        const QRect window(app.window()->mapToGlobal(QPoint(0, 0)), app.window()->size());
        QVERIFY2(window.contains(QRect(menu->pos(), menu->sizeHint())),
                 qPrintable(QStringLiteral("menu at %1,%2 %3x%4")
                                .arg(menu->x())
                                .arg(menu->y())
                                .arg(menu->sizeHint().width())
                                .arg(menu->sizeHint().height())));
        // Hides the menu before teardown.
        menu->hide();
    }

    // The company page's status picker shows every status in the smallest window.
    void statusPickerFits() {
        AppFixture app(QStringLiteral("small-window-status"), smallest);
        const QString acme = app.insertCompany({{"name", "Acme Robotics"}})["id"].toString();
        app.start("/companies/" + acme);
        QWidget* change = nullptr;
        QVERIFY(waitFor([&] {
            change = findNamed<QWidget>(app.window(), "changeStatusButton");
            return change && change->isVisible();
        }));
        click(change);
        QWidget* card = nullptr;
        // The picker opens as the topmost dialog card in the window.
        QVERIFY(waitFor([&] { return (card = topDialog(app.window())) != nullptr; }));
        QTest::qWait(100);
        saveScreenshot(app.window(), "small-window-status-picker");
        const QList<QWidget*> options = card->findChildren<QWidget*>("statusOption");
        // At least seven status options must exist. Each one must lie wholly inside the card's
        // rectangle in window coordinates, and a failure names the option's status.
        QVERIFY(options.size() >= 7);
        const QRect shown(card->mapTo(app.window(), QPoint(0, 0)), card->size());
        for (QWidget* option : options) {
            const QRect box(option->mapTo(app.window(), QPoint(0, 0)), option->size());
            QVERIFY2(shown.contains(box), qPrintable(option->property("status").toString()));
        }
        const QStringList faults = cutTexts(app.window());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The profile's header form in the smallest window: Tab to Save brings it into view, and it takes a
    // click there.
    void profileFormReachesSave() {
        AppFixture app(QStringLiteral("small-window-profile"), smallest);
        app.start("/profile");
        QWidget* edit = nullptr;
        QVERIFY(waitFor([&] {
            edit = findNamed<QWidget>(app.window(), "profileEdit");
            return edit && edit->isVisible();
        }));
        // Clicking the edit button opens the header form, which contains profileSave.
        click(edit);
        auto* save = findNamed<QWidget>(app.window(), "profileSave");
        QVERIFY(waitFor([&] { return save->isVisible(); }));
        // Presses Tab at most 40 times from the current focus, stopping as soon as Save has focus.
        for (int i = 0; i < 40 && QApplication::focusWidget() != save; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), save);
        QTest::qWait(50);
        saveScreenshot(app.window(), "small-window-profile-form-save");
        // Save's centre must lie inside the window, and the widget there must be Save or one of
        // its children, so nothing covers it. Save must also not be clipped by an ancestor.
        const QPoint centre = save->mapTo(app.window(), save->rect().center());
        QVERIFY(app.window()->rect().contains(centre));
        QWidget* hit = app.window()->childAt(centre);
        QVERIFY2(hit == save || save->isAncestorOf(hit), hit ? hit->metaObject()->className() : "nothing");
        QVERIFY(!cutByAParent(save));
    }
};

// QTEST_MAIN provides main(), and the .moc include builds the meta-object code for this Q_OBJECT
// class.
QTEST_MAIN(TestSmallWindow)
#include "test_small_window.moc"
