/*
 * Builds a list page as a stack of parts, all named after the setup's name: the loading ring, the
 * load failure, and the rows, wrapped in a refreshable area when asked. Subclasses switch between
 * parts through showPart, which first adds a part the stack does not hold and then calls
 * partShown. showRows hands the rows to the RowList before anything else, so even an empty set
 * replaces the old rows before the empty part is asked for.
 */
#include "widgets/row_list_page.h"

#include <ui/centered_message.h>
#include <ui/refreshable_area.h>

#include <QStackedWidget>
#include <QVBoxLayout>

namespace vorlin {

RowListPage::RowListPage(const Setup& setup, QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(setup.name + QStringLiteral("Tab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_body = new QStackedWidget(this);
    column->addWidget(m_body);

    m_loading = kit::ui::centredLoading(m_body);
    m_loading->setObjectName(setup.name + QStringLiteral("Loading"));
    m_body->addWidget(m_loading);

    LoadFailure::Setup failure = setup.failure;
    failure.name = setup.name + QStringLiteral("Error");
    if (failure.retryName.isEmpty())
        failure.retryName = setup.name + QStringLiteral("Retry");
    // Retry and a pull both end in reload(), the subclass's way of asking its provider again.
    m_failure = new LoadFailure(
        failure, [this] { reload(); }, m_body);
    m_body->addWidget(m_failure);

    m_rows = new RowList(setup.rowMargins, m_body);
    m_rows->setObjectName(setup.name + QStringLiteral("List"));
    if (setup.refreshable) {
        m_refreshable = new kit::ui::RefreshableArea(m_rows, [this]() -> QCoro::Task<void> {
            reload();
            co_return;
        });
        m_refreshable->setObjectName(setup.name + QStringLiteral("Refreshable"));
    }
    // Added after the ring, which as the stack's first widget stays current until a part is
    // chosen.
    m_body->addWidget(rowsPart());
}

QWidget* RowListPage::rowsPart() const {
    return m_refreshable ? static_cast<QWidget*>(m_refreshable) : m_rows;
}

void RowListPage::addPart(QWidget* part) {
    part->setParent(m_body);
    m_body->addWidget(part);
}

void RowListPage::showPart(QWidget* part) {
    // A part made elsewhere may come here without addPart; adding it to the stack takes it into
    // the stack's ownership.
    if (m_body->indexOf(part) < 0)
        m_body->addWidget(part);
    m_body->setCurrentWidget(part);
    partShown(part);
}

QWidget* RowListPage::shownPart() const {
    return m_body->currentWidget();
}

void RowListPage::showLoading() {
    showPart(m_loading);
}

void RowListPage::showError(const QString& error) {
    m_failure->setError(error);
    showPart(m_failure);
}

void RowListPage::showRows(QList<RowList::Row> rows) {
    const bool none = rows.isEmpty();
    // setRows runs even for no rows so the old row widgets go. The scroll position it returns is
    // restored only after the rows part is current, since scrollBackTo expects the list in view.
    const int scrolled = m_rows->setRows(std::move(rows));
    if (none) {
        showEmpty();
        return;
    }
    showPart(rowsPart());
    m_rows->scrollBackTo(scrolled);
}

} // namespace vorlin
