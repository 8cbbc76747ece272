#pragma once

// Untyped machinery of the provider container: provider identity, provider states and their
// dependency graph, listeners, batching of notifications and auto-disposal. The typed layer is in
// providers.h; include <state/state.h> to use the library.

#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

#include <any>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace kit::state {

class Ref;
class ProviderContainer;

struct ProviderOptions {
    // Drop the state once nothing watches or listens to it any more (after the current event-loop turn);
    // the next use computes it afresh.
    bool autoDispose = false;
    // Shown in error texts and logs.
    const char* name = nullptr;
};

struct ListenOptions {
    // Also call back at once with the current value.
    bool fireImmediately = false;
};

class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A provider depends on itself, directly or through others.
class CircularDependencyError : public StateError {
public:
    using StateError::StateError;
};

// A Ref (or a notifier) was used after its provider state was rebuilt or disposed.
class StaleRefError : public StateError {
public:
    using StateError::StateError;
};

class ContainerDisposedError : public StateError {
public:
    using StateError::StateError;
};

// A ConsumerWidget found no container: no ProviderScope above it and none given.
class NoContainerError : public StateError {
public:
    using StateError::StateError;
};

namespace detail {
class ContainerCore;
class NodeBase;
class ProviderBase;
class FamilyBase;
struct ListenerRecord;
} // namespace detail

// Replaces how one provider, or every member of a family, is created in one container. Made by the
// providers' overrideWith / overrideWithValue and handed to the container when it is made.
class Override {
public:
    Override(const detail::ProviderBase* provider, std::any value);
    Override(const detail::FamilyBase* family, std::any value);
    const void* target() const { return m_target; }
    const std::any& value() const { return m_value; }

private:
    const void* m_target;
    std::any m_value;
};

// Ends a listen() when closed or destroyed.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(std::weak_ptr<detail::ContainerCore> core,
                         std::shared_ptr<detail::ListenerRecord> record);
    ProviderSubscription(ProviderSubscription&& other) noexcept;
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
    ~ProviderSubscription();

    void close();
    bool active() const;

private:
    std::weak_ptr<detail::ContainerCore> m_core;
    std::shared_ptr<detail::ListenerRecord> m_record;
};

// Keeps an auto-dispose state alive until closed or until the state is rebuilt.
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    KeepAliveLink(std::weak_ptr<detail::NodeBase> node, quint64 id)
        : m_node(std::move(node))
        , m_id(id) {}
    void close();

private:
    std::weak_ptr<detail::NodeBase> m_node;
    quint64 m_id = 0;
};

namespace detail {

// Identity of a provider: the declared constant's address.
class ProviderBase {
public:
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    virtual ~ProviderBase() = default;

    bool autoDispose() const { return m_options.autoDispose; }
    const ProviderOptions& options() const { return m_options; }
    QString name() const;
    const FamilyBase* family() const { return m_family; }

    virtual std::shared_ptr<NodeBase> createNode(ContainerCore& core) const = 0;

protected:
    ProviderBase(ProviderOptions options, const FamilyBase* family)
        : m_options(options)
        , m_family(family) {}

private:
    ProviderOptions m_options;
    const FamilyBase* m_family;
};

class FamilyBase {
public:
    FamilyBase(const FamilyBase&) = delete;
    FamilyBase& operator=(const FamilyBase&) = delete;
    virtual ~FamilyBase() = default;

    const ProviderOptions& options() const { return m_options; }
    QString name() const;

protected:
    explicit FamilyBase(ProviderOptions options)
        : m_options(options) {}

private:
    ProviderOptions m_options;
};

struct ListenerRecord {
    std::weak_ptr<NodeBase> node;
    std::function<void()> onChange;
    std::function<void()> onDisposed;
    quint64 seenVersion = 0;
    bool active = true;
};

enum class BuildReason { First, Invalidated, DependencyChanged };

// The state of one provider in one container.
class NodeBase : public std::enable_shared_from_this<NodeBase> {
public:
    NodeBase(ContainerCore& core, const ProviderBase& provider);
    NodeBase(const NodeBase&) = delete;
    NodeBase& operator=(const NodeBase&) = delete;
    virtual ~NodeBase();

    const ProviderBase& provider() const { return m_provider; }
    // Null once disposed.
    ContainerCore* core() const { return m_core; }
    bool disposed() const { return m_disposed; }
    // Invalidated (or never built) and not rebuilt yet.
    bool dirty() const { return m_dirty; }
    quint64 generation() const { return m_generation; }
    // False once the build of that generation was invalidated, rebuilt or disposed.
    bool isCurrent(quint64 generation) const { return !m_disposed && generation == m_generation; }
    // Why the build in progress runs.
    BuildReason buildReason() const { return m_reason; }
    bool hasObservers() const;

    // `onEveryChange` false: the dependent is rebuilt when this state is rebuilt or changes after
    // having settled, but not when a pending fetch settles (the dependent awaits that itself).
    void addDependency(const std::shared_ptr<NodeBase>& dependency, bool onEveryChange);
    void addDisposer(std::function<void()> callback);
    void own(ProviderSubscription subscription);
    quint64 addKeepAlive();
    void removeKeepAlive(quint64 id);

protected:
    // Sets the value for the current build. Errors of the create function are stored as the state.
    virtual void build(Ref& ref) = 0;
    // Drops what the state owns besides its value; called once, on dispose.
    virtual void release() {}
    // To be called after every change of the value; `settled`: a pending fetch has produced a result.
    void valueChanged(bool settled);

private:
    friend class ContainerCore;
    struct Dependency {
        std::shared_ptr<NodeBase> node;
        bool onEveryChange;
    };
    struct Dependent {
        NodeBase* node;
        bool onEveryChange;
    };

    void clearDependencies(bool scheduleChecks);
    void teardown();
    std::vector<std::shared_ptr<NodeBase>> dependentNodes(bool settled) const;

    ContainerCore* m_core;
    const ProviderBase& m_provider;
    quint64 m_sequence = 0;
    quint64 m_generation = 1;
    quint64 m_version = 0;
    BuildReason m_reason = BuildReason::First;
    bool m_dirty = true;
    bool m_building = false;
    bool m_disposed = false;
    bool m_notifyQueued = false;
    std::vector<Dependency> m_dependencies;
    std::vector<Dependent> m_dependents;
    std::vector<std::shared_ptr<ListenerRecord>> m_listeners;
    std::vector<std::function<void()>> m_disposers;
    std::vector<ProviderSubscription> m_owned;
    std::vector<quint64> m_keepAlive;
    quint64 m_nextKeepAlive = 0;
};

class ContainerCore : public std::enable_shared_from_this<ContainerCore> {
public:
    explicit ContainerCore(std::vector<Override> overrides);
    ContainerCore(const ContainerCore&) = delete;
    ContainerCore& operator=(const ContainerCore&) = delete;
    ~ContainerCore();

    bool disposed() const { return m_disposed; }
    // Finds the provider's state or makes a new, not yet built one.
    std::shared_ptr<NodeBase> node(const ProviderBase& provider);
    std::shared_ptr<NodeBase> existing(const ProviderBase& provider) const;
    // Builds the state if it has never been built or was invalidated. Throws CircularDependencyError
    // when the state is being built already, ContainerDisposedError after disposal.
    void ensureBuilt(NodeBase& node);
    // An auto-dispose state that nothing observes is dropped after the current event-loop turn.
    void afterAccess(NodeBase& node);
    void invalidate(const ProviderBase& provider);
    void invalidate(const FamilyBase& family);
    const std::any* overrideFor(const ProviderBase* provider) const;
    const std::any* overrideFor(const FamilyBase* family) const;
    ProviderSubscription subscribe(NodeBase& node, std::function<void()> onChange,
                                   std::function<void()> onDisposed = {});
    void unsubscribe(ListenerRecord& record);
    void disposeAll();

    // Rebuilds and notifications run when the outermost batch ends.
    void beginBatch() { ++m_depth; }
    void endBatch();
    void markDirty(NodeBase& node, BuildReason reason);
    void queueNotify(NodeBase& node);

private:
    void flush();
    void scheduleDisposeCheck(NodeBase& node);
    void runDisposeChecks();
    void disposeNode(NodeBase& node);

    std::unordered_map<const ProviderBase*, std::shared_ptr<NodeBase>> m_nodes;
    std::unordered_map<const void*, std::any> m_overrides;
    std::deque<std::weak_ptr<NodeBase>> m_pendingRebuild;
    std::deque<std::weak_ptr<NodeBase>> m_pendingNotify;
    std::deque<std::weak_ptr<NodeBase>> m_disposeCandidates;
    quint64 m_nextSequence = 0;
    int m_depth = 0;
    bool m_flushing = false;
    bool m_checkPending = false;
    bool m_checking = false;
    bool m_disposed = false;
};

// Defers rebuilds and notifications to the end of the outermost batch.
class Batch {
public:
    explicit Batch(ContainerCore& core)
        : m_core(core.shared_from_this()) {
        m_core->beginBatch();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() { m_core->endBatch(); }

private:
    std::shared_ptr<ContainerCore> m_core;
};

struct RefState {
    std::weak_ptr<ContainerCore> core;
    std::weak_ptr<NodeBase> node;
    quint64 generation = 0;
};

struct LiveRef {
    std::shared_ptr<ContainerCore> core;
    std::shared_ptr<NodeBase> node;
};

// Resumes one suspended coroutine from a listener callback.
struct Wakeup {
    std::coroutine_handle<> handle;
    bool woken = false;
    void wake();
};

struct WakeupAwaiter {
    std::shared_ptr<Wakeup> wakeup;
    bool await_ready() const noexcept { return wakeup->woken; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wakeup->handle = handle; }
    void await_resume() const noexcept {}
};

} // namespace detail

// Handed to a provider's create function: reads and watches other providers on behalf of the state
// being built. A Ref is a cheap handle and may be copied; once its state is rebuilt or disposed every
// use throws StaleRefError (so a coroutine that resumes late stops instead of touching freed state).
class Ref {
public:
    Ref() = default;

    // The provider's value; a change of it rebuilds the state this Ref belongs to.
    template <class P> typename P::Value watch(const P& provider) const;
    // The provider's value, without a dependency.
    template <class P> typename P::Value read(const P& provider) const;
    // Awaits an asynchronous provider's settled result (throws its error) and depends on the provider:
    // a rebuild of it rebuilds this state, the result settling does not.
    template <class P> QCoro::Task<typename P::Value::ValueType> watchFuture(const P& provider) const;
    // Calls back per new value as long as the current build lasts.
    template <class P, class F>
    void listen(const P& provider, F&& onChange, ListenOptions options = {}) const;
    template <class P> std::shared_ptr<typename P::NotifierType> notifier(const P& provider) const;

    void invalidate(const detail::ProviderBase& provider) const;
    void invalidate(const detail::FamilyBase& family) const;
    void invalidateSelf() const;
    // Runs when this build's state is rebuilt, invalidated or disposed.
    void onDispose(std::function<void()> callback) const;
    // Keeps an auto-dispose state alive after its last watcher left, until the link is closed.
    KeepAliveLink keepAlive() const;
    // False once this build's state was rebuilt, invalidated or disposed.
    bool mounted() const;

private:
    friend class detail::ContainerCore;
    explicit Ref(std::shared_ptr<detail::RefState> state)
        : m_state(std::move(state)) {}
    detail::LiveRef live() const;

    std::shared_ptr<detail::RefState> m_state;
};

} // namespace kit::state
