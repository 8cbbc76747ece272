/*
 * Builds the page frames of detail screens. ScaffoldPage stacks an AppBar over a body, which it
 * reparents, and paints the theme's canvas behind both. The loading and error helpers fill that
 * body with a progress ring or a LoadFailure. setScaffoldError finds that LoadFailure again
 * through body(), and replacePage swaps one page for another inside a host's layout.
 */
#include "widgets/detail_scaffolds.h"

#include "core/vorlin_colors.h"
#include "widgets/app_bar.h"
#include "widgets/icon_text_button.h"
#include "widgets/load_failure.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <ui/centered_message.h>
#include <ui/snack_bar.h>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlin {

ScaffoldPage::ScaffoldPage(const QString& title, QWidget* body, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , m_body(body) {
    m_appBar = new AppBar(title, this);
    if (onBack)
        m_appBar->setOnBack(std::move(onBack));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_appBar);
    // With no body, a stretch takes the space under the bar, and body() returns null.
    if (m_body) {
        m_body->setParent(this);
        column->addWidget(m_body, 1);
    } else {
        column->addStretch(1);
    }
}

QAbstractButton* ScaffoldPage::backButton() const {
    return m_appBar->backButton();
}

QString ScaffoldPage::title() const {
    return m_appBar->title();
}

void ScaffoldPage::setTitle(const QString& title) {
    m_appBar->setTitle(title);
}

// Fills the whole rect with the canvas colour, so the page is opaque over whatever lies behind it.
void ScaffoldPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).canvas());
}

ScaffoldPage* detailLoadingScaffold(std::function<void()> onBack, QWidget* parent) {
    auto* page = new ScaffoldPage(QStringLiteral("Loading\u2026"), kit::ui::centredLoading(),
                                  std::move(onBack), parent);
    page->setObjectName(QStringLiteral("detailLoadingScaffold"));
    return page;
}

ScaffoldPage* detailErrorScaffold(const QString& error, std::function<void()> onRetry,
                                  std::function<void()> onBack, QWidget* parent) {
    auto* failure =
        new LoadFailure({.name = QStringLiteral("detailError"), .prefix = QString()}, std::move(onRetry));
    failure->setError(error);
    auto* page = new ScaffoldPage(QStringLiteral("Error"), failure, std::move(onBack), parent);
    page->setObjectName(QStringLiteral("detailErrorScaffold"));
    return page;
}

void setScaffoldError(QWidget* page, const QString& error) {
    // Does nothing when the page is not a ScaffoldPage or its body is not a LoadFailure, as on a
    // loading page.
    if (auto* scaffold = qobject_cast<ScaffoldPage*>(page))
        if (auto* failure = qobject_cast<LoadFailure*>(scaffold->body()))
            failure->setError(error);
}

void replacePage(QWidget* host, QWidget*& current, QWidget* page) {
    // The old page is hidden at once but deleted on the event loop, so a call from its own
    // handlers does not destroy it under them.
    if (current) {
        current->hide();
        current->deleteLater();
    }
    // `current` is a reference, so after this the caller's pointer names the new page.
    current = page;
    page->setParent(host);
    // The host must already have a layout for the page to be added.
    host->layout()->addWidget(page);
    page->show();
}

void showErrorBar(QWidget* anyWidgetInWindow, const QString& text) {
    kit::ui::showWriteFailure(anyWidgetInWindow, QString(), text, kit::ui::FailureLook::danger);
}

} // namespace vorlin
