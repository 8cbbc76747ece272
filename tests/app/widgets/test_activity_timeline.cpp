// The activity timeline through its widget: what each entry shows, the note dialog, and a note saved
// through the company repository against the local backend.
#include "backend_session.h"

#include "core/app_theme.h"
#include "repositories/company_repository.h"
#include "widgets/activity_timeline.h"
#include "widgets/icon_text_button.h"
#include "widgets/styled_text.h"

#include <platform/fakes.h>
#include <ui/dialog.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUuid>

using namespace vorlin;

namespace {

const QDateTime now(QDate(2025, 3, 10), QTime(12, 0));

// Builds one log entry with a fresh id and user "u1", dated `minutesAgo` minutes before the fixed
// clock; with 100 the entry sits 6000 seconds back.
ActivityLog entry(const QString& type, const std::optional<QString>& description = std::nullopt,
                  const std::optional<QString>& source = std::nullopt,
                  const std::optional<QString>& annotation = std::nullopt, qint64 minutesAgo = 5) {
    ActivityLog e;
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.userId = QStringLiteral("u1");
    e.type = type;
    e.description = description;
    // Relative to `now`, not the wall clock, so the age a row shows depends only on `minutesAgo`
    // (default 5).
    e.occurredAt = now.addSecs(-60 * minutesAgo);
    e.source = source;
    e.annotation = annotation;
    return e;
}

// What the timeline handed to onAnnotate: the id of the entry the note belongs to and the text it
// passed.
struct Annotation {
    QString id;
    QString text;
};

// A window holding one timeline; notes handed to onAnnotate are recorded.
struct Fixture {
    // Parent of the timeline, so the timeline and its rows go when the fixture goes.
    QWidget window;
    ActivityTimeline* timeline;
    QList<Annotation> saved;

    // A QVERIFY failing here records the failure and returns from this constructor only; the
    // calling test keeps running with a fixture whose window may not be exposed.
    explicit Fixture(const QList<ActivityLog>& entries, QSize size = QSize(520, 700)) {
        timeline = new ActivityTimeline({}, {}, &window);
        timeline->setClock([] { return now; });
        // Records the note and completes at once, so `saved` grows as soon as the timeline starts
        // the task.
        timeline->setOnAnnotate([this](const ActivityLog& e, const QString& text) -> QCoro::Task<void> {
            saved.append({e.id, text});
            co_return;
        });
        timeline->setEntries(entries);
        timeline->setGeometry(QRect(QPoint(0, 0), size));
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // The order findChildren reports is not the order on screen, so rows are sorted by their
    // "index" property; with three entries the result is rows 0, 1 and 2 in list order.
    QList<QWidget*> rows() const {
        QList<QWidget*> result = timeline->findChildren<QWidget*>(QStringLiteral("timelineEntry"));
        std::sort(result.begin(), result.end(), [](QWidget* a, QWidget* b) {
            return a->property("index").toInt() < b->property("index").toInt();
        });
        return result;
    }
    // Finds a named part inside the `row`th entry row, cast to T.
    template <class T = QWidget> T* part(int row, const char* name) const {
        return rows().value(row)->findChild<T*>(QString::fromLatin1(name));
    }
    // The newest open dialog card, so while a discard question sits on top of the note dialog this
    // returns the question.
    QWidget* dialogCard() {
        const QList<QWidget*> cards = kit::ui::openDialogCards(&window);
        return cards.isEmpty() ? nullptr : cards.last();
    }
    // Opens the note dialog of a row and returns its field.
    QPlainTextEdit* openNoteDialog(int row) {
        // Clicks the row's note button, then waits up to 2000 ms for a dialog card; nullptr tells
        // the caller that none opened or that it has no field.
        QTest::mouseClick(part<QAbstractButton>(row, "timelineNoteButton"), Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return dialogCard() != nullptr; }, 2000))
            return nullptr;
        return dialogCard()->findChild<QPlainTextEdit*>(QStringLiteral("annotationField"));
    }
};

} // namespace

class TestActivityTimeline : public QObject {
    Q_OBJECT

private slots:
    // Applied once before every test, so colour checks below compare against the light palette.
    void initTestCase() { applyTheme(*qApp, VorlinColors::light()); }

    void emptyListShowsOnlyTheMessage() {
        Fixture f({});
        auto* message = f.timeline->findChild<StyledText*>(QStringLiteral("timelineEmpty"));
        QVERIFY(message && message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("No activity yet."));
        // With no entries the scroll area is hidden as well as empty, and no entry rows exist.
        QVERIFY(!f.timeline->scrollArea()->isVisible());
        QVERIFY(f.rows().isEmpty());
    }

    void connectingLines_data() {
        QTest::addColumn<int>("entries");
        // A single entry is both the first and the last row, so it must draw no line below itself.
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void connectingLines() {
        QFETCH(int, entries);
        QList<ActivityLog> list;
        for (int i = 0; i < entries; ++i)
            list << entry(QStringLiteral("Email"), QStringLiteral("Mail %1").arg(i));
        Fixture f(list);
        const QList<QWidget*> rows = f.rows();
        QCOMPARE(rows.size(), entries);
        // The window background: a pixel of this colour below the circle means no connecting line
        // was drawn there.
        const QColor canvasLine = f.window.palette().color(QPalette::Window);
        for (int i = 0; i < entries; ++i) {
            const bool last = i == entries - 1;
            // Only the final row carries "last"; with three entries that is row 2.
            QCOMPARE(rows[i]->property("last").toBool(), last);
            // The line runs in the middle of the 56-wide column, below the circle.
            const QImage image = rows[i]->grab().toImage();
            // Two pixels above the row's bottom edge, where a line reaching the next row would
            // still be painted.
            const QColor below = image.pixelColor(28, rows[i]->height() - 2);
            QCOMPARE(below != canvasLine, !last);
        }
        // Sorting by index keeps the order of the given list, so the first row shows the first
        // entry's text.
        QCOMPARE(f.part<StyledText>(0, "timelineText")->text(), QStringLiteral("Mail 0"));
    }

    void entryParts_data() {
        QTest::addColumn<QString>("type");
        // "-" in the text columns becomes std::nullopt in the test.
        QTest::addColumn<QString>("description"); // "-" for none
        QTest::addColumn<QString>("source");      // "-" for none
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sourceShown");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("application") << "Application"
                                     << "Applied"
                                     << "linkedin"
                                     << "Applied" << true << "send" << QColor(0x7B, 0x1F, 0xA2);
        // A source of "manual" is present yet hidden, unlike "linkedin" or "gmail".
        QTest::newRow("manual source hidden") << "Call"
                                              << "Phoned"
                                              << "manual"
                                              << "Phoned" << false << "phone" << QColor(0x00, 0x79, 0x6B);
        QTest::newRow("no source") << "Status Change"
                                   << "Moved"
                                   << "-"
                                   << "Moved" << false << "timeline" << QColor(0x00, 0x97, 0xA7);
        // With no description the text line repeats the type.
        QTest::newRow("no description shows the type")
            << "Offer"
            << "-"
            << "gmail"
            << "Offer" << true << "monetization_on" << QColor(0x2E, 0x7D, 0x32);
        QTest::newRow("unknown type") << "Meeting"
                                      << "-"
                                      << "-"
                                      << "Meeting" << false << "circle" << QColor(0x75, 0x75, 0x75);
        // Lower-case "email" falls back to the same icon and colour as an unknown type, so type
        // matching is case-sensitive.
        QTest::newRow("case counts") << "email"
                                     << "x"
                                     << "-"
                                     << "x" << false << "circle" << QColor(0x75, 0x75, 0x75);
    }
    void entryParts() {
        QFETCH(QString, type);
        QFETCH(QString, description);
        QFETCH(QString, source);
        QFETCH(QString, text);
        QFETCH(bool, sourceShown);
        QFETCH(QString, icon);
        QFETCH(QColor, colour);
        // Maps the "-" marker to an absent value.
        const auto optional = [](const QString& v) {
            return v == QLatin1String("-") ? std::nullopt : std::optional<QString>(v);
        };
        Fixture f({entry(type, optional(description), optional(source))});
        QWidget* row = f.rows().value(0);
        QVERIFY(row);
        QCOMPARE(row->property("iconName").toString(), icon);
        QCOMPARE(row->property("typeColor").value<QColor>(), colour);
        // The type label shows the type as given, including the lower-case spelling.
        QCOMPARE(f.part(0, "timelineType")->property("text").toString(), type);
        QCOMPARE(f.part<StyledText>(0, "timelineText")->text(), text);
        QWidget* sourceLabel = f.part(0, "timelineSource");
        QCOMPARE(sourceLabel->isVisible(), sourceShown);
        if (sourceShown)
            QCOMPARE(sourceLabel->property("text").toString(), source);
        // The type colours are the same in the dark theme.
        QCOMPARE(ActivityTimeline::colorForType(type), colour);
        // The static lookups agree with what the row exposes, so other views can use them without
        // a row.
        QCOMPARE(ActivityTimeline::iconForType(type), icon);
    }

    void relativeTimeAndTooltip() {
        ActivityLog e = entry(QStringLiteral("Email"), QStringLiteral("Hi"));
        // Moved to just under nine days before the fixed clock.
        e.occurredAt = QDateTime(QDate(2025, 3, 1), QTime(14, 5));
        ActivityLog recent =
            entry(QStringLiteral("Email"), QStringLiteral("Hi"), std::nullopt, std::nullopt, 100);
        // The recent entry comes first, so it is row 0.
        Fixture f({recent, e});
        // 100 minutes old reads as "2 hours ago", not "1 hour ago".
        QCOMPARE(f.part<StyledText>(0, "timelineTime")->text(), QStringLiteral("2 hours ago"));
        auto* time = f.part<StyledText>(1, "timelineTime");
        // 8 days 21 h 55 min old reads as "9 days ago".
        QCOMPARE(time->text(), QStringLiteral("9 days ago"));
        // The tooltip keeps the exact time in 24-hour form.
        QCOMPARE(time->toolTip(), QStringLiteral("Mar 1, 2025 14:05"));
        QCOMPARE(time->currentColor(), VorlinColors::light().ink3());
    }

    void tappingTheTextExpandsIt() {
        // Eight short lines, twice the four a collapsed entry shows.
        const QString lines = QStringList(8, QStringLiteral("line")).join(QLatin1Char('\n'));
        Fixture f({entry(QStringLiteral("Note"), lines)});
        auto* text = f.part<StyledText>(0, "timelineText");
        QCOMPARE(text->shownLineCount(), 4);
        QVERIFY(text->isTruncated());
        QTest::mouseClick(text, Qt::LeftButton);
        // QTRY because the expansion need not have happened by the time the click returns.
        QTRY_COMPARE(text->shownLineCount(), 8);
        QVERIFY(!text->isTruncated());
        QTest::mouseClick(text, Qt::LeftButton);
        QTRY_COMPARE(text->shownLineCount(), 4);
    }

    void noteBoxAndButton_data() {
        QTest::addColumn<QString>("annotation"); // "-" for none
        QTest::addColumn<bool>("boxShown");
        QTest::addColumn<QString>("button");
        // Without a note there is no note box, and the button offers to add one.
        QTest::newRow("none") << "-" << false << "Add note";
        QTest::newRow("note") << "Call back" << true << "Edit note";
        // An empty string still counts as a note: the box shows and the button says "Edit note",
        // so presence decides, not length.
        QTest::newRow("empty note") << "" << true << "Edit note";
    }
    void noteBoxAndButton() {
        QFETCH(QString, annotation);
        QFETCH(bool, boxShown);
        QFETCH(QString, button);
        const std::optional<QString> note =
            annotation == QLatin1String("-") ? std::nullopt : std::optional<QString>(annotation);
        Fixture f({entry(QStringLiteral("Email"), QStringLiteral("Hi"), std::nullopt, note)});
        QCOMPARE(f.part(0, "timelineAnnotation")->isVisible(), boxShown);
        if (boxShown) {
            auto* text = f.part<StyledText>(0, "timelineAnnotationText");
            QCOMPARE(text->text(), annotation);
            // The note text is muted (ink3) and italic, set apart from the description.
            QCOMPARE(text->currentColor(), VorlinColors::light().ink3());
            QVERIFY(text->textFont().italic());
        }
        QCOMPARE(f.part<QAbstractButton>(0, "timelineNoteButton")->text(), button);
    }

    void noteDialogSaves_data() {
        QTest::addColumn<QString>("current"); // "-" for none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        // Leading and trailing spaces are dropped before the callback is called.
        QTest::newRow("new note, trimmed") << "-"
                                           << "  Call back Friday  "
                                           << "Call back Friday";
        // Only spaces still saves, as an empty note, rather than being refused.
        QTest::newRow("only spaces") << "-"
                                     << "   "
                                     << "";
        // An existing note is pre-filled; typing at its end appends, so " and new" gives "Old and
        // new".
        QTest::newRow("edited note") << "Old"
                                     << " and new"
                                     << "Old and new";
    }
    void noteDialogSaves() {
        QFETCH(QString, current);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        const std::optional<QString> note =
            current == QLatin1String("-") ? std::nullopt : std::optional<QString>(current);
        const ActivityLog e = entry(QStringLiteral("Email"), QStringLiteral("Hi"), std::nullopt, note);
        Fixture f({e});
        QPlainTextEdit* field = f.openNoteDialog(0);
        QVERIFY(field);
        // The title reads "Add Note" even when a note is being edited.
        QCOMPARE(f.dialogCard()->findChild<StyledText*>(QStringLiteral("annotationDialogTitle"))->text(),
                 QStringLiteral("Add Note"));
        QCOMPARE(field->placeholderText(), QString::fromUtf8("Your annotation\u2026"));
        // The field starts with the current note, or empty when there is none.
        QCOMPARE(field->toPlainText(), note.value_or(QString()));
        // Focus reaches the field only after the dialog is shown, hence QTRY.
        QTRY_VERIFY(field->hasFocus());
        // Without this the keys could land at the start, before an existing note.
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, typed);
        QTest::mouseClick(f.dialogCard()->findChild<QPushButton*>(QStringLiteral("annotationSave")),
                          Qt::LeftButton);
        // Exactly one callback call per save.
        QTRY_COMPARE(f.saved.size(), 1);
        QCOMPARE(f.saved[0].id, e.id);
        QCOMPARE(f.saved[0].text, saved);
        // The dialog closes itself once the note is handed over.
        QTRY_VERIFY(!f.dialogCard());
        // The timeline shows the entry as given until the owner gives it again.
        QCOMPARE(f.part<QAbstractButton>(0, "timelineNoteButton")->text(),
                 note ? QStringLiteral("Edit note") : QStringLiteral("Add note"));
    }

    void noteDialogClosedWithoutSaving_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("timeline gone") << "gone";
    }
    void noteDialogClosedWithoutSaving() {
        QFETCH(QString, how);
        Fixture f({entry(QStringLiteral("Email"), QStringLiteral("Hi"))});
        QPlainTextEdit* field = f.openNoteDialog(0);
        QVERIFY(field);
        // Typed text makes the dialog dirty, so Escape must ask before discarding.
        QTest::keyClicks(field, QStringLiteral("draft"));
        if (how == QLatin1String("cancel")) {
            QTest::mouseClick(f.dialogCard()->findChild<QPushButton*>(QStringLiteral("annotationCancel")),
                              Qt::LeftButton);
        } else if (how == QLatin1String("escape")) {
            // Typed text goes only once the user says so.
            QTest::keyClick(field, Qt::Key_Escape);
            QWidget* question = nullptr;
            // The discard question opens as a further card above the note dialog; `question` keeps
            // it for the click below.
            QTRY_VERIFY((question = f.dialogCard()) && question->findChild<QWidget*>("discardChangesDialog"));
            // Confirming the discard closes both cards without calling onAnnotate.
            QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("confirmDialogConfirm")),
                              Qt::LeftButton);
        } else {
            // The timeline goes while its dialog is still open; Save afterwards must neither reach
            // the callback nor leave the dialog open.
            delete f.timeline;
            QTest::mouseClick(f.dialogCard()->findChild<QPushButton*>(QStringLiteral("annotationSave")),
                              Qt::LeftButton);
        }
        QTRY_VERIFY(!f.dialogCard());
        // Gives any late callback 20 ms to run before the check below.
        QTest::qWait(20);
        QVERIFY(f.saved.isEmpty());
    }

    void rowsUpdateInPlaceAndKeepTheirExpansion() {
        const QString lines = QStringList(8, QStringLiteral("line")).join(QLatin1Char('\n'));
        // Row 0 has more lines than the collapsed view shows, so its expansion is visible in
        // shownLineCount.
        Fixture f({entry(QStringLiteral("Note"), lines), entry(QStringLiteral("Call"), QStringLiteral("b"))});
        QTest::mouseClick(f.part<StyledText>(0, "timelineText"), Qt::LeftButton);
        QTRY_COMPARE(f.part<StyledText>(0, "timelineText")->shownLineCount(), 8);
        // Every entry here is built anew with a fresh id, so row 0 keeping its expansion does not
        // come from matching ids.
        f.timeline->setEntries({entry(QStringLiteral("Note"), lines, std::nullopt, QStringLiteral("noted")),
                                entry(QStringLiteral("Call"), QStringLiteral("b")),
                                entry(QStringLiteral("Offer"))});
        QTRY_COMPARE(f.rows().size(), 3);
        QCOMPARE(f.part<StyledText>(0, "timelineText")->shownLineCount(), 8);
        // The note added to entry 0 switches its button to "Edit note".
        QCOMPARE(f.part<QAbstractButton>(0, "timelineNoteButton")->text(), QStringLiteral("Edit note"));
        // Adding a third entry moves "last" from row 1 to row 2.
        QVERIFY(f.rows()[1]->property("last").toBool() == false);
        QVERIFY(f.rows()[2]->property("last").toBool());
        // Shrinking to one entry removes the surplus rows and marks the only row last.
        f.timeline->setEntries({entry(QStringLiteral("Call"))});
        QTRY_COMPARE(f.rows().size(), 1);
        QVERIFY(f.rows()[0]->property("last").toBool());
        f.timeline->setEntries({});
        // An empty list brings the empty message back.
        QVERIFY(f.timeline->findChild<StyledText*>(QStringLiteral("timelineEmpty"))->isVisible());
    }

    void longListIsBuiltAsItScrolls() {
        QList<ActivityLog> list;
        // Entry i is i minutes old, so the list runs from newest to oldest.
        for (int i = 0; i < 300; ++i)
            list << entry(QStringLiteral("Email"), QStringLiteral("Mail %1").arg(i), std::nullopt,
                          std::nullopt, i);
        // A 400-high window holds only a few of the 300 rows, so most must wait to be built.
        Fixture f(list, QSize(520, 400));
        QTRY_VERIFY(f.timeline->builtEntryCount() > 0);
        // Not every entry is built while the list sits at the top.
        QVERIFY(f.timeline->builtEntryCount() < 300);
        QScrollBar* bar = f.timeline->scrollArea()->verticalScrollBar();
        // Each retry scrolls to the current maximum; newly built rows raise the maximum, so this
        // repeats until all 300 exist, for at most 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                bar->setValue(bar->maximum());
                return f.timeline->builtEntryCount() == 300;
            }(),
            10000);
        QTRY_VERIFY(f.rows().last()->property("last").toBool());
        // The last row shows the oldest entry, i = 299.
        QCOMPARE(f.rows().last()->findChild<StyledText*>(QStringLiteral("timelineText"))->text(),
                 QStringLiteral("Mail 299"));
    }

    // The activity tab's use: notes stored through the company repository, entries read back.
    void noteStoredThroughTheRepository() {
        // Platform fakes live for the whole test.
        kit::platform::Fakes fakes = kit::platform::installFakes();
        // A fresh backend user, so the rows below belong to this test alone.
        SignedIn session = signInNewUser(QStringLiteral("timeline"));
        CompanyRepository repository = repositoryOver<CompanyRepository>(session.client.get());
        const test_support::BackendApi api;
        const QString companyId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The activity row below names this company in company_id.
        api.insertRow(QStringLiteral("companies"), session.token(),
                      {{QStringLiteral("id"), companyId}, {QStringLiteral("name"), QStringLiteral("Acme")}});
        // The reply carries the generated id used to read the row back.
        const QJsonObject row = api.insertRow(QStringLiteral("activity_log"), session.token(),
                                              {{QStringLiteral("company_id"), companyId},
                                               {QStringLiteral("type"), QStringLiteral("Email")},
                                               {QStringLiteral("description"), QStringLiteral("Sent CV")},
                                               {QStringLiteral("source"), QStringLiteral("gmail")}});

        // The entries come through the repository, as the activity tab gets them.
        Fixture f(awaitTask(repository.fetchActivityLogs(companyId)));
        bool stored = false;
        // Replaces the fixture's recorder, so `saved` stays empty; `stored` turns true only once
        // the update has finished.
        f.timeline->setOnAnnotate([&](const ActivityLog& e, const QString& text) -> QCoro::Task<void> {
            co_await repository.updateActivityAnnotation(e.id, text);
            stored = true;
        });
        QCOMPARE(f.part<StyledText>(0, "timelineText")->text(), QStringLiteral("Sent CV"));
        QCOMPARE(f.part(0, "timelineSource")->property("text").toString(), QStringLiteral("gmail"));
        QPlainTextEdit* field = f.openNoteDialog(0);
        QVERIFY(field);
        // The spaces around the note are trimmed before the repository sees it, as the row read
        // back shows.
        QTest::keyClicks(field, QStringLiteral(" Follow up Friday "));
        QTest::mouseClick(f.dialogCard()->findChild<QPushButton*>(QStringLiteral("annotationSave")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(stored, 10000);
        // Reads the row by id straight from the backend, not through the repository.
        const QJsonArray rows = api.selectRows(
            QStringLiteral("activity_log"),
            QStringLiteral("id=eq.") + row.value(QStringLiteral("id")).toString(), session.token());
        QCOMPARE(rows.first().toObject().value(QStringLiteral("annotation")).toString(),
                 QStringLiteral("Follow up Friday"));

        // The timeline does not change itself after a save, so the entries are fetched and set
        // again to show the stored note.
        f.timeline->setEntries(awaitTask(repository.fetchActivityLogs(companyId)));
        QCOMPARE(f.part<StyledText>(0, "timelineAnnotationText")->text(), QStringLiteral("Follow up Friday"));
        QCOMPARE(f.part<QAbstractButton>(0, "timelineNoteButton")->text(), QStringLiteral("Edit note"));
    }
};

// Creates the QApplication the widgets need and runs every private slot as a test.
QTEST_MAIN(TestActivityTimeline)

#include "test_activity_timeline.moc"
