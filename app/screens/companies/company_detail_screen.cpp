/*
 * Shows one company by watching its fetch for the screen's id and placing one of four pages,
 * error, loading, not found or the loaded View, each swapped in only when the kind changes. The
 * View builds the app bar, the tab bar and one tab page at a time, keeping the selected tab in the
 * screen so it survives a rebuilt View. Text typed in Notes but not stored passes between the live
 * NotesTab and the screen's m_unsavedNotes whenever that tab or the View goes away. The
 * unsaved-work guard asks through saveNotesBeforeLeaving, and a confirmed delete pops the page
 * with deletedResult.
 */
#include "screens/companies/company_detail_screen.h"

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "providers/repository_providers.h"
#include "screens/companies/tabs/actions_tab.h"
#include "screens/companies/tabs/activity_tab.h"
#include "screens/companies/tabs/applications_tab.h"
#include "screens/companies/tabs/contacts_tab.h"
#include "screens/companies/tabs/interviews_tab.h"
#include "screens/companies/tabs/notes_tab.h"
#include "screens/companies/tabs/offers_tab.h"
#include "screens/companies/tabs/overview_tab.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/horizontal_divider.h"
#include "widgets/icon_text_button.h"
#include "widgets/menu_placement.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"
#include "widgets/unsaved_work_guard.h"

#include <async/async.h>
#include <routing/router.h>
#include <ui/centered_message.h>
#include <ui/dialog.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QHBoxLayout>
#include <QJsonObject>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <utility>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProviderFamily;
using kit::state::Ref;

namespace {

// Keyed by company id; a fetch that finds nothing yields nullopt, which rebuild() turns into the
// Not Found page. The fetch is tied to writes to companies through refreshOnWrites and watches the
// repository provider.
const FutureProviderFamily<std::optional<Company>, QString> companyDetailProvider{
    [](Ref& ref, const QString& id) -> QCoro::Task<std::optional<Company>> {
        refreshOnWrites(ref, {QStringLiteral("companies")});
        const std::shared_ptr<CompanyRepository> repository = ref.watch(companyRepositoryProvider);
        co_return co_await repository->fetchCompany(id);
    },
    {.autoDispose = true, .name = "companyDetail"}};

// Its height comes from ScaffoldPage::appBarHeight, so it lines up with the app bars of the
// loading, error and not-found pages it replaces.
class CompanyAppBar : public QWidget {
public:
    explicit CompanyAppBar(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("companyAppBar"));
        setFixedHeight(ScaffoldPage::appBarHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), tokens(this).surface());
    }
};

// Paints the surface colour behind the tab bar so the strip matches the app bar above it.
class SurfaceStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), tokens(this).surface());
    }
};

} // namespace

// The loaded company: the app bar with its name and status, the tab bar and the shown tab.
class CompanyDetailScreen::View : public QWidget {
public:
    View(CompanyDetailScreen* screen, const Company& company)
        : QWidget(screen)
        , m_screen(screen)
        , m_company(company) {
        setObjectName(QStringLiteral("companyDetailView"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto* bar = new CompanyAppBar(this);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(6, 0, 8, 0);
        row->setSpacing(0);
        auto* back = backArrow(QStringLiteral("appBarBack"), bar);
        connect(back, &QAbstractButton::clicked, this, [this] { m_screen->back(); });
        row->addWidget(back);
        row->addSpacing(6 + 16);
        auto* titles = new QVBoxLayout;
        titles->setContentsMargins(0, 0, 0, 0);
        titles->setSpacing(3);
        titles->addStretch(1);
        m_name = new StyledText(QString(), TextRole::TitleLarge, bar);
        m_name->setObjectName(QStringLiteral("companyName"));
        titles->addWidget(m_name);
        m_badge = new StatusBadge(QString(), StatusBadgeSize::small, bar);
        m_badge->setObjectName(QStringLiteral("companyStatusBadge"));
        titles->addWidget(m_badge, 0, Qt::AlignLeft);
        titles->addStretch(1);
        row->addLayout(titles, 1);
        auto* more = new IconButton(QStringLiteral("more_vert"), 22, bar);
        more->setObjectName(QStringLiteral("companyMenuButton"));
        more->setToolTip(QStringLiteral("More"));
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("companyMenu"));
        QAction* remove = m_menu->addAction(QStringLiteral("Delete company"));
        remove->setData(QStringLiteral("delete"));
        // The action is matched by its data string rather than its visible text, so relabelling
        // the item keeps it working.
        connect(m_menu, &QMenu::triggered, this, [this](QAction* action) {
            if (action->data().toString() == QLatin1String("delete"))
                kit::async::runDetached(m_screen->deleteCompany(m_company),
                                        QStringLiteral("Deleting a company"));
        });
        connect(more, &QAbstractButton::clicked, this, [this, more] { popupInWindow(m_menu, more); });
        row->addWidget(more);
        column->addWidget(bar);

        auto* strip = new SurfaceStrip(this);
        auto* stripRow = new QHBoxLayout(strip);
        stripRow->setContentsMargins(4, 0, 0, 0);
        m_tabs = new QTabBar(strip);
        m_tabs->setObjectName(QStringLiteral("companyTabs"));
        m_tabs->setExpanding(false);
        m_tabs->setUsesScrollButtons(true);
        m_tabs->setDrawBase(false);
        m_tabs->setElideMode(Qt::ElideNone);
        for (const QString& label : tabLabels())
            m_tabs->addTab(label);
        // Set before currentChanged is connected below, so restoring the screen's tab builds no
        // page; showTab at the end of the constructor builds the first one.
        m_tabs->setCurrentIndex(m_screen->m_tab);
        stripRow->addWidget(m_tabs, 0, Qt::AlignLeft | Qt::AlignBottom);
        stripRow->addStretch(1);
        column->addWidget(strip);
        column->addWidget(new HorizontalDivider(this));

        m_body = new QWidget(this);
        m_body->setObjectName(QStringLiteral("companyTabBody"));
        m_bodyLayout = new QVBoxLayout(m_body);
        m_bodyLayout->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_body, 1);

        connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
            m_screen->m_tab = index;
            showTab(index);
        });
        presentHeader();
        showTab(m_screen->m_tab);
    }

    // Null when another tab is shown, since the QPointer clears once the page is deleted.
    NotesTab* notesTab() const { return qobject_cast<NotesTab*>(m_page.data()); }

    // Shows the Notes tab (with the text not stored yet) and returns it.
    NotesTab* showNotes() {
        // Notes is the last label (index 7 of 8); setting the index runs showTab at once through
        // currentChanged, so notesTab() below already returns the new page.
        const int notes = int(tabLabels().size()) - 1;
        if (m_tabs->currentIndex() != notes)
            m_tabs->setCurrentIndex(notes);
        return notesTab();
    }

    // Only the Overview and Notes tabs are built from the whole Company, so only they take the new
    // one; the other tabs are built from the id alone.
    void setCompany(const Company& company) {
        m_company = company;
        presentHeader();
        if (auto* overview = qobject_cast<OverviewTab*>(m_page))
            overview->setCompany(company);
        else if (auto* notes = qobject_cast<NotesTab*>(m_page))
            notes->setCompany(company);
    }

private:
    // The badge is hidden for a company without a status and given an empty string then.
    void presentHeader() {
        m_name->setText(m_company.name);
        m_badge->setVisible(m_company.status.has_value());
        m_badge->setStatus(m_company.status.value_or(QString()));
    }

    // Tabs are made as they are shown and dropped when left.
    void showTab(int index) {
        // The Notes text is read before the page is deleted, or typing would be lost. Example:
        // typing in Notes, then choosing Overview, moves the text to m_unsavedNotes; choosing
        // Notes again hands it back and std::exchange empties the member, so the text lives in one
        // place.
        if (auto* notes = qobject_cast<NotesTab*>(m_page.data()))
            m_screen->m_unsavedNotes = notes->unsavedText();
        delete m_page;
        m_page = nullptr;
        switch (index) {
        case 0:
            m_page = new OverviewTab(m_company);
            break;
        case 1:
            m_page = new ActivityTab(m_company.id);
            break;
        case 2:
            m_page = new ActionsTab(m_company.id);
            break;
        case 3:
            m_page = new InterviewsTab(m_company.id);
            break;
        case 4:
            m_page = new ContactsTab(m_company.id);
            break;
        case 5:
            m_page = new ApplicationsTab(m_company.id);
            break;
        case 6:
            m_page = new OffersTab(m_company.id);
            break;
        // Covers Notes (index 7) and any index beyond the labels.
        default:
            m_page = new NotesTab(m_company, std::exchange(m_screen->m_unsavedNotes, std::nullopt));
            break;
        }
        // Pages are made without a parent and adopted by the body here.
        m_page->setParent(m_body);
        m_bodyLayout->addWidget(m_page);
        m_page->show();
    }

    CompanyDetailScreen* m_screen;
    Company m_company;
    StyledText* m_name;
    StatusBadge* m_badge;
    QMenu* m_menu;
    QTabBar* m_tabs;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QPointer<QWidget> m_page;
};

// The order must match the cases in showTab, and Notes must stay last for showNotes().
const QStringList& CompanyDetailScreen::tabLabels() {
    static const QStringList labels{QStringLiteral("Overview"), QStringLiteral("Activity"),
                                    QStringLiteral("Actions"),  QStringLiteral("Interviews"),
                                    QStringLiteral("Contacts"), QStringLiteral("Applications"),
                                    QStringLiteral("Offers"),   QStringLiteral("Notes")};
    return labels;
}

CompanyDetailScreen::CompanyDetailScreen(QString id, QWidget* parent)
    : ConsumerWidget(parent)
    , m_id(std::move(id)) {
    setObjectName(QStringLiteral("companyDetailScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The message uses m_companyName, which stays empty until a company has loaded; holdsWork
    // counts text both in a shown Notes tab and kept on the screen.
    guardUnsavedWork(this, {.name = QStringLiteral("unsavedNotes"),
                            .title = QStringLiteral("Unsaved notes"),
                            .holdsWork = [this] { return unsavedNotes().has_value(); },
                            .message =
                                [this] {
                                    return QStringLiteral("Your notes for ") + m_companyName +
                                           QStringLiteral(" are not saved.");
                                },
                            .save = [this] { return saveNotesBeforeLeaving(); }});
}

CompanyDetailScreen::~CompanyDetailScreen() = default;

// Each branch replaces the page only when the kind of page changes: a repeated error updates its
// text in place, and a refetched company updates the View so the selected tab and typed notes
// survive.
void CompanyDetailScreen::rebuild() {
    const AsyncValue<std::optional<Company>> state = watch(companyDetailProvider(m_id));
    auto onBack = [this] { back(); };
    if (state.hasError()) {
        if (m_shown != Shown::error)
            showPage(detailErrorScaffold(
                         state.errorText(), [this] { invalidate(companyDetailProvider(m_id)); }, onBack),
                     Shown::error);
        else
            setScaffoldError(m_page, state.errorText());
        return;
    }
    if (!state.hasValue()) {
        if (m_shown != Shown::loading)
            showPage(detailLoadingScaffold(onBack), Shown::loading);
        return;
    }
    const std::optional<Company>& company = state.value();
    if (!company) {
        if (m_shown != Shown::notFound) {
            auto* page =
                new ScaffoldPage(QStringLiteral("Not Found"),
                                 new kit::ui::CenteredMessage(QStringLiteral("Company not found.")), onBack);
            page->setObjectName(QStringLiteral("companyNotFound"));
            showPage(page, Shown::notFound);
        }
        return;
    }
    // Kept for the unsaved-notes message, which can show after the View is gone.
    m_companyName = company->name;
    if (m_shown != Shown::view) {
        m_view = new View(this, *company);
        showPage(m_view, Shown::view);
    } else {
        m_view->setCompany(*company);
    }
}

void CompanyDetailScreen::showPage(QWidget* page, Shown kind) {
    // Leaving the View would take its Notes tab with it, so the text is moved to the screen first
    // and m_view cleared so nothing later reaches the old View.
    if (kind != Shown::view && m_view) {
        // The Notes tab goes with the view; its text stays with the page.
        if (NotesTab* notes = m_view->notesTab())
            m_unsavedNotes = notes->unsavedText();
        m_view = nullptr;
    }
    m_shown = kind;
    replacePage(this, m_page, page);
}

std::optional<QString> CompanyDetailScreen::unsavedNotes() const {
    // Text in a live Notes tab wins over the copy kept on the screen.
    if (NotesTab* notes = m_view ? m_view->notesTab() : nullptr)
        return notes->unsavedText();
    return m_unsavedNotes;
}

void CompanyDetailScreen::back() {
    // Does nothing when the screen is not under a router.
    if (auto* router = kit::routing::Router::of(this))
        router->back();
}

QCoro::Task<bool> CompanyDetailScreen::saveNotesBeforeLeaving() {
    // Tracks whether the screen still exists after each co_await; a result or write for a
    // destroyed screen is dropped.
    kit::async::Mounted<CompanyDetailScreen> mounted(this);
    if (m_view) {
        // Saved where the user typed it, so a failure shows there with the text.
        NotesTab* notes = m_view->showNotes();
        // showNotes() returns null only if the new page is not a NotesTab, and then leaving is
        // refused.
        if (!notes)
            co_return false;
        const bool stored = co_await notes->save();
        // A save that completes after the screen is gone reports false.
        co_return mounted&& stored;
    }
    // No company is shown (its fetch failed): the text kept is stored from here.
    if (!m_unsavedNotes)
        co_return true;
    QJsonObject values{{QStringLiteral("notes"), *m_unsavedNotes}};
    const std::shared_ptr<CompanyRepository> repository = read(companyRepositoryProvider);
    // Copied into the coroutine frame, which the write lambda captures by reference, so it never
    // reads a member of a screen that may be gone.
    const QString id = m_id;
    const kit::ui::WriteFailure failure{.prefix = QStringLiteral("Error saving: ")};
    const bool stored = co_await kit::ui::runWrite(
        this, [&]() -> QCoro::Task<void> { co_await repository->updateCompany(id, values); }, failure);
    if (!stored || !mounted)
        co_return false;
    // Cleared only after a successful write, so a failed save keeps the text and the guard still
    // sees work.
    m_unsavedNotes.reset();
    co_return true;
}

void CompanyDetailScreen::close(std::optional<QVariant> result) {
    if (auto* router = kit::routing::Router::of(this))
        router->pop(std::move(result));
}

// The company is taken by value, so the coroutine keeps its own copy across the dialog and the
// delete even if the View's copy changes.
QCoro::Task<void> CompanyDetailScreen::deleteCompany(Company company) {
    kit::async::Mounted<CompanyDetailScreen> mounted(this);
    const QString message = QStringLiteral("This will permanently delete \"") + company.name +
                            QStringLiteral("\" and all related data.");
    const bool confirmed = co_await kit::ui::confirmDialog(this, QStringLiteral("Delete Company?"), message,
                                                           QStringLiteral("Cancel"), QStringLiteral("Delete"),
                                                           tokens(this).danger());
    // Cancelling, or losing the screen while the dialog was open, ends without deleting.
    if (!confirmed || !mounted)
        co_return;
    const std::shared_ptr<CompanyRepository> repository = read(companyRepositoryProvider);
    try {
        co_await repository->deleteCompany(company.id);
    } catch (...) {
        // The error text is taken before the mounted check, while the current exception is still
        // available.
        const QString error = errorText(std::current_exception());
        if (!mounted)
            co_return;
        kit::ui::SnackBarOptions failure;
        failure.error = true;
        kit::ui::showSnackBar(this, QStringLiteral("Failed to delete company: ") + error, failure);
        co_return;
    }
    // Closes with deletedResult so the page below can tell a deletion from a plain Back.
    if (mounted)
        close(QVariant(QString::fromLatin1(deletedResult)));
}

// Paints the canvas colour behind whichever page is shown.
void CompanyDetailScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
