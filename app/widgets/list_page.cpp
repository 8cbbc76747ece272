/*
 * Builds a list page around a QStackedWidget that switches between the loading, failure, empty,
 * no-match and rows states. The constructor makes only the loading widget. ensureContent builds
 * the rest once, on the first call from any accessor or show method, using the Setup's factories
 * and labels. The refresh, add and clearFilters callbacks are looked up in m_setup only when they
 * fire, so they may be left empty. A floating button set through setFloatingButton is placed again
 * on every resize and comes after the list in Tab order.
 */
#include "widgets/list_page.h"

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "widgets/app_bar.h"
#include "widgets/empty_state.h"
#include "widgets/icon_text_button.h"
#include "widgets/load_failure.h"
#include "widgets/painted_list.h"
#include "widgets/styled_text.h"

#include <ui/centered_message.h>
#include <ui/refreshable_area.h>

#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vorlin {

ListPage::ListPage(Setup setup, QWidget* parent)
    : QWidget(parent)
    , m_setup(std::move(setup)) {
    setObjectName(m_setup.name + QStringLiteral("Page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_body = new QStackedWidget(this);
    m_body->setObjectName(m_setup.name + QStringLiteral("Body"));
    m_loading = kit::ui::centredLoading(m_body);
    m_loading->setObjectName(m_setup.name + QStringLiteral("Loading"));
    m_body->addWidget(m_loading);
    column->addWidget(m_body);
}

PaintedListView* ListPage::list() {
    ensureContent();
    // The cast yields null when makeView supplied a view of another class.
    return dynamic_cast<PaintedListView*>(m_list);
}

QListView* ListPage::view() {
    ensureContent();
    return m_list;
}

void ListPage::addPage(QWidget* page) {
    ensureContent();
    page->setParent(m_body);
    m_body->addWidget(page);
}

void ListPage::showPage(QWidget* page) {
    m_body->setCurrentWidget(page);
}

EmptyState* ListPage::emptyState() {
    ensureContent();
    return m_empty;
}

void ListPage::ensureContent() {
    // A non-null list means the parts have already been built, so repeat calls return at once.
    if (m_list)
        return;
    const QString& name = m_setup.name;
    if (m_setup.makeFailure) {
        // A screen-supplied failure page replaces LoadFailure, so m_failure stays null. showError
        // therefore checks m_ownFailure first.
        m_ownFailure = m_setup.makeFailure(m_body);
        m_ownFailure->setObjectName(name + QStringLiteral("Failure"));
        m_body->addWidget(m_ownFailure);
    } else {
        m_failure = new LoadFailure(
            {.name = name + QStringLiteral("Failure"), .retryName = name + QStringLiteral("Retry")},
            [this] {
                if (m_setup.refresh)
                    m_setup.refresh();
            },
            m_body);
        m_body->addWidget(m_failure);
    }

    if (m_setup.makeView) {
        m_list = m_setup.makeView(m_body);
    } else {
        auto* painted = new PaintedListView(m_body);
        painted->setStartRoom(m_setup.startRoom);
        painted->setEndRoom(m_setup.endRoom);
        m_list = painted;
    }
    m_list->setObjectName(name + QStringLiteral("List"));
    // The refresh lambda is a coroutine that runs refresh synchronously and then completes
    // straight away.
    m_refreshable = new kit::ui::RefreshableArea(m_list, [this]() -> QCoro::Task<void> {
        if (m_setup.refresh)
            m_setup.refresh();
        co_return;
    });
    m_refreshable->setObjectName(name + QStringLiteral("Refreshable"));
    // With a count, the rows page is a column with the count line above the refreshable area, and
    // the area takes all the extra height (stretch 1). Without a count, the refreshable area
    // itself is the rows page.
    if (m_setup.count) {
        m_rows = new QWidget(m_body);
        m_rows->setObjectName(m_setup.rowsName.isEmpty() ? name + QStringLiteral("Rows") : m_setup.rowsName);
        auto* rowsColumn = new QVBoxLayout(m_rows);
        rowsColumn->setContentsMargins(0, 0, 0, 0);
        rowsColumn->setSpacing(0);
        auto* countBox = new QWidget(m_rows);
        auto* countRow = new QHBoxLayout(countBox);
        countRow->setContentsMargins(m_setup.count->margins);
        m_count = new StyledText(QString(), TextRole::BodySmall, countBox);
        m_count->setObjectName(name + QStringLiteral("Count"));
        m_count->setWeight(500);
        if (m_setup.count->color)
            m_count->setColorToken(*m_setup.count->color);
        countRow->addWidget(m_count);
        rowsColumn->addWidget(countBox);
        // The refreshable area is moved under m_rows so it belongs to the rows column.
        m_refreshable->setParent(m_rows);
        rowsColumn->addWidget(m_refreshable, 1);
    } else {
        m_rows = m_refreshable;
    }
    m_body->addWidget(m_rows);

    const Empty& empty = m_setup.empty;
    std::function<void()> add;
    // Without an action label the EmptyState gets an empty function, so it has no action to run.
    if (!empty.actionLabel.isEmpty())
        add = [this] {
            if (m_setup.add)
                m_setup.add();
        };
    m_empty = new EmptyState(empty.icon, empty.title, empty.message, empty.actionLabel, add, m_body);
    m_empty->setObjectName(name + QStringLiteral("Empty"));
    m_body->addWidget(m_empty);
    if (m_setup.noMatches) {
        const Empty& none = *m_setup.noMatches;
        std::function<void()> clear;
        if (!none.actionLabel.isEmpty())
            clear = [this] {
                if (m_setup.clearFilters)
                    m_setup.clearFilters();
            };
        m_noMatches = new EmptyState(none.icon, none.title, none.message, none.actionLabel, clear, m_body);
        m_noMatches->setObjectName(name + QStringLiteral("NoMatches"));
        m_body->addWidget(m_noMatches);
    }
    // If setFloatingButton ran before the content existed, the Tab order is set here instead.
    if (m_fab)
        QWidget::setTabOrder(m_list, m_fab);
}

void ListPage::showLoading() {
    m_body->setCurrentWidget(m_loading);
}

void ListPage::showError(const QString& error) {
    ensureContent();
    if (m_ownFailure) {
        m_body->setCurrentWidget(m_ownFailure);
        return;
    }
    m_failure->setError(error);
    m_body->setCurrentWidget(m_failure);
}

void ListPage::showRows(int shown, int total, std::optional<bool> filtered) {
    ensureContent();
    if (shown == 0) {
        // Example: shown 0 and total 5 with filtered unset gives value_or(true), so no match is
        // shown. Total 0 shows the empty state. Filtered false shows the empty state even when
        // there are records. Without a no-match page, the empty state is shown in every case.
        m_body->setCurrentWidget(!filtered.value_or(total != 0) || !m_noMatches ? m_empty : m_noMatches);
        return;
    }
    if (m_count) {
        m_count->setText(countLine(shown, total, m_setup.count->singular, m_setup.count->plural));
        if (m_setup.count->onlyWhenNarrowed)
            m_count->parentWidget()->setVisible(shown < total);
    }
    m_body->setCurrentWidget(m_rows);
}

void ListPage::setFloatingButton(QPushButton* button) {
    m_fab = button;
    // Before the content exists this is skipped, and ensureContent sets the order later.
    if (m_list)
        QWidget::setTabOrder(m_list, m_fab);
    placeFloatingButton();
}

QString ListPage::shownPart() const {
    // Names the visible part by its object name, or returns an empty string when the stack has no
    // current widget.
    return m_body->currentWidget() ? m_body->currentWidget()->objectName() : QString();
}

void ListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFloatingButton();
}

void ListPage::placeFloatingButton() {
    // The button is placed only while it is a direct child of the page and not explicitly hidden.
    // Otherwise it is left where its owner put it.
    if (m_fab && m_fab->parentWidget() == this && !m_fab->isHidden())
        vorlin::placeFloatingButton(m_fab);
}

} // namespace vorlin
