/*
 * Implements the untyped state engine. ContainerCore maps each provider address to a NodeBase,
 * builds nodes lazily through ensureBuilt, and records each dependency edge twice: an owning
 * forward entry and a raw back pointer. markDirty and valueChanged pass changes on to dependents
 * and queue rebuilds for listened nodes and listener notifications; flush drains these queues once
 * the outermost Batch ends, rebuilds before notifications. Auto-dispose nodes left without
 * observers are queued and checked on a later event-loop turn. Ref compares a generation number,
 * so a handle from an old build throws instead of reaching a rebuilt or disposed node.
 */
#include "core.h"

#include <async/async.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <unordered_set>

namespace kit::state {

namespace {
// Fallback name for unnamed providers and families: the kind followed by the object's address in
// hex, e.g. "provider@0x7f3a10".
QString addressName(const char* kind, const void* address) {
    return QStringLiteral("%1@0x%2").arg(QLatin1String(kind)).arg(quintptr(address), 0, 16);
}
} // namespace

Override::Override(const detail::ProviderBase* provider, std::any value)
    : m_target(provider)
    , m_value(std::move(value)) {}

Override::Override(const detail::FamilyBase* family, std::any value)
    : m_target(family)
    , m_value(std::move(value)) {}

ProviderSubscription::ProviderSubscription(std::weak_ptr<detail::ContainerCore> core,
                                           std::shared_ptr<detail::ListenerRecord> record)
    : m_core(std::move(core))
    , m_record(std::move(record)) {}

ProviderSubscription::ProviderSubscription(ProviderSubscription&& other) noexcept
    : m_core(std::move(other.m_core))
    , m_record(std::move(other.m_record)) {}

// Closes whatever this subscription held before taking over the other's; the moved-from smart
// pointers are left empty, so its destructor does nothing.
ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept {
    if (this != &other) {
        close();
        m_core = std::move(other.m_core);
        m_record = std::move(other.m_record);
    }
    return *this;
}

ProviderSubscription::~ProviderSubscription() {
    close();
}

void ProviderSubscription::close() {
    // Moving the record out first means a second close, or the destructor after close, finds
    // nothing and returns.
    auto record = std::move(m_record);
    m_record.reset();
    // A record already made inactive, by disposal of its node or by subscribing to a disposed
    // node, needs no unsubscribe.
    if (!record || !record->active)
        return;
    record->active = false;
    if (auto core = m_core.lock())
        core->unsubscribe(*record);
}

bool ProviderSubscription::active() const {
    return m_record && m_record->active;
}

// Releases the link at most once; if the node is already gone nothing is removed.
void KeepAliveLink::close() {
    auto node = m_node.lock();
    m_node.reset();
    if (node)
        node->removeKeepAlive(m_id);
}

namespace detail {

// Resolution order: the provider's own name option, then its family's name, then the address form.
QString ProviderBase::name() const {
    if (m_options.name)
        return QString::fromUtf8(m_options.name);
    if (m_family)
        return m_family->name();
    return addressName("provider", this);
}

QString FamilyBase::name() const {
    if (m_options.name)
        return QString::fromUtf8(m_options.name);
    return addressName("family", this);
}

// woken is set before resuming, so an awaiter that has not suspended yet sees await_ready true and
// skips suspending; exchange clears the handle so a second wake resumes nothing.
void Wakeup::wake() {
    woken = true;
    if (auto h = std::exchange(handle, {}))
        h.resume();
}

// ---- NodeBase

NodeBase::NodeBase(ContainerCore& core, const ProviderBase& provider)
    : m_core(&core)
    , m_provider(provider) {}

// Removes this node from its dependencies' back lists, so their raw Dependent pointers never
// dangle after it is destroyed.
NodeBase::~NodeBase() {
    clearDependencies(false);
}

// Listeners, dependent nodes and keep-alive links each keep a node from being auto-disposed.
bool NodeBase::hasObservers() const {
    return !m_listeners.empty() || !m_dependents.empty() || !m_keepAlive.empty();
}

// Edges are deduplicated: watching the same dependency again can only upgrade onEveryChange to
// true, on both the forward and the back entry, never downgrade it.
void NodeBase::addDependency(const std::shared_ptr<NodeBase>& dependency, bool onEveryChange) {
    for (auto& d : m_dependencies) {
        if (d.node == dependency) {
            if (onEveryChange && !d.onEveryChange) {
                d.onEveryChange = true;
                for (auto& back : dependency->m_dependents)
                    if (back.node == this)
                        back.onEveryChange = true;
            }
            return;
        }
    }
    m_dependencies.push_back({dependency, onEveryChange});
    dependency->m_dependents.push_back({this, onEveryChange});
}

void NodeBase::addDisposer(std::function<void()> callback) {
    m_disposers.push_back(std::move(callback));
}

void NodeBase::own(ProviderSubscription subscription) {
    m_owned.push_back(std::move(subscription));
}

// Ids start at 1 and only increase, so an id of 0 matches no entry.
quint64 NodeBase::addKeepAlive() {
    m_keepAlive.push_back(++m_nextKeepAlive);
    return m_nextKeepAlive;
}

// Unknown ids, including ones already removed or dropped by teardown, are ignored; removing the
// last observer lets an auto-dispose node be queued for disposal.
void NodeBase::removeKeepAlive(quint64 id) {
    auto it = std::find(m_keepAlive.begin(), m_keepAlive.end(), id);
    if (it == m_keepAlive.end())
        return;
    m_keepAlive.erase(it);
    if (m_core)
        m_core->afterAccess(*this);
}

// The version rises even when nobody is notified; flush compares it with each listener's
// seenVersion, so a listener added later is not called for older changes.
void NodeBase::valueChanged(bool settled) {
    ++m_version;
    // A disposed node still counts versions but passes nothing on.
    if (!m_core || m_disposed)
        return;
    // While building, dependents are either dirty already or not attached yet.
    if (!m_building) {
        // A settled result reaches only dependents with onEveryChange; any other change dirties
        // every dependent.
        for (auto& dependent : dependentNodes(settled))
            m_core->markDirty(*dependent, BuildReason::DependencyChanged);
    }
    if (!m_listeners.empty())
        m_core->queueNotify(*this);
}

// Turns back pointers into owning pointers so callers can dirty or dispose those nodes while the
// lists change underneath.
std::vector<std::shared_ptr<NodeBase>> NodeBase::dependentNodes(bool settled) const {
    std::vector<std::shared_ptr<NodeBase>> nodes;
    for (const auto& d : m_dependents)
        if (!settled || d.onEveryChange)
            nodes.push_back(d.node->shared_from_this());
    return nodes;
}

void NodeBase::clearDependencies(bool scheduleChecks) {
    // The list is taken out first, so the node has no dependencies while the old ones are
    // detached; with scheduleChecks, each former dependency left unobserved is queued for an
    // auto-dispose check.
    auto dependencies = std::exchange(m_dependencies, {});
    for (auto& d : dependencies) {
        auto& back = d.node->m_dependents;
        back.erase(
            std::remove_if(back.begin(), back.end(), [this](const Dependent& x) { return x.node == this; }),
            back.end());
        if (scheduleChecks && d.node->m_core)
            d.node->m_core->afterAccess(*d.node);
    }
}

void NodeBase::teardown() {
    // Callbacks are moved out before running, so a disposer that registers another adds it to the
    // fresh list. Owned subscriptions close when the local vector is destroyed after the loop,
    // that is, after the disposers. A throwing disposer is logged and the rest still run.
    auto disposers = std::exchange(m_disposers, {});
    auto owned = std::exchange(m_owned, {});
    m_keepAlive.clear();
    for (auto& dispose : disposers) {
        try {
            dispose();
        } catch (...) {
            kit::async::logCurrentException(QStringLiteral("Disposing %1").arg(m_provider.name()));
        }
    }
}

// ---- ContainerCore

ContainerCore::ContainerCore(std::vector<Override> overrides) {
    // Keys are provider or family addresses; a later override for the same target replaces an
    // earlier one.
    for (auto& o : overrides)
        m_overrides[o.target()] = o.value();
}

ContainerCore::~ContainerCore() {
    disposeAll();
}

std::shared_ptr<NodeBase> ContainerCore::node(const ProviderBase& provider) {
    if (m_disposed)
        throw ContainerDisposedError("The provider container is disposed");
    auto it = m_nodes.find(&provider);
    if (it != m_nodes.end())
        return it->second;
    // New nodes start dirty (unbuilt) and get a creation sequence, which later fixes the order of
    // family invalidation and of disposal.
    auto created = provider.createNode(*this);
    created->m_sequence = ++m_nextSequence;
    m_nodes.emplace(&provider, created);
    return created;
}

std::shared_ptr<NodeBase> ContainerCore::existing(const ProviderBase& provider) const {
    auto it = m_nodes.find(&provider);
    return it == m_nodes.end() ? nullptr : it->second;
}

void ContainerCore::ensureBuilt(NodeBase& node) {
    if (m_disposed || node.m_disposed)
        throw ContainerDisposedError("The provider container is disposed");
    // Reaching a node again while its own build runs is a cycle.
    if (node.m_building)
        throw CircularDependencyError(
            QStringLiteral("Provider %1 depends on itself").arg(node.m_provider.name()).toStdString());
    if (!node.m_dirty)
        return;
    // Keeps the node alive if its own build causes it to be disposed; the batch holds back
    // notifications queued during the build until it returns.
    auto keep = node.shared_from_this();
    Batch batch(*this);
    node.m_building = true;
    // Old dependencies are dropped first, so the build records only what it watches now; any left
    // unobserved get dispose checks.
    node.clearDependencies(true);
    // The Ref carries the current generation, so it goes stale at the next markDirty or dispose.
    Ref ref(std::make_shared<RefState>(RefState{weak_from_this(), node.weak_from_this(), node.m_generation}));
    try {
        node.build(ref);
    } catch (...) {
        // A throwing build still ends building and clears dirty, so the node is not rebuilt until
        // invalidated again; the exception propagates.
        node.m_building = false;
        node.m_dirty = false;
        throw;
    }
    node.m_building = false;
    node.m_dirty = false;
}

void ContainerCore::afterAccess(NodeBase& node) {
    // Only auto-dispose nodes with no listeners, dependents or keep-alive links are queued;
    // runDisposeChecks tests these conditions again later.
    if (!m_disposed && !node.m_disposed && node.m_provider.autoDispose() && !node.hasObservers())
        scheduleDisposeCheck(node);
}

void ContainerCore::invalidate(const ProviderBase& provider) {
    if (m_disposed)
        return;
    auto n = existing(provider);
    // A provider with no state has nothing to invalidate; resulting rebuilds run when the batch
    // ends.
    if (!n)
        return;
    Batch batch(*this);
    markDirty(*n, BuildReason::Invalidated);
}

void ContainerCore::invalidate(const FamilyBase& family) {
    if (m_disposed)
        return;
    std::vector<std::shared_ptr<NodeBase>> members;
    for (auto& [provider, n] : m_nodes)
        if (provider->family() == &family)
            members.push_back(n);
    // Members are sorted by creation sequence, so they are dirtied in a fixed order rather than
    // hash-map order.
    std::sort(members.begin(), members.end(), [](auto& a, auto& b) { return a->m_sequence < b->m_sequence; });
    Batch batch(*this);
    for (auto& n : members)
        markDirty(*n, BuildReason::Invalidated);
}

// The returned pointer points into the map, which the shown code fills only in the constructor;
// null when not overridden.
const std::any* ContainerCore::overrideFor(const ProviderBase* provider) const {
    auto it = m_overrides.find(static_cast<const void*>(provider));
    return it == m_overrides.end() ? nullptr : &it->second;
}

const std::any* ContainerCore::overrideFor(const FamilyBase* family) const {
    auto it = m_overrides.find(static_cast<const void*>(family));
    return it == m_overrides.end() ? nullptr : &it->second;
}

ProviderSubscription ContainerCore::subscribe(NodeBase& node, std::function<void()> onChange,
                                              std::function<void()> onDisposed) {
    auto record = std::make_shared<ListenerRecord>();
    record->node = node.weak_from_this();
    record->onChange = std::move(onChange);
    record->onDisposed = std::move(onDisposed);
    // Starting at the node's current version means the listener fires only for later changes.
    record->seenVersion = node.m_version;
    // Subscribing on a disposed core or node returns an already inactive subscription.
    if (m_disposed || node.m_disposed) {
        record->active = false;
        return ProviderSubscription(weak_from_this(), record);
    }
    node.m_listeners.push_back(record);
    // A dirty node gets a rebuild queued, which runs at the next flush.
    if (node.m_dirty)
        m_pendingRebuild.push_back(node.weak_from_this());
    return ProviderSubscription(weak_from_this(), record);
}

void ContainerCore::unsubscribe(ListenerRecord& record) {
    auto n = record.node.lock();
    if (!n)
        return;
    auto& list = n->m_listeners;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == &record; }),
               list.end());
    // Removing a listener may leave the node unobserved, in which case it is queued for an
    // auto-dispose check.
    afterAccess(*n);
}

void ContainerCore::endBatch() {
    // Only the outermost batch flushes; nested batches just count down.
    if (--m_depth == 0)
        flush();
}

void ContainerCore::markDirty(NodeBase& node, BuildReason reason) {
    // A building node is skipped.
    if (m_disposed || node.m_disposed || node.m_building)
        return;
    // An already dirty node is not revisited, which also stops the recursion on cycles. Its
    // recorded reason may still change from Invalidated to DependencyChanged: if A is invalidated
    // and then its dependency B changes, A rebuilds with DependencyChanged.
    if (node.m_dirty) {
        if (reason == BuildReason::DependencyChanged && node.m_reason == BuildReason::Invalidated)
            node.m_reason = reason;
        return;
    }
    auto keep = node.shared_from_this();
    node.m_dirty = true;
    node.m_reason = reason;
    // Raising the generation makes every Ref from the old build stale at once.
    ++node.m_generation;
    // Dependents are dirtied recursively, through the whole downstream graph, before this node's
    // teardown.
    for (auto& dependent : node.dependentNodes(false))
        markDirty(*dependent, BuildReason::DependencyChanged);
    // Only listened nodes are rebuilt eagerly; others wait for their next read.
    if (!node.m_listeners.empty())
        m_pendingRebuild.push_back(node.weak_from_this());
    // Disposers of the old build run and owned subscriptions close; teardown leaves the value
    // itself alone.
    node.teardown();
    afterAccess(node);
}

void ContainerCore::queueNotify(NodeBase& node) {
    // The flag keeps a node in the notify queue at most once, however many changes happen in a
    // batch; flush clears it when popping.
    if (node.m_notifyQueued)
        return;
    node.m_notifyQueued = true;
    m_pendingNotify.push_back(node.weak_from_this());
}

void ContainerCore::flush() {
    // Reentrant calls from a rebuild or listener return at once; the running loop picks up what
    // they queued.
    if (m_flushing || m_depth > 0 || m_disposed)
        return;
    // Keeps the core alive if a callback drops the last other owner.
    auto keep = shared_from_this();
    m_flushing = true;
    while (!m_disposed) {
        // The rebuild queue is drained before each notification, so listeners run only after
        // pending rebuilds.
        if (!m_pendingRebuild.empty()) {
            auto n = m_pendingRebuild.front().lock();
            m_pendingRebuild.pop_front();
            // Entries may be stale: the node may be gone, disposed, already rebuilt or no longer
            // listened to.
            if (n && !n->m_disposed && n->m_dirty && !n->m_listeners.empty()) {
                try {
                    // A failing rebuild is logged and the loop goes on with the other entries.
                    ensureBuilt(*n);
                } catch (...) {
                    kit::async::logCurrentException(
                        QStringLiteral("Rebuilding %1").arg(n->m_provider.name()));
                }
            }
            continue;
        }
        if (!m_pendingNotify.empty()) {
            auto n = m_pendingNotify.front().lock();
            m_pendingNotify.pop_front();
            if (!n)
                continue;
            n->m_notifyQueued = false;
            if (n->m_disposed)
                continue;
            // Iterates a copy, so callbacks that subscribe or unsubscribe do not disturb the loop;
            // the active flag skips ones closed meanwhile.
            const auto listeners = n->m_listeners;
            for (const auto& listener : listeners) {
                if (m_disposed)
                    break;
                // Each listener fires at most once per version it reaches: three changes in one
                // batch take the version from 4 to 7, and a listener at 4 is called once and
                // records 7.
                if (!listener->active || listener->seenVersion >= n->m_version)
                    continue;
                listener->seenVersion = n->m_version;
                try {
                    if (listener->onChange)
                        listener->onChange();
                } catch (...) {
                    kit::async::logCurrentException(
                        QStringLiteral("Listener of %1").arg(n->m_provider.name()));
                }
            }
            continue;
        }
        break;
    }
    m_flushing = false;
}

void ContainerCore::scheduleDisposeCheck(NodeBase& node) {
    // Each call adds a candidate, but at most one runDisposeChecks call is posted at a time;
    // candidates added while checks run are handled by the running loop. Without a
    // QCoreApplication nothing is posted and candidates wait.
    m_disposeCandidates.push_back(node.weak_from_this());
    if (m_checkPending || m_checking)
        return;
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    m_checkPending = true;
    QMetaObject::invokeMethod(
        app,
        [weak = weak_from_this()] {
            // The weak capture leaves a core destroyed before the event loop runs this untouched.
            if (auto core = weak.lock())
                core->runDisposeChecks();
        },
        Qt::QueuedConnection);
}

// Conditions are tested again because a node may have gained an observer since it was queued.
// Disposing a node can queue its dependencies, which the same loop handles; the batch holds
// rebuilds and notifications until all are done.
void ContainerCore::runDisposeChecks() {
    m_checkPending = false;
    if (m_disposed)
        return;
    auto keep = shared_from_this();
    Batch batch(*this);
    m_checking = true;
    while (!m_disposeCandidates.empty() && !m_disposed) {
        auto n = m_disposeCandidates.front().lock();
        m_disposeCandidates.pop_front();
        if (n && !n->m_disposed && n->m_provider.autoDispose() && !n->hasObservers())
            disposeNode(*n);
    }
    m_checking = false;
}

void ContainerCore::disposeNode(NodeBase& node) {
    if (node.m_disposed)
        return;
    auto keep = node.shared_from_this();
    // Marking disposed and raising the generation come first, so Refs and calls made from
    // disposers already see the node as gone.
    node.m_disposed = true;
    ++node.m_generation;
    auto it = m_nodes.find(&node.m_provider);
    // The map entry is erased only while it still points to this node.
    if (it != m_nodes.end() && it->second.get() == &node)
        m_nodes.erase(it);
    node.teardown();
    node.clearDependencies(true);
    // Listeners are deactivated before onDisposed, so a callback that closes its subscription does
    // nothing more.
    auto listeners = std::exchange(node.m_listeners, {});
    for (auto& listener : listeners) {
        if (!listener->active)
            continue;
        listener->active = false;
        try {
            if (listener->onDisposed)
                listener->onDisposed();
        } catch (...) {
            kit::async::logCurrentException(QStringLiteral("Listener of %1").arg(node.m_provider.name()));
        }
    }
    // release runs last, after disposers and listeners; clearing m_core stops later valueChanged
    // calls from reaching the core.
    node.release();
    node.m_core = nullptr;
}

void ContainerCore::disposeAll() {
    if (m_disposed)
        return;
    // Setting the flag first makes node() and ensureBuilt throw and afterAccess do nothing while
    // disposers run.
    m_disposed = true;
    std::vector<std::shared_ptr<NodeBase>> nodes;
    nodes.reserve(m_nodes.size());
    for (auto& [provider, n] : m_nodes)
        nodes.push_back(n);
    std::sort(nodes.begin(), nodes.end(), [](auto& a, auto& b) { return a->m_sequence < b->m_sequence; });
    // Dependents go before what they depend on.
    std::unordered_set<NodeBase*> visiting;
    // Depth first from each node in creation order: if B watches A, visiting A disposes B and then
    // A. The visiting set ends the recursion on cycles.
    std::function<void(NodeBase&)> disposeTree = [&](NodeBase& n) {
        if (n.m_disposed || !visiting.insert(&n).second)
            return;
        for (auto& dependent : n.dependentNodes(false))
            disposeTree(*dependent);
        disposeNode(n);
    };
    for (auto& n : nodes)
        disposeTree(*n);
    // Queues are cleared last, since any entries left refer to disposed nodes.
    m_nodes.clear();
    m_pendingRebuild.clear();
    m_pendingNotify.clear();
    m_disposeCandidates.clear();
}

} // namespace detail

// ---- Ref

detail::LiveRef Ref::live() const {
    // Succeeds only while the core exists and is not disposed and the node still has the
    // generation this Ref was made with: a Ref from generation 3 throws once markDirty raises the
    // node to 4.
    if (m_state) {
        auto core = m_state->core.lock();
        auto node = m_state->node.lock();
        if (core && !core->disposed() && node && node->isCurrent(m_state->generation))
            return {std::move(core), std::move(node)};
    }
    throw StaleRefError("A provider's Ref was used after its state was rebuilt or disposed");
}

bool Ref::mounted() const {
    if (!m_state)
        return false;
    auto core = m_state->core.lock();
    auto node = m_state->node.lock();
    return core && !core->disposed() && node && node->isCurrent(m_state->generation);
}

void Ref::invalidate(const detail::ProviderBase& provider) const {
    live().core->invalidate(provider);
}

void Ref::invalidate(const detail::FamilyBase& family) const {
    live().core->invalidate(family);
}

void Ref::invalidateSelf() const {
    auto l = live();
    // Invalidating its own provider raises the node's generation, so this Ref becomes stale right
    // after.
    l.core->invalidate(l.node->provider());
}

void Ref::onDispose(std::function<void()> callback) const {
    live().node->addDisposer(std::move(callback));
}

KeepAliveLink Ref::keepAlive() const {
    auto l = live();
    // A rebuild or dispose clears every keep-alive id, so a later close of an older link removes
    // nothing.
    return KeepAliveLink(l.node, l.node->addKeepAlive());
}

} // namespace kit::state
