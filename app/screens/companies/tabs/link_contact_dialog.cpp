/*
 * Builds the "Link Contact" dialog: a search field above a stack holding a no-match page and a
 * painted list of contacts. Each edit lowercases the query and calls present(), which filters the
 * given contacts by name or e-mail substring, stores the matches in m_offered and hands the list
 * view a fresh snapshot of rows with a painter. Pressing Down in the search moves focus into the
 * list; clicking a row runs link(), which awaits onLink as a write and closes the dialog with true
 * when the write stored. Cancel goes through the handle's cancel.
 */
#include "screens/companies/tabs/link_contact_dialog.h"

#include "core/app_theme.h"
#include "core/fonts.h"
#include "core/icons.h"
#include "core/labels.h"
#include "core/vorlin_colors.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/initial_avatar.h"
#include "widgets/painted_list.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace vorlin {

namespace {

// Rows share one height; with a 32px avatar in a 56px row the avatar sits 12px below the row's
// top.
constexpr int offeredRowHeight = 56;
constexpr int offeredAvatarSize = 32;

// The role's label, else the e-mail, else nothing.
QString offeredSubtitle(const Contact& c) {
    // A contact with a role shows the role's label even when it also has an e-mail; with neither
    // the subtitle is empty.
    if (c.role)
        return contactRoleLabels().label(*c.role);
    return c.email.value_or(QString());
}

// An offered contact's row: an initial on a disc, the name over the subtitle; the keyboard's row shows
// as the pointer's does.
void paintOffered(QPainter& painter, const QRect& r, const Contact& contact, bool hovered,
                  const VorlinColors& p) {
    const TextTheme& styles = textStyles();
    if (hovered) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(r), 7, 7);
        painter.fillPath(shape, p.hover());
    }
    // The avatar disc starts 16px in from the row's left and is centred vertically: (56 - 32) / 2
    // = 12.
    const QRectF avatar(r.left() + 16, r.top() + (r.height() - offeredAvatarSize) / 2.0, offeredAvatarSize,
                        offeredAvatarSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.accentTint());
    painter.drawEllipse(avatar);
    painter.setFont(fonts::font(styles.titleMedium.family, 12, 600));
    painter.setPen(p.accent());
    painter.drawText(avatar, Qt::AlignCenter, InitialAvatar::initialOf(contact.name));

    // Text runs from 16px right of the avatar to 16px short of the row's right; with r.left() at 0
    // the avatar ends at 48 and the text starts at 64.
    const qreal left = avatar.right() + 16;
    const qreal width = r.right() - 16 - left;
    paintTitleOverSubtitle(painter, left, r.top(), width, r.height(), styles.bodyLarge, contact.name,
                           styles.bodySmall, offeredSubtitle(contact), p);
}

class LinkContactDialog : public QWidget {
public:
    using OnLink = LinkContact;

    static constexpr int contentSize = linkContactDialogSize;

    LinkContactDialog(QList<Contact> contacts, OnLink onLink, kit::ui::DialogHandle<bool> handle)
        : m_contacts(std::move(contacts))
        , m_onLink(std::move(onLink))
        , m_handle(std::move(handle)) {
        setObjectName(QStringLiteral("linkContactDialog"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);

        auto* title = new StyledText(QStringLiteral("Link Contact"), TextRole::TitleLarge, this);
        title->setObjectName(QStringLiteral("linkContactTitle"));
        column->addWidget(title);

        auto* body = new QWidget(this);
        body->setObjectName(QStringLiteral("linkContactBody"));
        body->setFixedSize(contentSize, contentSize);
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 0, 0, 0);
        bodyColumn->setSpacing(12);

        m_search = new QLineEdit(body);
        m_search->setObjectName(QStringLiteral("linkContactSearch"));
        m_search->setPlaceholderText(QStringLiteral("Search by name or email\u2026"));
        // The leading action only carries the magnifier icon; tintSearchIcon sets its picture.
        m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
        m_searchIcon->setObjectName(QStringLiteral("linkContactSearchIcon"));
        tintSearchIcon();
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
            // Stored lowercased once so present() can compare it with lowercased names and
            // e-mails, making the search case-insensitive.
            m_query = text.toLower();
            present();
        });
        // The filter sees the search's key presses so Down can move into the list.
        m_search->installEventFilter(this);
        bodyColumn->addWidget(m_search);

        m_results = new QStackedWidget(body);
        // The no-match page is added first and the list second; present() relies on indexes 0 and
        // 1 in that order.
        m_noMatch = new StyledText(QStringLiteral("No contacts match."), TextRole::BodyMedium, m_results);
        m_noMatch->setObjectName(QStringLiteral("linkContactNoMatch"));
        m_noMatch->setColorToken(VorlinColors::mutedToken);
        m_noMatch->setHorizontalAlignment(Qt::AlignHCenter);
        auto* noMatchPage = new QWidget(m_results);
        auto* noMatchColumn = new QVBoxLayout(noMatchPage);
        noMatchColumn->setContentsMargins(0, 0, 0, 0);
        noMatchColumn->addWidget(m_noMatch, 0, Qt::AlignCenter);
        m_results->addWidget(noMatchPage);

        m_list = new PaintedListView(m_results);
        m_list->setObjectName(QStringLiteral("linkContactList"));
        m_list->installEventFilter(this);
        m_list->setCursor(Qt::PointingHandCursor);
        connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
            // Clicks map to m_offered, the current matches, and the bounds check skips an index
            // from a list that changed; link() gets a copy of the contact.
            if (index.isValid() && index.row() < m_offered.size())
                kit::async::runDetached(link(m_offered.at(index.row())), QStringLiteral("Linking a contact"));
        });
        m_results->addWidget(m_list);
        bodyColumn->addWidget(m_results, 1);
        column->addWidget(body);

        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("linkContactCancel"));
        setVariant(cancel, variant::text);
        connect(cancel, &QPushButton::clicked, this, [this] { m_handle.cancel(); });
        actions->addWidget(cancel);
        column->addLayout(actions);

        // Focusing the dialog focuses the search field.
        setFocusProxy(m_search);
        present();
    }

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // The icon is drawn in the muted colour of the moment, so a palette or style change
        // redraws it.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            tintSearchIcon();
    }

    // Down from the search goes into the matches; Enter there links the current one.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QWidget::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        // Acts only while the list page shows and has matches, selecting the first row when none
        // is current; returning true keeps the line edit from also handling the key.
        if (watched == m_search && key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier &&
            m_results->currentWidget() == m_list && !m_offered.isEmpty()) {
            if (!m_list->currentIndex().isValid())
                m_list->setCurrentIndex(m_list->rows()->index(0));
            m_list->setFocus(Qt::TabFocusReason);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void tintSearchIcon() {
        m_searchIcon->setIcon(vorlinIcon(QStringLiteral("search"), false, tokens(this).muted()));
    }

    void present() {
        QList<Contact> offered;
        // An empty query offers every contact.
        if (m_query.isEmpty()) {
            offered = m_contacts;
        } else {
            for (const Contact& c : m_contacts) {
                if (c.name.toLower().contains(m_query) ||
                    c.email.value_or(QString()).toLower().contains(m_query))
                    offered.append(c);
            }
        }
        // Read before the move, after which `offered` is left empty.
        const bool none = offered.isEmpty();
        m_offered = std::move(offered);
        // The view's callbacks share one constant copy of the matches, so a later present()
        // replacing m_offered does not change rows the view still holds.
        const auto shown = std::make_shared<const QList<Contact>>(m_offered);
        PaintedListView::Rows rows;
        rows.count = static_cast<int>(shown->size());
        // Name for display, subtitle as the accessible description and contact id as the row's
        // key.
        rows.data = [shown](int row, int role) -> QVariant {
            const Contact& c = shown->at(row);
            switch (role) {
            case Qt::DisplayRole:
                return c.name;
            case Qt::AccessibleDescriptionRole:
                return offeredSubtitle(c);
            case PaintedListView::KeyRole:
                return c.id;
            default:
                return {};
            }
        };
        rows.height = [](int, int) { return offeredRowHeight; };
        rows.uniformHeight = offeredRowHeight;
        // Painting is skipped once the view is gone, since the callback keeps only a guarded
        // pointer to it.
        QPointer<PaintedListView> view(m_list);
        rows.paint = [shown, view](QPainter& painter, const QRect& rect, int row, bool hovered) {
            if (view)
                paintOffered(painter, rect, shown->at(row), hovered, view->colors());
        };
        m_list->present(std::move(rows));
        m_results->setCurrentIndex(none ? 0 : 1);
    }

    QCoro::Task<void> link(Contact contact) {
        // Checked after the await so a dialog destroyed during the write is not touched.
        kit::async::Mounted<QWidget> mounted(this);
        // Per LinkContact, a failed write is shown and leaves the dialog open; `stored` is false
        // then.
        const bool stored =
            co_await kit::ui::runWrite(this, [&]() -> QCoro::Task<void> { co_await m_onLink(contact); });
        if (!stored || !mounted)
            co_return;
        // Closes only when the linked contact, matched by id, is still among the current matches;
        // if a search edit during the write filtered it out, the dialog stays open.
        for (const Contact& c : m_offered)
            if (c.id == contact.id) {
                m_handle.close(true);
                co_return;
            }
    }

    // Every contact offered, before any search.
    QList<Contact> m_contacts;
    OnLink m_onLink;
    kit::ui::DialogHandle<bool> m_handle;
    // The lowercased search text; empty means no filter.
    QString m_query;
    QLineEdit* m_search;
    QAction* m_searchIcon;
    QStackedWidget* m_results;
    StyledText* m_noMatch;
    PaintedListView* m_list;
    // The matches currently listed; list row n is m_offered[n].
    QList<Contact> m_offered;
};

} // namespace

QWidget* makeLinkContactDialog(QList<Contact> contacts, LinkContact onLink,
                               kit::ui::DialogHandle<bool> handle) {
    return new LinkContactDialog(std::move(contacts), std::move(onLink), std::move(handle));
}

} // namespace vorlin
