// Renders one page holding every shared component in the light and the dark theme. Set
// VORLIN_SHOTS_DIR to keep the pictures as PNG files.
#include "core/app_theme.h"
#include "core/file_types.h"
#include "models/activity_log.h"
#include "screens/companies/company_rows.h"
#include "widgets/activity_timeline.h"
#include "widgets/attachments_section.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/empty_state.h"
#include "widgets/list_row_painter.h"
#include "widgets/load_failure.h"
#include "widgets/painted_list.h"
#include "widgets/priority_badge.h"
#include "widgets/section_header.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <state/state.h>
#include <ui/flow_layout.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

using namespace vorlin;

namespace {

// Holds the warning and critical messages caught during one data row. renders() clears it before
// building the page and fails the row if any remain, printing them one per line.
QStringList g_warnings;
// Holds the message handler that was active before initTestCase. recordMessage passes every
// message on to it, and cleanupTestCase puts it back.
QtMessageHandler g_previous = nullptr;

// Collects only warnings and criticals, and skips any message that mentions propagateSizeHints, so
// those never fail a row. It then hands every message, counted or not, to the earlier handler.
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtWarningMsg || type == QtCriticalMsg) &&
        !message.contains(QLatin1String("propagateSizeHints")))
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// A fixed moment that both the activity times and the timeline's clock are built from. This keeps
// each entry's age the same on every run; for example, 100 minutes ago is 13:20 on 10 March 2025.
const QDateTime now(QDate(2025, 3, 10), QTime(15, 0));

// The id joins the type and the age, so ("Email", …, 100) gets the id "Email100". occurredAt lies
// minutesAgo × 60 seconds before `now`.
ActivityLog activity(const QString& type, const std::optional<QString>& description, qint64 minutesAgo,
                     const std::optional<QString>& source = std::nullopt,
                     const std::optional<QString>& annotation = std::nullopt) {
    ActivityLog entry;
    entry.id = type + QString::number(minutesAgo);
    entry.userId = QStringLiteral("u1");
    entry.type = type;
    entry.description = description;
    entry.occurredAt = now.addSecs(-60 * minutesAgo);
    entry.source = source;
    entry.annotation = annotation;
    return entry;
}

QWidget* heading(const QString& text) {
    return new SectionHeader(text);
}

// The id and the file name are both the given name, and the MIME type is guessed from that name.
// The creation time is 09:30 UTC on the ISO day given, such as "2025-03-02".
Attachment attachment(const QString& name, std::optional<qint64> size, const QString& day) {
    Attachment a;
    a.id = name;
    a.userId = QStringLiteral("u1");
    a.recordType = QStringLiteral("company");
    a.recordId = QStringLiteral("c1");
    a.fileName = name;
    a.fileUrl = QStringLiteral("attachments/company/c1/") + name;
    a.fileSize = size;
    a.mimeType = guessMimeType(name);
    a.createdAt = QDateTime(QDate::fromString(day, Qt::ISODate), QTime(9, 30), Qt::UTC);
    return a;
}

// Used through attachmentsProvider.overrideWith. It returns the same three attachments for any
// key, and completes without waiting on anything. The third has no size and no extension, so the
// section also shows a file with neither.
QCoro::Task<QList<Attachment>> galleryAttachments(kit::state::Ref&, const AttachmentsKey&) {
    co_return QList<Attachment>{
        attachment(QStringLiteral("Offer letter.pdf"), 248311, QStringLiteral("2025-03-02")),
        attachment(QStringLiteral("Portfolio screenshot.png"), 1536, QStringLiteral("2025-02-27")),
        attachment(QStringLiteral("Interview notes"), std::nullopt, QStringLiteral("2025-02-20")),
    };
}

// With `animated` off the page holds nothing that moves by itself (the loading ring).
QWidget* buildPage(kit::state::ProviderContainer* container, bool animated = true) {
    // The page has no parent, so the caller owns it and must delete it; both tests hold it in a
    // unique_ptr. The background is filled so that a grab shows the theme's window colour.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("componentGallery"));
    page->setAutoFillBackground(true);
    // Two side-by-side columns: the small components on the left, and the empty state, timeline
    // and attachments on the right.
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(24, 16, 24, 16);
    root->setSpacing(24);

    // Column 1: badges, pills, chips, headers.
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(heading(QStringLiteral("Status badges")));
    auto* badges = new QWidget;
    // A flow layout lets the badges wrap into as many lines as the page width needs.
    auto* badgeFlow = new kit::ui::FlowLayout(badges, 12, 8);
    badgeFlow->setContentsMargins(0, 0, 0, 0);
    // Every pipeline status is shown as a small badge, then each status in the list below as a
    // medium badge.
    for (const QString& status : pipelineStatuses())
        badgeFlow->addWidget(new StatusBadge(status, StatusBadgeSize::small));
    for (const char* status :
         {"submitted", "in_progress", "pending", "accepted", "declined", "expired", "completed"})
        badgeFlow->addWidget(new StatusBadge(QString::fromLatin1(status), StatusBadgeSize::medium));
    left->addWidget(badges);
    left->addWidget(heading(QStringLiteral("Pills and priorities")));
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    pills->addWidget(new StatusPill(QStringLiteral("Interviewing"), QStringLiteral("video")));
    // This is positional aggregate initialisation, so what each value sets depends on the member
    // order of StatusPillSpec. Only the label and the two accent colour tokens are given; the rest
    // are left empty.
    StatusPillSpec due{std::nullopt, QStringLiteral("Action due"), std::nullopt,
                       std::nullopt, VorlinColors::accentToken,    VorlinColors::accentTintToken};
    pills->addWidget(new StatusPill(due));
    pills->addWidget(new StatusPill(QStringLiteral("Closed"), QStringLiteral("Closed")));
    pills->addSpacing(12);
    for (const char* priority : {"high", "medium", "low"})
        pills->addWidget(new PriorityBadge(QString::fromLatin1(priority)));
    pills->addStretch();
    left->addLayout(pills);
    left->addWidget(heading(QStringLiteral("Chips")));
    auto* chips = new QWidget;
    // The 420-pixel cap makes the chips wrap onto several lines.
    chips->setMaximumWidth(420);
    auto* chipFlow = new kit::ui::FlowLayout(chips, 8, 8);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    chipFlow->addWidget(new VorlinChip(QStringLiteral("All"), 42, true));
    // The counts go down from 12: the first pipeline status shows 12, the next 11, and so on.
    int count = 12;
    for (const QString& status : pipelineStatuses())
        chipFlow->addWidget(new VorlinChip(status, count--, false));
    left->addWidget(chips);
    // Passing an action makes the header show its action button, where a plain header shows none.
    left->addWidget(new SectionHeader(QStringLiteral("Upcoming interviews"), [] {}));
    auto* companies = new PaintedListView;
    const auto company = [](const QString& id, const QString& name, const QString& industry,
                            const QString& location, const QString& status, const QDate& updated) {
        Company c;
        c.id = id;
        c.name = name;
        // An empty string becomes an empty OptionalText. Globex therefore has neither an industry
        // nor a location, and its row shows no subtitle.
        c.industry = industry.isEmpty() ? OptionalText() : OptionalText(industry);
        c.location = location.isEmpty() ? OptionalText() : OptionalText(location);
        c.status = status;
        c.updatedAt = QDateTime(updated, QTime(12, 0));
        return c;
    };
    // The third company's very long name and location exercise text cutting inside the 460-pixel
    // list.
    const auto index = std::make_shared<const CompanyIndex>(QList<Company>{
        company(QStringLiteral("c1"), QStringLiteral("Acme Corp"), QStringLiteral("Software"),
                QStringLiteral("Berlin"), QStringLiteral("Interviewing"), QDate(2026, 3, 8)),
        company(QStringLiteral("c2"), QStringLiteral("Globex"), QString(), QString(),
                QStringLiteral("Applied"), QDate(2026, 3, 1)),
        company(QStringLiteral("c3"),
                QStringLiteral("Initech Incorporated International Holdings of Very Long Names"),
                QStringLiteral("Consulting"), QStringLiteral("Remote anywhere in the world"),
                QStringLiteral("Offer Received"), QDate(2026, 2, 28))});
    companies->present(
        CompanyRows::rows(index, std::make_shared<const std::vector<int>>(std::vector<int>{0, 1, 2}),
                          {QStringLiteral("c1")}, companies, std::make_shared<ListRowPainter::TextWidths>()));
    // The height is the list's top padding, plus three rows of ListRowPainter::height each with
    // one more pixel for the divider above it, plus 16. This leaves room for all three rows
    // without scrolling.
    companies->setFixedSize(460, CompanyRows::topPadding + 3 * (ListRowPainter::height + 1) + 16);
    left->addWidget(companies);
    auto* failure =
        new LoadFailure({.name = QStringLiteral("galleryError"), .look = LoadFailure::Look::inline_}, {});
    failure->setError(QStringLiteral("Network unreachable"));
    left->addWidget(failure);
    auto* scaffolds = new QHBoxLayout;
    // The loading scaffold holds the moving ring, so it is left out when animated is false. That
    // keeps two grabs of the page comparable pixel by pixel.
    if (animated) {
        auto* loading = detailLoadingScaffold([] {});
        loading->setFixedSize(220, 150);
        scaffolds->addWidget(loading);
    }
    auto* error = detailErrorScaffold(QStringLiteral("Row not found"), [] {});
    error->setFixedSize(220, 150);
    scaffolds->addWidget(error);
    scaffolds->addStretch();
    left->addLayout(scaffolds);
    left->addStretch();
    root->addLayout(left);

    // Column 2: empty state and timeline.
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    auto* empty = new EmptyState(QStringLiteral("check_circle"), QStringLiteral("No actions yet"),
                                 QStringLiteral("Add action items to track follow-ups and tasks."),
                                 QStringLiteral("Add action"), [] {});
    right->addWidget(empty);
    auto* timeline = new ActivityTimeline;
    // The clock returns the fixed `now`, so the ages the timeline works out from it do not depend
    // on when the test runs.
    timeline->setClock([] { return now; });
    // Covers an entry with a source, a long description with a source and an annotation, one with
    // no description, and entries 40 days and 400 days old.
    timeline->setEntries({
        activity(QStringLiteral("Application"), QStringLiteral("Applied for Senior Engineer"), 20,
                 QStringLiteral("linkedin")),
        activity(QStringLiteral("Email"),
                 QStringLiteral("Recruiter replied with a long message about the process, the team, the "
                                "schedule for the next rounds, the benefits, the relocation package and "
                                "a lot of other details that need more than four lines to show in full "
                                "when the timeline is narrow enough, which it is here in the gallery."),
                 100, QStringLiteral("manual"), QStringLiteral("Follow up on Friday")),
        activity(QStringLiteral("Meeting"), std::nullopt, 60 * 24 * 40),
        activity(QStringLiteral("Offer"), QStringLiteral("Offer received"), 60 * 24 * 400),
    });
    // A fixed 480-pixel width keeps the timeline narrow, as the long description's own text
    // expects.
    timeline->setFixedSize(480, 470);
    right->addWidget(timeline);
    // The scope gives AttachmentsSection the container passed in. Through it, the section reads
    // attachmentsProvider overridden with galleryAttachments.
    auto* scope = new kit::state::ProviderScope(container);
    scope->setChild(new AttachmentsSection(QStringLiteral("company"), QStringLiteral("c1")));
    scope->setFixedWidth(480);
    right->addWidget(scope);
    right->addStretch();
    root->addLayout(right);
    return page;
}

} // namespace

class TestComponentGallery : public QObject {
    Q_OBJECT

private slots:
    // Installed once for all rows. The returned handler is kept so it can be chained to and
    // restored.
    void initTestCase() { g_previous = qInstallMessageHandler(recordMessage); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    void renders_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void renders() {
        QFETCH(bool, dark);
        // Cleared so that messages from the previous row do not fail this one.
        g_warnings.clear();
        const VorlinColors& palette = dark ? VorlinColors::dark() : VorlinColors::light();
        // The theme is applied before the page is built, so every widget starts in it.
        applyTheme(*qApp, palette);
        // A fresh container for each row, with the attachments loader replaced by
        // galleryAttachments.
        kit::state::ProviderContainer container({attachmentsProvider.overrideWith(galleryAttachments)});
        // The unique_ptr deletes the page even when a QVERIFY below returns early.
        std::unique_ptr<QWidget> page(buildPage(&container));
        page->resize(1100, 960);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // The attachments arrive through a coroutine. QTRY_VERIFY keeps processing events until at
        // least one attachmentTile exists, so the grab includes them.
        QTRY_VERIFY(!page->findChildren<QWidget*>(QStringLiteral("attachmentTile")).isEmpty());
        // Lets pending layout and paint events run before the grab.
        QCoreApplication::processEvents();
        const QImage shot = page->grab().toImage();
        QVERIFY(!shot.isNull());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
        // Pictures are saved only when the variable is set. mkpath creates the folder, including
        // missing parents, if needed.
        const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(shot.save(QDir(dir).filePath(dark ? QStringLiteral("components-dark.png")
                                                      : QStringLiteral("components-light.png"))));
        }
    }

    // Colours are read when painting: a page switched to the dark theme looks like one built in it.
    void followsThemeSwitch() {
        // Both shots share one container, so they both read the same overridden attachments.
        kit::state::ProviderContainer container({attachmentsProvider.overrideWith(galleryAttachments)});
        // Builds the page in `built`, waits for it to show and for the tiles to load, then applies
        // `shown` and grabs. On a timeout it returns a null image.
        const auto shoot = [&](const VorlinColors& built, const VorlinColors& shown) {
            applyTheme(*qApp, built);
            // animated is false, so no loading ring can be at a different point in each grab.
            std::unique_ptr<QWidget> page(buildPage(&container, false));
            page->resize(1100, 960);
            page->show();
            if (!QTest::qWaitForWindowExposed(page.get()))
                return QImage();
            if (!QTest::qWaitFor([&] {
                    return !page->findChildren<QWidget*>(QStringLiteral("attachmentTile")).isEmpty();
                }))
                return QImage();
            applyTheme(*qApp, shown);
            QCoreApplication::processEvents();
            return page->grab().toImage();
        };
        // `switched` is built light and shown dark; `native` is built and shown dark. If
        // `switched` timed out, its null size differs from native's and the QCOMPARE fails.
        const QImage switched = shoot(VorlinColors::light(), VorlinColors::dark());
        const QImage native = shoot(VorlinColors::dark(), VorlinColors::dark());
        QVERIFY(!native.isNull());
        QCOMPARE(switched.size(), native.size());
        // Counts every pixel that differs between the two grabs. Even one differing pixel fails
        // the test.
        int differing = 0;
        for (int y = 0; y < native.height(); ++y)
            for (int x = 0; x < native.width(); ++x)
                differing += switched.pixel(x, y) != native.pixel(x, y);
        QCOMPARE(differing, 0);
    }
};

QTEST_MAIN(TestComponentGallery)

#include "test_component_gallery.moc"
