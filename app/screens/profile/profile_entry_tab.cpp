/*
 * Builds the shared page for a profile entry tab on top of RowListPage. It adds an empty-state
 * block whose "Add Now" button, like the floating "Add" button, calls the subclass's addPressed,
 * and an optional corner control. RowListPage switches between its parts and reports each switch
 * through partShown, which decides whether the floating controls show. The floating controls sit
 * outside any layout, so placeFloating re-places them on construction, on every resize, on every
 * part switch and when a corner control is set. deleteEntry runs a detached coroutine that
 * confirms, deletes through the repository, then invalidates the list's provider.
 */
#include "screens/profile/profile_entry_tab.h"

#include "screens/profile/entry_dialog.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/icons.h"
#include "widgets/date_picker.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/row_list.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace vorlin {

// The 88-pixel bottom margin is more than the 64 pixels the floating button needs at its minimum
// height of 48 plus its 16-pixel gap, so the last row can scroll clear of it.
ProfileEntryTab::ProfileEntryTab(const QString& name, const EmptyContent& empty, QWidget* parent)
    : RowListPage({name,
                   QMargins(16, 8, 16, 88),
                   false,
                   {.retryName = QStringLiteral("profileErrorRetry"),
                    .prefix = QString(),
                    .look = LoadFailure::Look::titled}},
                  parent) {

    m_empty = new QWidget(this);
    m_empty->setObjectName(name + QStringLiteral("Empty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(32, 32, 32, 32);
    emptyColumn->setSpacing(10);
    // A stretch of 1 above and 2 below puts a third of the spare height over the content, lifting
    // it above centre.
    emptyColumn->addStretch(1);
    auto* icon = new PaintedIcon(empty.icon, 64, VorlinColors::faintToken, m_empty);
    icon->setObjectName(name + QStringLiteral("EmptyIcon"));
    emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new StyledText(empty.title, TextRole::TitleMedium, m_empty);
    title->setObjectName(name + QStringLiteral("EmptyTitle"));
    title->setWeight(QFont::DemiBold);
    emptyColumn->addWidget(title, 0, Qt::AlignHCenter);
    auto* subtitle = new StyledText(empty.subtitle, TextRole::BodySmall, m_empty);
    subtitle->setObjectName(name + QStringLiteral("EmptySubtitle"));
    subtitle->setColorToken(VorlinColors::mutedToken);
    subtitle->setWrap(true);
    subtitle->setHorizontalAlignment(Qt::AlignHCenter);
    subtitle->setMaximumWidth(420);
    emptyColumn->addWidget(subtitle, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(6);
    auto* addNow = new QPushButton(QStringLiteral("Add Now"), m_empty);
    setVariant(addNow, variant::tonal);
    addNow->setObjectName(name + QStringLiteral("AddNow"));
    connect(addNow, &QPushButton::clicked, this, [this] { addPressed(); });
    emptyColumn->addWidget(addNow, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    // Registering the block as a part lets showEmpty switch to it with showPart.
    addPart(m_empty);

    m_fab =
        new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken, QStringLiteral("Add"), this);
    m_fab->setObjectName(name + QStringLiteral("Add"));
    setVariant(m_fab, variant::fab);
    connect(m_fab, &QPushButton::clicked, this, [this] { addPressed(); });
    rowList()->setFollower(m_fab);
    // Stays hidden until partShown reports the rows or the empty block.
    m_fab->hide();
    placeFloating();
}

void ProfileEntryTab::showEmpty() {
    showPart(m_empty);
}

// setCornerVisible only stores its flag, so the corner control's visibility changes here, on the
// next part switch.
void ProfileEntryTab::partShown(QWidget* part) {
    // The floating controls show with the rows and the empty block only.
    const bool rows = part == rowsPart();
    const bool listed = rows || part == m_empty;
    m_fab->setVisible(listed);
    if (m_corner)
        m_corner->setVisible(m_cornerVisible && rows);
    placeFloating();
}

void ProfileEntryTab::showPage(QWidget* page) {
    showPart(page);
}

// The control is taken over by the tab and hidden until partShown shows it; m_corner is a
// QPointer, so a control deleted elsewhere reads as null here.
void ProfileEntryTab::setCornerControl(QWidget* control) {
    m_corner = control;
    control->setParent(this);
    control->hide();
    placeFloating();
}

void ProfileEntryTab::setCornerVisible(bool visible) {
    m_cornerVisible = visible;
}

void ProfileEntryTab::setTopRoom(int room) {
    rowList()->setTopRoom(room);
}

void ProfileEntryTab::deleteEntry(const QString& message,
                                  QCoro::Task<void> (ProfileRepository::*remove)(QString), const QString& id,
                                  const kit::state::detail::ProviderBase& provider) {
    // Guarded pointers, because the tab or the provider container can be destroyed while the
    // detached task waits on the dialog or the write.
    QPointer<ProfileEntryTab> self(this);
    QPointer<kit::state::ProviderContainer> c(container());
    // The provider is held only by address, so the caller's provider object has to outlive the
    // detached task.
    const kit::state::detail::ProviderBase* p = &provider;
    kit::async::runDetached(
        [self, c, p, remove, id, message]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            std::function<QCoro::Task<void>()> onConfirm = [c, remove, id]() -> QCoro::Task<void> {
                // The inner coroutine takes its inputs as parameters, which the language copies
                // into the coroutine frame, so it does not depend on the outer closure staying
                // alive until the delete ends.
                return [](QPointer<kit::state::ProviderContainer> container, decltype(remove) fn,
                          QString entryId) -> QCoro::Task<void> {
                    if (!container)
                        co_return;
                    const std::shared_ptr<ProfileRepository> repository =
                        container->read(profileRepositoryProvider);
                    co_await (repository.get()->*fn)(entryId);
                }(c, remove, id);
            };
            const kit::ui::WriteFailure failure{.prefix = QStringLiteral("Failed to delete: "),
                                                .look = kit::ui::FailureLook::danger};
            // stored is false when the confirmed write failed; the provider is then left alone, so
            // the row stays.
            const bool stored = co_await kit::ui::runWrite(
                self, [&]() -> QCoro::Task<void> { co_await confirmDelete(self, message, onConfirm); },
                failure);
            if (stored && c)
                c->invalidate(*p);
        },
        QStringLiteral("Deleting a profile entry"));
}

void ProfileEntryTab::resizeEvent(QResizeEvent* event) {
    RowListPage::resizeEvent(event);
    placeFloating();
}

// The button is at least 96×48 and sits 16 pixels from the bottom-right corner: on a 400×600 tab
// with a hint of 80×40 it gets 96×48 at (288, 536). raise keeps both controls above the list.
void ProfileEntryTab::placeFloating() {
    const QSize fab = m_fab->sizeHint().expandedTo(QSize(96, 48));
    m_fab->setGeometry(width() - fab.width() - 16, height() - fab.height() - 16, fab.width(), fab.height());
    m_fab->raise();
    if (m_corner) {
        const QSize corner = m_corner->sizeHint();
        m_corner->setGeometry(width() - corner.width() - 16, 8, corner.width(), corner.height());
        m_corner->raise();
    }
}

} // namespace vorlin
