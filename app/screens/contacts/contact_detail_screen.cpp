/*
 * Shows one contact's page and keeps it in step with the stored contact and its company links.
 * ContactDetailScreen watches the detail provider for its id and swaps in an error, loading,
 * not-found or View page. It builds a new View only when the kind shown changes or the loaded
 * contact differs. It then passes the links provider's state to the View, which rebuilds only its
 * company rows. Editing goes through ContactDialog and deleting needs a confirmation. Both paths
 * add one to contactPageWritesProvider, and a delete also pops the route.
 */
#include "screens/contacts/contact_detail_screen.h"

#include "core/app_theme.h"
#include "core/labels.h"
#include "core/vorlin_colors.h"
#include "core/web_links.h"
#include "providers/contact_providers.h"
#include "providers/repository_providers.h"
#include "repositories/contact_repository.h"
#include "screens/contacts/contact_dialog.h"
#include "widgets/app_bar.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/grouped_card.h"
#include "widgets/icon_text_button.h"
#include "widgets/initial_avatar.h"
#include "widgets/load_failure.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <routing/router.h>
#include <ui/centered_message.h>
#include <ui/dialog.h>
#include <ui/keyboard.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProviderFamily;
using kit::state::Ref;

namespace {

void countContactWrite(kit::state::ProviderContainer& container) {
    // Adds one to the page-writes counter after each stored edit or delete made from this page.
    container.notifier(contactPageWritesProvider)->update([](int writes) { return writes + 1; });
}

const FutureProviderFamily<QList<QJsonObject>, QString> contactLinksProvider{
    [](Ref& ref, const QString& id) -> QCoro::Task<QList<QJsonObject>> {
        // Links are keyed by the contact's id and fetched through the repository read from
        // contactRepositoryProvider.
        const std::shared_ptr<ContactRepository> repository = ref.watch(contactRepositoryProvider);
        co_return co_await repository->fetchContactCompanyLinks(id);
    },
    {.autoDispose = true, .name = "contactLinks"}};

// A row of the page's cards: an icon, a title with an optional subtitle below it (cut with an ellipsis),
// and, for rows that open a page, a small chevron. A click emits clicked().
class DetailRow : public QAbstractButton {
public:
    DetailRow(const QString& icon, const QString& title, const QString& subtitle, bool chevron,
              QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_subtitle(subtitle)
        , m_chevron(chevron) {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        // WA_Hover makes the row repaint on enter and leave, so the hover fill in paintEvent
        // follows the mouse.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        kit::ui::addFocusRing(this, 8);
    }

    QString subtitle() const { return m_subtitle; }
    // 52 px for a title alone, 64 px when a subtitle adds a second line. The width is only a hint,
    // since the Expanding policy stretches the row.
    QSize sizeHint() const override { return QSize(240, m_subtitle.isEmpty() ? 52 : 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& p = tokens(this);
        // The fill is skipped when disabled, so a company row without an id gives no hover
        // feedback.
        if (underMouse() && isEnabled())
            painter.fillRect(rect(), p.hover());
        const TextTheme& t = textStyles();
        paintIcon(painter, m_icon, QRectF(16, (height() - 22) / 2.0, 22, 22), p.ink3());
        const qreal left = 16 + 22 + 16;
        // Text starts after a 16 px margin, the 22 px icon and a 16 px gap, at 54. The right side
        // keeps 44 px for the chevron or 16 px without it. Example: a 300 px row with a chevron
        // leaves 300 − 54 − 44 = 202 px for text.
        const qreal width = this->width() - left - (m_chevron ? 44 : 16);
        paintTitleOverSubtitle(painter, left, 0, width, height(), t.bodyLarge, text(), t.bodySmall,
                               m_subtitle, p);
        if (m_chevron)
            paintIcon(painter, QStringLiteral("chevron_right"),
                      QRectF(this->width() - 36, (height() - 18) / 2.0, 18, 18), p.ink3());
    }

private:
    QString m_icon;
    QString m_subtitle;
    bool m_chevron;
};

StyledText* heading(const QString& text, QWidget* parent) {
    auto* label = new StyledText(text, TextRole::TitleSmall, parent);
    label->setWeight(600);
    return label;
}

} // namespace

// The loaded contact.
class ContactDetailScreen::View : public ScaffoldPage {
public:
    View(ContactDetailScreen* screen, const Contact& contact)
        : ScaffoldPage(contact.name, new QScrollArea)
        , m_screen(screen)
        , m_contact(contact) {
        setObjectName(QStringLiteral("contactDetailView"));
        appBar()->setAutoBack(true);
        auto* edit = new IconButton(QStringLiteral("edit"), 22, appBar());
        edit->setObjectName(QStringLiteral("editContactButton"));
        edit->setToolTip(QStringLiteral("Edit"));
        connect(edit, &QAbstractButton::clicked, this, [this] { showEditDialog(); });
        appBar()->addAction(edit);
        auto* remove = new IconButton(QStringLiteral("delete"), 22, appBar());
        remove->setObjectName(QStringLiteral("deleteContactButton"));
        remove->setToolTip(QStringLiteral("Delete"));
        connect(remove, &QAbstractButton::clicked, this,
                [this] { kit::async::runDetached(deleteContact(), QStringLiteral("Contact: deleting")); });
        appBar()->addAction(remove);

        // The cast holds because the constructor passed a new QScrollArea to ScaffoldPage as its
        // body.
        auto* scroll = static_cast<QScrollArea*>(body());
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        auto* page = new QWidget;
        page->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(16, 24, 16, 24);
        column->setSpacing(8);

        auto* avatar = new InitialAvatar(contact.name, 72, 28, page);
        avatar->setObjectName(QStringLiteral("contactAvatar"));
        column->addWidget(avatar, 0, Qt::AlignHCenter);
        column->addSpacing(8);
        auto* name = new StyledText(contact.name, TextRole::TitleLarge, page);
        name->setObjectName(QStringLiteral("contactName"));
        name->setWeight(700);
        name->setHorizontalAlignment(Qt::AlignHCenter);
        column->addWidget(name);
        if (contact.role) {
            auto* role = new StyledText(contactRoleLabels().label(*contact.role), TextRole::BodyMedium, page);
            role->setObjectName(QStringLiteral("contactRole"));
            role->setColorToken(VorlinColors::mutedToken);
            role->setHorizontalAlignment(Qt::AlignHCenter);
            column->addWidget(role);
        }
        if (contact.jobTitle && !contact.jobTitle->isEmpty()) {
            auto* title = new StyledText(*contact.jobTitle, TextRole::BodyMedium, page);
            title->setObjectName(QStringLiteral("contactJobTitle"));
            title->setColorToken(VorlinColors::mutedToken);
            title->setItalic(true);
            title->setHorizontalAlignment(Qt::AlignHCenter);
            column->addWidget(title);
        }
        column->addSpacing(16);

        QList<QWidget*> rows;
        if (contact.email) {
            auto* row = new DetailRow(QStringLiteral("mail"), *contact.email, QString(), false);
            row->setObjectName(QStringLiteral("contactEmailRow"));
            const QString address = *contact.email;
            // The lambda captures a copy of the address, so the handler does not read the View's
            // contact when clicked.
            connect(row, &QAbstractButton::clicked, this, [address] { openLinkQuietly(mailtoUrl(address)); });
            rows << row;
        }
        if (contact.phone) {
            auto* row = new DetailRow(QStringLiteral("phone"), *contact.phone, QString(), false);
            row->setObjectName(QStringLiteral("contactPhoneRow"));
            const QString number = *contact.phone;
            connect(row, &QAbstractButton::clicked, this, [number] { openLinkQuietly(telUrl(number)); });
            rows << row;
        }
        if (contact.linkedinUrl) {
            auto* row = new DetailRow(QStringLiteral("link"), QStringLiteral("LinkedIn"),
                                      *contact.linkedinUrl, false);
            row->setObjectName(QStringLiteral("contactLinkedinRow"));
            const QString link = *contact.linkedinUrl;
            connect(row, &QAbstractButton::clicked, this, [link] {
                // A stored link opens only as a web address.
                if (isWebLink(link))
                    openLinkQuietly(QUrl(link.trimmed()));
            });
            rows << row;
        }
        auto* details = new GroupedCard(rows, page);
        details->setObjectName(QStringLiteral("contactDetailsCard"));
        // With no email, phone or LinkedIn row, the card still gets a 16 px minimum height.
        details->setMinimumHeight(rows.isEmpty() ? 16 : 0);
        column->addWidget(details);

        if (contact.notes && !contact.notes->isEmpty()) {
            column->addSpacing(16);
            column->addWidget(heading(QStringLiteral("Notes"), page));
            // Created without a parent; adding it to boxLayout reparents it to box.
            auto* text = new StyledText(*contact.notes, TextRole::BodyMedium, nullptr);
            text->setObjectName(QStringLiteral("contactNotes"));
            text->setWrap(true);
            auto* box = new QWidget;
            auto* boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(16, 12, 16, 12);
            boxLayout->addWidget(text);
            column->addWidget(new GroupedCard({box}, page));
        }

        column->addSpacing(16);
        column->addWidget(heading(QStringLiteral("Companies"), page));
        // m_links holds only the company rows, so showLinks can empty and refill it without
        // touching the rest of the page.
        m_links = new QWidget(page);
        m_links->setObjectName(QStringLiteral("contactCompanies"));
        m_linksColumn = new QVBoxLayout(m_links);
        m_linksColumn->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_links);
        column->addStretch(1);
        scroll->setWidget(page);
    }

    const Contact& contact() const { return m_contact; }

    void showLinks(const AsyncValue<QList<QJsonObject>>& links) {
        // While fetched again, the rows already shown stay; the same rows are not made again.
        if (links.hasValue() && m_shownLinks && (links.isRefreshing() || *m_shownLinks == links.value()))
            return;
        // Takes out every old item. Widgets are released with deleteLater, and the layout items
        // are deleted at once.
        while (QLayoutItem* item = m_linksColumn->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        // Forgotten before a loading or error state, so the next value is never compared with rows
        // that are no longer shown.
        m_shownLinks.reset();
        if (links.hasError()) {
            auto* error = new LoadFailure(
                {.name = QStringLiteral("contactCompaniesError"), .look = LoadFailure::Look::inline_},
                [this] { m_screen->invalidate(contactLinksProvider(m_contact.id)); }, m_links);
            error->setError(links.errorText());
            m_linksColumn->addWidget(error);
            return;
        }
        if (!links.hasValue()) {
            auto* loading = kit::ui::centredLoading(m_links);
            loading->setObjectName(QStringLiteral("contactCompaniesLoading"));
            loading->setFixedHeight(64);
            m_linksColumn->addWidget(loading);
            return;
        }
        // Remembered before the empty check, so an unchanged empty list also skips the rebuild.
        m_shownLinks = links.value();
        if (links.value().isEmpty()) {
            auto* none =
                new StyledText(QStringLiteral("Not linked to any companies."), TextRole::BodyMedium, m_links);
            none->setObjectName(QStringLiteral("contactNoCompanies"));
            none->setColorToken(VorlinColors::mutedToken);
            m_linksColumn->addWidget(none);
            return;
        }
        QList<QWidget*> rows;
        for (const QJsonObject& link : links.value()) {
            // The company name comes from the nested "companies" object; a missing or non-string
            // name shows a dash.
            const QJsonValue name =
                link.value(QStringLiteral("companies")).toObject().value(QStringLiteral("name"));
            const QString companyId = link.value(QStringLiteral("company_id")).toString();
            auto* row =
                new DetailRow(QStringLiteral("business"),
                              name.isString() ? name.toString() : QStringLiteral("\u2014"), QString(), true);
            row->setObjectName(QStringLiteral("contactCompanyRow"));
            // A link without a company_id gives a disabled row; openCompany ignores an empty id as
            // well.
            row->setEnabled(!companyId.isEmpty());
            connect(row, &QAbstractButton::clicked, this, [this, companyId] { openCompany(companyId); });
            rows << row;
        }
        m_linksColumn->addWidget(new GroupedCard(rows, m_links));
    }

private:
    void openCompany(const QString& companyId) {
        // Held as a QPointer because the router may be destroyed before the detached push runs, so
        // the task checks it again.
        QPointer<kit::routing::Router> router(kit::routing::Router::of(this));
        if (!router || companyId.isEmpty())
            return;
        const QString location = QStringLiteral("/companies/") + companyId;
        kit::async::runDetached(
            [router, location]() -> QCoro::Task<void> {
                if (router)
                    co_await router->push(location);
            },
            QStringLiteral("Contact: opening a company"));
    }

    void showEditDialog() {
        // The ids are copied so the after-save callback uses no View or screen member when it
        // runs. The detail is keyed by the page id that rebuild watches, and the links by the
        // contact's own id.
        const QString pageId = m_screen->m_id;
        const QString contactId = m_contact.id;
        ContactDialog::open(this, m_screen->container(), m_contact,
                            [pageId, contactId](kit::state::ProviderContainer& container) {
                                container.invalidate(contactDetailProvider(pageId));
                                container.invalidate(contactLinksProvider(contactId));
                                countContactWrite(container);
                            });
    }

    QCoro::Task<void> deleteContact() {
        kit::async::Mounted<QWidget> mounted(this);
        // Copied before the first suspension. The write lambda captures this local by reference,
        // and the local lives in the coroutine frame across both awaits.
        const Contact contact = m_contact;
        const bool confirmed = co_await kit::ui::confirmDialog(
            this, QStringLiteral("Delete Contact?"),
            QStringLiteral("Permanently delete \"") + contact.name + QStringLiteral("\"?"),
            QStringLiteral("Cancel"), QStringLiteral("Delete"), tokens(this).danger());
        // If the user cancels, or the page is gone by the time the dialog closes, nothing is
        // deleted.
        if (!confirmed || !mounted)
            co_return;
        const std::shared_ptr<ContactRepository> repository = m_screen->read(contactRepositoryProvider);
        const bool stored = co_await kit::ui::runWrite(
            this, [&]() -> QCoro::Task<void> { co_await repository->deleteContact(contact.id); });
        // A failed write, or a page gone during the write, skips both the counter bump and the
        // pop.
        if (!stored || !mounted)
            co_return;
        countContactWrite(*m_screen->container());
        if (auto* router = kit::routing::Router::of(this))
            router->pop();
    }

    ContactDetailScreen* m_screen;
    Contact m_contact;
    QWidget* m_links;
    QVBoxLayout* m_linksColumn;
    std::optional<QList<QJsonObject>> m_shownLinks;
};

ContactDetailScreen::ContactDetailScreen(QString id, QWidget* parent)
    : ConsumerWidget(parent)
    , m_id(std::move(id)) {
    setObjectName(QStringLiteral("contactDetailScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

void ContactDetailScreen::rebuild() {
    // Each non-view state gets its own page, made only when the kind shown changes, so repeated
    // loading or not-found states keep the page already shown.
    const AsyncValue<std::optional<Contact>> state = watch(contactDetailProvider(m_id));
    if (state.hasError()) {
        if (m_shown != Shown::error) {
            ScaffoldPage* page =
                detailErrorScaffold(state.errorText(), [this] { invalidate(contactDetailProvider(m_id)); });
            page->appBar()->setAutoBack(true);
            showPage(page, Shown::error);
        } else {
            // A second error in a row only updates the text of the error page already shown.
            setScaffoldError(m_page, state.errorText());
        }
        return;
    }
    if (!state.hasValue()) {
        if (m_shown != Shown::loading) {
            ScaffoldPage* page = detailLoadingScaffold();
            page->appBar()->setAutoBack(true);
            showPage(page, Shown::loading);
        }
        return;
    }
    const std::optional<Contact>& contact = state.value();
    if (!contact) {
        if (m_shown != Shown::notFound) {
            auto* page = new ScaffoldPage(QStringLiteral("Not Found"),
                                          new kit::ui::CenteredMessage(QStringLiteral("Contact not found.")));
            page->setObjectName(QStringLiteral("contactNotFound"));
            page->appBar()->setAutoBack(true);
            showPage(page, Shown::notFound);
        }
        return;
    }
    // A contact equal to the shown one keeps the View, and with it the scroll position; only the
    // links are passed on again.
    if (m_shown != Shown::view || !(m_view->contact() == *contact)) {
        m_view = new View(this, *contact);
        showPage(m_view, Shown::view);
    }
    // Links are watched with the loaded contact's id rather than the route id.
    m_view->showLinks(watch(contactLinksProvider(contact->id)));
}

void ContactDetailScreen::showEvent(QShowEvent* event) {
    // Only shows that the application itself triggers refetch the links, not ones from the window
    // system, and only after the first build. The loaded contact's id is used when a View exists.
    if (isBuilt() && !event->spontaneous())
        invalidate(contactLinksProvider(m_view ? m_view->contact().id : m_id));
    ConsumerWidget::showEvent(event);
}

void ContactDetailScreen::showPage(QWidget* page, Shown kind) {
    // Cleared for every other kind, so rebuild and showEvent never use a View that has been
    // replaced.
    if (kind != Shown::view)
        m_view = nullptr;
    m_shown = kind;
    replacePage(this, m_page, page);
}

} // namespace vorlin
