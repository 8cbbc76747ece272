/*
 * The contacts list page: a search box, a strip of role chips and a ListPage whose rows are
 * painted directly. The query and the chosen roles live in shared providers: the search box and
 * chips write to them, and rebuild() watches them together with the auto-disposed contacts fetch,
 * filters with filterContacts and hands the list closures that read rows from a shared snapshot.
 * Opening a row pushes its detail route and refetches afterwards if that page wrote anything; the
 * add button opens ContactDialog, and a save refetches.
 */
#include "screens/contacts/contacts_list_screen.h"

#include "core/app_theme.h"
#include "core/fonts.h"
#include "core/icons.h"
#include "core/labels.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/contact_providers.h"
#include "providers/filter_providers.h"
#include "providers/repository_providers.h"
#include "repositories/contact_repository.h"
#include "screens/contacts/contact_detail_screen.h"
#include "screens/contacts/contact_dialog.h"
#include "screens/contacts/contact_filters.h"
#include "widgets/app_bar.h"
#include "widgets/deferred_build.h"
#include "widgets/empty_state.h"
#include "widgets/horizontal_divider.h"
#include "widgets/icon_text_button.h"
#include "widgets/initial_avatar.h"
#include "widgets/list_page.h"
#include "widgets/painted_list.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <async/async.h>
#include <routing/change_check.h>
#include <routing/router.h>
#include <ui/centered_message.h>
#include <ui/refreshable_area.h>

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProvider;
using kit::state::Ref;

namespace {

// Watching the repository provider means a new repository refetches; invalidate() on this provider
// refetches too.
const FutureProvider<QList<ListedContact>> contactsProvider{
    [](Ref& ref) -> QCoro::Task<QList<ListedContact>> {
        const std::shared_ptr<ContactRepository> repository = ref.watch(contactRepositoryProvider);
        co_return co_await repository->fetchListedContacts();
    },
    {.autoDispose = true, .name = "contacts"}};

constexpr int rowHeight = 64;
constexpr int avatarSize = 40;

// In a 64-pixel row the 40-pixel avatar sits 16 from the left edge and 12 from the top. The text
// starts at 16 + 40 + 16 = 72 from the left edge, and its width leaves 16 + 24 at the right for
// the 20-pixel chevron, which ends 16 from the right edge.
void paintContact(QPainter& painter, const QRect& r, const Contact& contact, bool hovered,
                  const VorlinColors& p) {
    const TextTheme& styles = textStyles();
    if (hovered)
        painter.fillRect(r, p.hover());
    const QRectF avatar(r.left() + 16, r.top() + (r.height() - avatarSize) / 2.0, avatarSize, avatarSize);
    paintDisc(painter, avatar, p.accentTint());
    painter.setFont(fonts::font(styles.titleMedium.family, 16, 600));
    painter.setPen(p.accent());
    painter.drawText(avatar, Qt::AlignCenter, InitialAvatar::initialOf(contact.name));

    const qreal left = avatar.right() + 16;
    const qreal width = r.right() - 16 - 24 - left;
    paintTitleOverSubtitle(painter, left, r.top(), width, r.height(), styles.bodyLarge, contact.name,
                           styles.bodyMedium, contactSubtitle(contact), p);
    paintIcon(painter, QStringLiteral("chevron_right"),
              QRectF(r.right() - 16 - 20, r.center().y() - 10, 20, 20), p.ink3());
}

} // namespace

ContactsListScreen::ContactsListScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("contactsListScreen"));
    // The page paints all of itself, so nothing is painted under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new AppBar(QStringLiteral("Contacts"), this);
    bar->setAutoBack(true);
    column->addWidget(bar);

    auto* searchBox = new QWidget(this);
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(16, 4, 16, 4);
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("contactsSearch"));
    kit::routing::ignoreChanges(m_search);
    m_search->setPlaceholderText(QStringLiteral("Search contacts\u2026"));
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_clear = m_search->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("contactsClearSearch"));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setVisible(false);
    // With textChanged blocked, the handler below does not run, so the query is cleared and a
    // rebuild requested here.
    connect(m_clear, &QAction::triggered, this, [this] {
        const QSignalBlocker blocker(m_search);
        m_search->clear();
        m_clear->setVisible(false);
        notifier(contactSearchQueryProvider)->set(QString());
        requestRebuild();
    });
    // The query is stored in lower case and written only when it differs, so typing that lowers to
    // the same text sends no change.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        const QString lower = text.toLower();
        if (read(contactSearchQueryProvider) != lower)
            notifier(contactSearchQueryProvider)->set(lower);
    });
    tintSearchIcons();
    searchRow->addWidget(m_search);
    column->addWidget(searchBox);

    auto* strip = new ChipStrip(this);
    strip->setObjectName(QStringLiteral("contactRoleChips"));
    strip->setFixedHeight(48);
    // "All Roles" empties the role set, which the filter treats as passing every role.
    m_all = new VorlinChip(QStringLiteral("All Roles"), 0, true,
                           [this] { notifier(contactRoleFiltersProvider)->set(QSet<QString>()); });
    m_all->setShowsCount(false);
    m_all->setObjectName(QStringLiteral("contactRoleChipAll"));
    strip->addChip(m_all);
    // Chips are added in the labels' order; rebuild() relies on m_chips[i] matching values()[i].
    for (const auto& [value, label] : contactRoleLabels().entries()) {
        const QString role = value;
        auto* chip = new VorlinChip(label, 0, false, [this, role] { toggleRole(role); });
        chip->setShowsCount(false);
        chip->setObjectName(QStringLiteral("contactRoleChip"));
        strip->addChip(chip);
        m_chips << chip;
    }
    column->addWidget(strip);
    column->addWidget(new HorizontalDivider(this));

    ListPage::Setup setup;
    setup.name = QStringLiteral("contacts");
    setup.empty = {QStringLiteral("people"), QStringLiteral("No contacts yet"),
                   QStringLiteral("Add contacts from your network."), QStringLiteral("Add Contact")};
    setup.noMatches = ListPage::Empty{QStringLiteral("people"), QStringLiteral("No matches"),
                                      QStringLiteral("Try a different search or filter."), QString()};
    setup.count =
        ListPage::Count{QStringLiteral("contact"), QStringLiteral("contacts"), QMargins(16, 12, 16, 4)};
    setup.endRoom = 88;
    // Refreshing the page throws away the fetched contacts, so they are fetched again.
    setup.refresh = [this] { invalidate(contactsProvider); };
    setup.add = [this] { showAddDialog(); };
    m_page = new ListPage(std::move(setup), this);
    column->addWidget(m_page, 1);

    auto* add = new TokenIconButton(QStringLiteral("person_add"), VorlinColors::onAccentToken,
                                    QStringLiteral("Add Contact"), this);
    add->setObjectName(QStringLiteral("addContactFab"));
    setVariant(add, variant::fab);
    connect(add, &QPushButton::clicked, this, [this] { showAddDialog(); });
    m_addButton = add;
    m_page->setFloatingButton(add);
}

ContactsListScreen::~ContactsListScreen() = default;

// Wires the row clicks before returning the list.
PaintedListView* ContactsListScreen::list() {
    ensureContent();
    return m_page->list();
}

// m_list being set marks the click handler as connected, so it is connected only once.
void ContactsListScreen::ensureContent() {
    if (m_list)
        return;
    m_list = m_page->list();
    m_list->setCursor(Qt::PointingHandCursor);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { openContact(index.data(IdRole).toString()); });
}

void ContactsListScreen::resetFiltersForUser() {
    // The search box is cleared only when keepFiltersForUser returns true and the page has already
    // been built once; signals are blocked, so the stored query is not written here.
    if (!keepFiltersForUser(*container(), FilteredList::contacts, read(currentUserProvider)) || !m_started)
        return;
    const QSignalBlocker blocker(m_search);
    m_search->clear();
    m_clear->setVisible(false);
}

void ContactsListScreen::toggleRole(const QString& role) {
    QSet<QString> roles = read(contactRoleFiltersProvider);
    if (roles.contains(role))
        roles.remove(role);
    else
        roles.insert(role);
    notifier(contactRoleFiltersProvider)->set(roles);
}

void ContactsListScreen::rebuild() {
    // The first rebuild checks the filters for the current user, reruns that check whenever the
    // user changes, and fills the search box from the stored query.
    if (!m_started) {
        resetFiltersForUser();
        m_started = true;
        listen(currentUserProvider,
               [this](const std::optional<kit::backend::User>&) { resetFiltersForUser(); });
        const QSignalBlocker blocker(m_search);
        m_search->setText(read(contactSearchQueryProvider));
        m_clear->setVisible(!m_search->text().isEmpty());
    }
    placeFloatingButton();

    const QString query = watch(contactSearchQueryProvider);
    const QSet<QString> roles = watch(contactRoleFiltersProvider);
    // Comparing the box's text in lower case means typing "Ann" (query "ann") does not overwrite
    // what the user typed; only a query changed elsewhere replaces the box's text.
    if (m_search->text().toLower() != query) {
        const QSignalBlocker blocker(m_search);
        m_search->setText(query);
        m_clear->setVisible(!query.isEmpty());
    }
    m_all->setSelected(roles.isEmpty());
    const QStringList values = contactRoleLabels().values();
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(roles.contains(values[i]));

    const AsyncValue<QList<ListedContact>> contacts = watch(contactsProvider);
    buildWhileLoading(this, !contacts.hasValue() && !contacts.hasError(), [this] { ensureContent(); });
    if (contacts.hasError()) {
        m_page->showError(contacts.errorText());
        return;
    }
    if (!contacts.hasValue()) {
        m_page->showLoading();
        return;
    }
    const QList<ListedContact>& fetched = contacts.value();
    // A new snapshot is made only when the fetched list changes its data or size; the closures
    // share it, so their rows stay valid until the next present().
    if (!m_index || m_index->constData() != fetched.constData() || m_index->size() != fetched.size())
        m_index = std::make_shared<const QList<ListedContact>>(fetched);
    auto shown = std::make_shared<const std::vector<int>>(filterContacts(*m_index, query, roles));
    const int passing = static_cast<int>(shown->size());
    const int total = static_cast<int>(fetched.size());
    // With no passing rows nothing is presented; the page gets zero and the total.
    if (passing == 0) {
        m_page->showRows(0, total);
        return;
    }
    ensureContent();
    const std::shared_ptr<const QList<ListedContact>> index = m_index;
    PaintedListView::Rows rows;
    rows.count = passing;
    // A row maps through shown to its position in the snapshot: with shown [2, 5], row 1 is
    // contact 5.
    rows.data = [index, shown](int row, int role) -> QVariant {
        const Contact& contact = (*index)[(*shown)[static_cast<size_t>(row)]].contact;
        switch (role) {
        case Qt::DisplayRole:
            return contact.name;
        case IdRole:
        case PaintedListView::KeyRole:
            return contact.id;
        case SubtitleRole:
            return contactSubtitle(contact);
        default:
            return {};
        }
    };
    rows.height = [](int, int) { return rowHeight; };
    rows.uniformHeight = rowHeight;
    QPointer<PaintedListView> view(m_list);
    // The paint closure holds the view weakly and paints nothing once the view is gone.
    rows.paint = [index, shown, view](QPainter& painter, const QRect& rect, int row, bool hovered) {
        if (view)
            paintContact(painter, rect, (*index)[(*shown)[static_cast<size_t>(row)]].contact, hovered,
                         tokens(view));
    };
    m_list->present(std::move(rows));
    m_page->showRows(passing, total);
}

void ContactsListScreen::openContact(const QString& id) {
    if (id.isEmpty())
        return;
    QPointer<kit::routing::Router> router(kit::routing::Router::of(this));
    if (!router)
        return;
    const QString location = QStringLiteral("/contacts/") + id;
    QPointer<ContactsListScreen> self(this);
    // The counter is read before the push, so a delete or save on the detail page shows up as a
    // different value once push() returns.
    const int writesBefore = read(contactPageWritesProvider);
    kit::async::runDetached(
        [router, location, self, writesBefore]() -> QCoro::Task<void> {
            if (!router)
                co_return;
            co_await router->push(location);
            // Closed after a delete or a saved edit: the list shows the contacts as they are now.
            if (self && self->read(contactPageWritesProvider) != writesBefore)
                self->invalidate(contactsProvider);
        },
        QStringLiteral("Opening a contact"));
}

void ContactsListScreen::showAddDialog() {
    // After a save the contacts are fetched again, so the new contact shows up in the list.
    ContactDialog::open(this, container(), std::nullopt, [](kit::state::ProviderContainer& container) {
        container.invalidate(contactsProvider);
    });
}

void ContactsListScreen::placeFloatingButton() {
    vorlin::placeFloatingButton(m_addButton);
}

void ContactsListScreen::tintSearchIcons() {
    const QColor muted = tokens(this).muted();
    m_searchIcon->setIcon(vorlinIcon(QStringLiteral("search"), false, muted));
    m_clear->setIcon(vorlinIcon(QStringLiteral("close"), false, muted));
}

void ContactsListScreen::changeEvent(QEvent* event) {
    ConsumerWidget::changeEvent(event);
    // The search icons carry a fixed color, so they are tinted again when the palette or style
    // changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        tintSearchIcons();
}

void ContactsListScreen::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    placeFloatingButton();
}

void ContactsListScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // WA_OpaquePaintEvent is set, so the whole rect is filled here before the children paint.
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
