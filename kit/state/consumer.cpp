/*
 * Implements consumer widgets that rebuild from provider values, and scopes that give a container
 * to the widgets below them. A consumer finds its container through containerFor's walk up its
 * parents and caches it. Change callbacks from watch() call requestRebuild, which queues one
 * rebuildNow. rebuildNow marks every watch unused, runs rebuild(), and then drops the watches it
 * did not touch. A scope deletes its content before its owned container is destroyed.
 */
#include "consumer.h"

#include <async/async.h>

#include <QMetaObject>
#include <QVBoxLayout>
#include <QVariant>

namespace kit::state {

namespace {
constexpr char kContainerProperty[] = "kitStateContainer";
}

// ---- ConsumerWidget

ConsumerWidget::ConsumerWidget(QWidget* parent)
    : QWidget(parent) {}

ConsumerWidget::ConsumerWidget(ProviderContainer* container, QWidget* parent)
    : QWidget(parent)
    , m_explicit(container) {}

// Ends every subscription in the destructor body, so no change callback reaches this widget once
// its destruction has begun.
ConsumerWidget::~ConsumerWidget() {
    m_watches.clear();
    m_listens.clear();
}

ProviderContainer* ConsumerWidget::container() const {
    if (m_explicit)
        return m_explicit;
    // m_found is a QPointer, so once the found container is destroyed it reads null and the search
    // runs again.
    if (!m_found)
        m_found = ProviderScope::containerFor(this);
    if (!m_found)
        throw NoContainerError(QStringLiteral("%1 has no ProviderScope above it")
                                   .arg(QLatin1String(metaObject()->className()))
                                   .toStdString());
    return m_found;
}

void ConsumerWidget::requestRebuild() {
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // If rebuildNow() runs directly in the meantime, it clears the flag, and this queued
            // call then does nothing.
            if (m_rebuildPending)
                rebuildNow();
        },
        Qt::QueuedConnection);
}

void ConsumerWidget::rebuildNow() {
    // A rebuild asked for from inside rebuild() becomes a queued one instead of recursing.
    if (m_rebuilding) {
        requestRebuild();
        return;
    }
    m_rebuildPending = false;
    m_rebuilding = true;
    for (auto& [provider, w] : m_watches)
        w.used = false;
    bool completed = true;
    try {
        rebuild();
    } catch (...) {
        completed = false;
        kit::async::logCurrentException(
            QStringLiteral("Rebuilding %1").arg(QLatin1String(metaObject()->className())));
    }
    m_rebuilding = false;
    // This is set even when rebuild() threw, so showEvent does not retry it.
    m_built = true;
    // Only a rebuild that finished prunes watches; after a throw, providers not reached yet keep
    // their subscriptions.
    if (completed)
        std::erase_if(m_watches, [](const auto& entry) { return !entry.second.used; });
}

void ConsumerWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_built)
        rebuildNow();
}

// ---- ProviderScope

ProviderScope::ProviderScope(std::vector<Override> overrides, QWidget* parent)
    : QWidget(parent)
    , m_owned(std::make_unique<ProviderContainer>(std::move(overrides)))
    , m_container(m_owned.get()) {}

ProviderScope::ProviderScope(ProviderContainer* container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {}

ProviderScope::~ProviderScope() {
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        delete child;
}

void ProviderScope::setChild(QWidget* child) {
    if (!layout()) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    // A previous child is deleted when it is replaced; passing nullptr deletes it and leaves the
    // scope empty.
    if (m_child && m_child != child)
        delete m_child;
    m_child = child;
    if (child)
        layout()->addWidget(child);
}

ProviderContainer* ProviderScope::containerFor(const QWidget* widget) {
    // Checks each widget from `widget` upwards: first a scope, then a consumer given a container,
    // then an attach() mark. The nearest match wins.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto* scope = qobject_cast<const ProviderScope*>(w))
            return scope->container();
        if (const auto* consumer = qobject_cast<const ConsumerWidget*>(w); consumer && consumer->m_explicit)
            return consumer->m_explicit;
        const QVariant marked = w->property(kContainerProperty);
        // A mark whose container has been destroyed holds a null QPointer and is skipped, so the
        // walk goes on to the parent.
        if (marked.isValid())
            if (auto container = marked.value<QPointer<ProviderContainer>>())
                return container;
    }
    return nullptr;
}

void ProviderScope::attach(QWidget* widget, ProviderContainer* container) {
    widget->setProperty(kContainerProperty, QVariant::fromValue(QPointer<ProviderContainer>(container)));
}

} // namespace kit::state
