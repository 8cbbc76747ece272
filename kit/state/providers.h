#pragma once

// Provider kinds, families and notifiers. Declare providers as namespace-scope constants; a provider is
// identified by its address, a family member by its family and key.

#include <state/async_value.h>
#include <state/core.h>

#include <QHash>

#include <concepts>
#include <map>
#include <optional>
#include <type_traits>

namespace kit::state {

template <class T> class StreamSink;
class NotifierBase;

namespace detail {

// ---- State storage shared by every kind

template <class V> class ValueNode : public NodeBase {
public:
    using NodeBase::NodeBase;

    bool hasValue() const { return m_value.has_value(); }
    const V& current() const { return *m_value; }
    // The value, or the stored error rethrown.
    const V& checked() const {
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_value)
            throw StateError("Provider " + provider().name().toStdString() + " has no value yet");
        return *m_value;
    }
    V get() const { return checked(); }

    void setValue(V value) {
        bool settled = false;
        if constexpr (IsAsyncValue<V>::value)
            settled = (!m_value || m_value->isLoading()) && !value.isLoading();
        m_value = std::move(value);
        m_error = nullptr;
        valueChanged(settled);
    }
    void setError(std::exception_ptr error) {
        m_value.reset();
        m_error = std::move(error);
        valueChanged(false);
    }
    // Sets the value from outside a build: an async result, a stream event, a notifier's new state.
    void publish(V value) {
        ContainerCore* c = core();
        if (!c)
            return;
        Batch batch(*c);
        setValue(std::move(value));
    }

private:
    std::optional<V> m_value;
    std::exception_ptr m_error;
};

template <class T> using AsyncNode = ValueNode<AsyncValue<T>>;

// After an invalidation a state that held data keeps it while fetching again; otherwise it starts loading.
template <class T> AsyncValue<T> startingState(const AsyncNode<T>& node) {
    if (node.buildReason() == BuildReason::Invalidated && node.hasValue() && node.current().hasValue())
        return AsyncValue<T>::refreshing(node.current().value());
    return AsyncValue<T>::loading();
}

template <class T> using AsyncCreate = std::function<QCoro::Task<T>(Ref&)>;

// Owns copies of everything the create coroutine uses (its function object and the Ref) for as long as it
// runs, and drops the result when the state was rebuilt, invalidated or disposed meanwhile.
template <class T>
QCoro::Task<void> runAsyncBuild(AsyncCreate<T> create, Ref ref, std::weak_ptr<AsyncNode<T>> target,
                                quint64 generation) {
    std::optional<AsyncValue<T>> result;
    try {
        T value = co_await create(ref);
        result.emplace(AsyncValue<T>::data(std::move(value)));
    } catch (...) {
        result.emplace(AsyncValue<T>::fromError(std::current_exception()));
    }
    auto node = target.lock();
    if (node && node->isCurrent(generation))
        node->publish(std::move(*result));
}

template <class T> void startAsyncBuild(AsyncNode<T>& node, Ref& ref, AsyncCreate<T> create) {
    node.setValue(startingState(node));
    auto self = std::static_pointer_cast<AsyncNode<T>>(node.shared_from_this());
    // Runs up to its first suspension now and frees itself when done.
    runAsyncBuild<T>(std::move(create), ref, self, node.generation());
}

// Awaits the settled result of an asynchronous state, rebuilding it first when needed.
template <class T> QCoro::Task<T> awaitSettled(std::shared_ptr<AsyncNode<T>> node) {
    for (;;) {
        ContainerCore* core = node->core();
        if (!core || node->disposed())
            throw ContainerDisposedError("The provider container is disposed");
        {
            Batch batch(*core);
            core->ensureBuilt(*node);
            core->afterAccess(*node);
        }
        // What ran when the batch ended may have invalidated or disposed the state.
        if (node->disposed() || node->dirty())
            continue;
        // Read and subscribe with nothing in between, so no change can slip past.
        const AsyncValue<T> current = node->get();
        if (!current.isLoading()) {
            if (current.hasError())
                std::rethrow_exception(current.error());
            co_return current.value();
        }
        auto wakeup = std::make_shared<Wakeup>();
        ProviderSubscription subscription = core->subscribe(
            *node, [wakeup] { wakeup->wake(); }, [wakeup] { wakeup->wake(); });
        WakeupAwaiter awaiter{wakeup}; // named: GCC 12 destroys a braced temporary awaiter twice
        co_await awaiter;
    }
}

// ---- Provider descriptors

template <class CreateT> struct MemberInit {
    const FamilyBase* family;
    ProviderOptions options;
    CreateT create;
    std::function<CreateT(const std::any&)> fromFamilyOverride;
};

template <class CreateT> class CreatingProvider : public ProviderBase {
public:
    using Create = CreateT;

    // The create function in effect in `core`: an override of this provider, of its family, or its own.
    Create resolveCreate(const ContainerCore& core) const {
        if (const std::any* o = core.overrideFor(static_cast<const ProviderBase*>(this)))
            if (const auto* create = std::any_cast<Create>(o))
                return *create;
        if (family() && m_fromFamilyOverride)
            if (const std::any* o = core.overrideFor(family()))
                return m_fromFamilyOverride(*o);
        return m_create;
    }

protected:
    CreatingProvider(Create create, ProviderOptions options)
        : ProviderBase(options, nullptr)
        , m_create(std::move(create)) {}
    explicit CreatingProvider(MemberInit<Create> init)
        : ProviderBase(init.options, init.family)
        , m_create(std::move(init.create))
        , m_fromFamilyOverride(std::move(init.fromFamilyOverride)) {}

    Override overrideTo(std::any value) const {
        return Override(static_cast<const ProviderBase*>(this), std::move(value));
    }

private:
    Create m_create;
    std::function<Create(const std::any&)> m_fromFamilyOverride;
};

template <class T> class PlainNode;
template <class T> class FutureNode;
template <class T> class StreamNode;
template <class N> class NotifierNode;
template <class N> class AsyncNotifierNode;

struct NotifierAccess;

template <class P>
concept AsyncProvider = IsAsyncValue<typename P::Value>::value;

} // namespace detail

// A computed value: create is `T(Ref&)`. An exception thrown by create is rethrown by every read until
// the provider is invalidated.
template <class T> class Provider : public detail::CreatingProvider<std::function<T(Ref&)>> {
    using Base = detail::CreatingProvider<std::function<T(Ref&)>>;

public:
    using Value = T;
    using Node = detail::PlainNode<T>;
    using typename Base::Create;
    template <class Arg> using FamilyCreate = std::function<T(Ref&, const Arg&)>;

    explicit Provider(Create create, ProviderOptions options = {})
        : Base(std::move(create), options) {}
    explicit Provider(detail::MemberInit<Create> init)
        : Base(std::move(init)) {}

    Override overrideWith(Create create) const { return this->overrideTo(std::move(create)); }
    Override overrideWithValue(T value) const {
        return overrideWith([value](Ref&) { return value; });
    }

    template <class Arg> static Create bindFamily(FamilyCreate<Arg> create, std::shared_ptr<const Arg> arg) {
        return [create = std::move(create), arg](Ref& ref) { return create(ref, *arg); };
    }
    std::shared_ptr<detail::NodeBase> createNode(detail::ContainerCore& core) const override {
        return std::make_shared<Node>(core, *this);
    }
};

// A value fetched asynchronously: create is `QCoro::Task<T>(Ref&)`; the provider exposes AsyncValue<T>.
template <class T> class FutureProvider : public detail::CreatingProvider<detail::AsyncCreate<T>> {
    using Base = detail::CreatingProvider<detail::AsyncCreate<T>>;

public:
    using Value = AsyncValue<T>;
    using Node = detail::FutureNode<T>;
    using typename Base::Create;
    template <class Arg> using FamilyCreate = std::function<QCoro::Task<T>(Ref&, const Arg&)>;

    explicit FutureProvider(Create create, ProviderOptions options = {})
        : Base(std::move(create), options) {}
    explicit FutureProvider(detail::MemberInit<Create> init)
        : Base(std::move(init)) {}

    Override overrideWith(Create create) const { return this->overrideTo(std::move(create)); }
    // A fixed state: data at once, or loading / an error for screen tests.
    Override overrideWithValue(AsyncValue<T> state) const { return this->overrideTo(std::move(state)); }
    Override overrideWithValue(T value) const {
        return overrideWithValue(AsyncValue<T>::data(std::move(value)));
    }

    template <class Arg> static Create bindFamily(FamilyCreate<Arg> create, std::shared_ptr<const Arg> arg) {
        return [create = std::move(create), arg](Ref& ref) { return create(ref, *arg); };
    }
    std::shared_ptr<detail::NodeBase> createNode(detail::ContainerCore& core) const override {
        return std::make_shared<Node>(core, *this);
    }
};

// Pushes values and errors into a stream provider. Copyable; pushes from a build that was rebuilt,
// invalidated or disposed are dropped.
template <class T> class StreamSink {
public:
    void add(T value) const {
        if (auto n = live())
            n->publish(AsyncValue<T>::data(std::move(value)));
    }
    void addError(std::exception_ptr error) const {
        if (auto n = live())
            n->publish(AsyncValue<T>::fromError(std::move(error)));
    }
    template <class E>
    requires std::derived_from<E, std::exception>
    void addError(E error) const { addError(std::make_exception_ptr(std::move(error))); }
    bool active() const { return live() != nullptr; }

private:
    template <class> friend class detail::StreamNode;
    StreamSink(std::weak_ptr<detail::AsyncNode<T>> node, quint64 generation)
        : m_node(std::move(node))
        , m_generation(generation) {}
    std::shared_ptr<detail::AsyncNode<T>> live() const {
        auto n = m_node.lock();
        return n && n->isCurrent(m_generation) ? n : nullptr;
    }

    std::weak_ptr<detail::AsyncNode<T>> m_node;
    quint64 m_generation;
};

// The latest of values pushed over time: create is `void(Ref&, StreamSink<T>)`; it subscribes to its
// source (e.g. connects a Qt signal), pushes into the sink and undoes the subscription in ref.onDispose.
template <class T>
class StreamProvider : public detail::CreatingProvider<std::function<void(Ref&, StreamSink<T>)>> {
    using Base = detail::CreatingProvider<std::function<void(Ref&, StreamSink<T>)>>;

public:
    using Value = AsyncValue<T>;
    using Node = detail::StreamNode<T>;
    using typename Base::Create;
    template <class Arg> using FamilyCreate = std::function<void(Ref&, const Arg&, StreamSink<T>)>;

    explicit StreamProvider(Create create, ProviderOptions options = {})
        : Base(std::move(create), options) {}
    explicit StreamProvider(detail::MemberInit<Create> init)
        : Base(std::move(init)) {}

    Override overrideWith(Create create) const { return this->overrideTo(std::move(create)); }
    Override overrideWithValue(AsyncValue<T> state) const { return this->overrideTo(std::move(state)); }
    Override overrideWithValue(T value) const {
        return overrideWithValue(AsyncValue<T>::data(std::move(value)));
    }

    template <class Arg> static Create bindFamily(FamilyCreate<Arg> create, std::shared_ptr<const Arg> arg) {
        return [create = std::move(create), arg](Ref& ref, StreamSink<T> sink) {
            create(ref, *arg, std::move(sink));
        };
    }
    std::shared_ptr<detail::NodeBase> createNode(detail::ContainerCore& core) const override {
        return std::make_shared<Node>(core, *this);
    }
};

// ---- Notifiers: a state plus the operations that change it

class NotifierBase : public std::enable_shared_from_this<NotifierBase> {
public:
    NotifierBase() = default;
    NotifierBase(const NotifierBase&) = delete;
    NotifierBase& operator=(const NotifierBase&) = delete;
    virtual ~NotifierBase() = default;

    // False once the state this notifier drives was disposed. An operation that awaits should hold
    // `shared_from_this()` and check this after each co_await.
    bool mounted() const {
        auto n = m_node.lock();
        return n && !n->disposed();
    }

protected:
    // The Ref of the latest build.
    const Ref& ref() const { return m_ref; }

    template <class V> std::shared_ptr<detail::ValueNode<V>> stateNode() const {
        return std::static_pointer_cast<detail::ValueNode<V>>(m_node.lock());
    }

private:
    friend struct detail::NotifierAccess;
    std::weak_ptr<detail::NodeBase> m_node;
    Ref m_ref;
};

namespace detail {
struct NotifierAccess {
    static void attach(NotifierBase& notifier, std::weak_ptr<NodeBase> node) {
        notifier.m_node = std::move(node);
    }
    static void setRef(NotifierBase& notifier, const Ref& ref) { notifier.m_ref = ref; }
};
} // namespace detail

// Derive, implement build() (the initial state; it may watch other providers, and runs again when they
// change or the provider is invalidated) and add operations that call setState().
template <class T> class Notifier : public NotifierBase {
public:
    using State = T;
    static constexpr bool isAsync = false;

    virtual T build(Ref& ref) = 0;

    // Rethrows the error of a failed build; throws StaleRefError once disposed.
    const T& state() const {
        auto n = stateNode<T>();
        if (!n || n->disposed())
            throw StaleRefError("A notifier was used after its state was disposed");
        return n->checked();
    }

protected:
    // Notifies watchers and listeners; dropped once disposed.
    void setState(T value) {
        if (auto n = stateNode<T>(); n && !n->disposed())
            n->publish(std::move(value));
    }
};

// Asynchronous notifier: build() is a coroutine; the state is AsyncValue<T> with the same loading and
// refresh rules as a FutureProvider.
template <class T> class AsyncNotifier : public NotifierBase {
public:
    using State = AsyncValue<T>;
    static constexpr bool isAsync = true;

    virtual QCoro::Task<T> build(Ref& ref) = 0;

    const AsyncValue<T>& state() const {
        auto n = stateNode<AsyncValue<T>>();
        if (!n || n->disposed())
            throw StaleRefError("A notifier was used after its state was disposed");
        return n->checked();
    }

protected:
    void setState(AsyncValue<T> value) {
        if (auto n = stateNode<AsyncValue<T>>(); n && !n->disposed())
            n->publish(std::move(value));
    }
    // The settled result of the current state.
    QCoro::Task<T> future() const {
        auto n = stateNode<AsyncValue<T>>();
        if (!n || n->disposed())
            throw StaleRefError("A notifier was used after its state was disposed");
        return detail::awaitSettled<T>(std::move(n));
    }
};

// Exposes N::State; `container.notifier(p)` (or ref./widget's) gives the notifier for its operations.
// N is made by the factory, by default `std::make_shared<N>()`, once per state (it survives rebuilds).
template <class N>
class NotifierProvider : public detail::CreatingProvider<std::function<std::shared_ptr<N>()>> {
    using Base = detail::CreatingProvider<std::function<std::shared_ptr<N>()>>;

public:
    using NotifierType = N;
    using Value = typename N::State;
    using Node = std::conditional_t<N::isAsync, detail::AsyncNotifierNode<N>, detail::NotifierNode<N>>;
    using typename Base::Create;
    template <class Arg> using FamilyCreate = std::function<std::shared_ptr<N>(const Arg&)>;

    explicit NotifierProvider(ProviderOptions options = {}) requires std::default_initializable<N>
        : Base([] { return std::make_shared<N>(); }, options) {}
    explicit NotifierProvider(Create factory, ProviderOptions options = {})
        : Base(std::move(factory), options) {}
    explicit NotifierProvider(detail::MemberInit<Create> init)
        : Base(std::move(init)) {}

    // E.g. a fake notifier subclass for a screen test.
    Override overrideWith(Create factory) const { return this->overrideTo(std::move(factory)); }

    template <class Arg> static Create bindFamily(FamilyCreate<Arg> create, std::shared_ptr<const Arg> arg) {
        return [create = std::move(create), arg] { return create(*arg); };
    }
    template <class Arg>
    requires std::constructible_from<N, const Arg&>
    static FamilyCreate<Arg> defaultFamilyCreate() {
        return [](const Arg& arg) { return std::make_shared<N>(arg); };
    }
    std::shared_ptr<detail::NodeBase> createNode(detail::ContainerCore& core) const override {
        return std::make_shared<Node>(core, *this);
    }
};

template <class N> using AsyncNotifierProvider = NotifierProvider<N>;

// The notifier of a StateProvider: set() and update().
template <class T> class StateController final : public Notifier<T> {
public:
    explicit StateController(std::function<T(Ref&)> initial)
        : m_initial(std::move(initial)) {}
    T build(Ref& ref) override { return m_initial(ref); }
    void set(T value) { this->setState(std::move(value)); }
    template <class F> void update(F&& change) { this->setState(std::forward<F>(change)(this->state())); }

private:
    std::function<T(Ref&)> m_initial;
};

// A value that callers set: create gives the initial value, `notifier(p)->set(v)` / `->update(f)` change it.
template <class T> class StateProvider : public NotifierProvider<StateController<T>> {
    using Base = NotifierProvider<StateController<T>>;

public:
    using Initial = std::function<T(Ref&)>;
    using typename Base::Create;
    template <class Arg> using FamilyCreate = std::function<T(Ref&, const Arg&)>;

    explicit StateProvider(Initial initial, ProviderOptions options = {})
        : Base(factoryFor(std::move(initial)), options) {}
    explicit StateProvider(detail::MemberInit<Create> init)
        : Base(std::move(init)) {}

    Override overrideWithValue(T initial) const {
        return this->overrideWith(factoryFor([initial](Ref&) { return initial; }));
    }

    template <class Arg> static Create bindFamily(FamilyCreate<Arg> create, std::shared_ptr<const Arg> arg) {
        return factoryFor([create = std::move(create), arg](Ref& ref) { return create(ref, *arg); });
    }

private:
    static Create factoryFor(Initial initial) {
        return [initial = std::move(initial)] { return std::make_shared<StateController<T>>(initial); };
    }
};

// ---- Families: one provider per key

namespace detail {
template <class K>
concept QtHashable = requires(const K& k) {
    { qHash(k) } -> std::convertible_to<size_t>;
};
template <class K>
concept StdHashable = requires(const K& k) {
    { std::hash<K>{}(k) } -> std::convertible_to<size_t>;
};
template <class K>
concept LessComparable = requires(const K& a, const K& b) {
    { a < b } -> std::convertible_to<bool>;
};
template <class K>
concept HashKey = std::equality_comparable<K> &&(QtHashable<K> || StdHashable<K>);

template <class K> struct KeyHash {
    size_t operator()(const K& key) const {
        if constexpr (QtHashable<K>)
            return qHash(key);
        else
            return std::hash<K>{}(key);
    }
};

template <class K, class V>
using KeyedMap = std::conditional_t<HashKey<K>, std::unordered_map<K, V, KeyHash<K>>, std::map<K, V>>;
} // namespace detail

// `family(arg)` gives the provider for that key; equal keys give the same provider. Keys need operator==
// with qHash or std::hash, or operator<. Create gets the key as its second argument. Members are kept
// for the program's life (their states follow the usual rules).
template <class Member, class Arg> class Family : public detail::FamilyBase {
    static_assert(detail::HashKey<Arg> || detail::LessComparable<Arg>,
                  "A family key needs operator== and qHash / std::hash, or operator<");

public:
    using FamilyCreate = typename Member::template FamilyCreate<Arg>;

    explicit Family(FamilyCreate create, ProviderOptions options = {})
        : FamilyBase(options)
        , m_create(std::move(create)) {}
    explicit Family(ProviderOptions options = {}) requires requires {
        Member::template defaultFamilyCreate<Arg>();
    } : Family(Member::template defaultFamilyCreate<Arg>(), options) {
    }

    const Member& operator()(const Arg& arg) const {
        auto it = m_members.find(arg);
        if (it != m_members.end())
            return *it->second;
        auto key = std::make_shared<const Arg>(arg);
        auto member = std::make_unique<Member>(detail::MemberInit<typename Member::Create>{
            this, options(), Member::template bindFamily<Arg>(m_create, key), [key](const std::any& o) {
                return Member::template bindFamily<Arg>(std::any_cast<const FamilyCreate&>(o), key);
            }});
        const Member& result = *member;
        m_members.emplace(arg, std::move(member));
        return result;
    }

    // Replaces the create function of every member in one container.
    Override overrideWith(FamilyCreate create) const {
        return Override(static_cast<const detail::FamilyBase*>(this), std::move(create));
    }

private:
    FamilyCreate m_create;
    mutable detail::KeyedMap<Arg, std::unique_ptr<Member>> m_members;
};

template <class T, class Arg> using ProviderFamily = Family<Provider<T>, Arg>;
template <class T, class Arg> using FutureProviderFamily = Family<FutureProvider<T>, Arg>;
template <class T, class Arg> using StreamProviderFamily = Family<StreamProvider<T>, Arg>;
template <class T, class Arg> using StateProviderFamily = Family<StateProvider<T>, Arg>;
template <class N, class Arg> using NotifierProviderFamily = Family<NotifierProvider<N>, Arg>;
template <class N, class Arg> using AsyncNotifierProviderFamily = Family<NotifierProvider<N>, Arg>;

// ---- State kinds

namespace detail {

template <class T> class PlainNode final : public ValueNode<T> {
public:
    PlainNode(ContainerCore& core, const Provider<T>& provider)
        : ValueNode<T>(core, provider)
        , m_p(provider) {}

private:
    void build(Ref& ref) override {
        try {
            auto create = m_p.resolveCreate(*this->core());
            this->setValue(create(ref));
        } catch (...) {
            this->setError(std::current_exception());
        }
    }
    const Provider<T>& m_p;
};

template <class T, class P> bool applyFixedState(AsyncNode<T>& node, const P& provider) {
    if (const std::any* o = node.core()->overrideFor(static_cast<const ProviderBase*>(&provider)))
        if (const auto* fixed = std::any_cast<AsyncValue<T>>(o)) {
            node.setValue(*fixed);
            return true;
        }
    return false;
}

template <class T> class FutureNode final : public AsyncNode<T> {
public:
    FutureNode(ContainerCore& core, const FutureProvider<T>& provider)
        : AsyncNode<T>(core, provider)
        , m_p(provider) {}

private:
    void build(Ref& ref) override {
        if (applyFixedState(*this, m_p))
            return;
        startAsyncBuild<T>(*this, ref, m_p.resolveCreate(*this->core()));
    }
    const FutureProvider<T>& m_p;
};

template <class T> class StreamNode final : public AsyncNode<T> {
public:
    StreamNode(ContainerCore& core, const StreamProvider<T>& provider)
        : AsyncNode<T>(core, provider)
        , m_p(provider) {}

private:
    void build(Ref& ref) override {
        if (applyFixedState(*this, m_p))
            return;
        this->setValue(startingState(*this));
        try {
            auto create = m_p.resolveCreate(*this->core());
            auto self = std::static_pointer_cast<AsyncNode<T>>(this->shared_from_this());
            create(ref, StreamSink<T>(self, this->generation()));
        } catch (...) {
            this->setValue(AsyncValue<T>::fromError(std::current_exception()));
        }
    }
    const StreamProvider<T>& m_p;
};

template <class N> class NotifierNode final : public ValueNode<typename N::State> {
public:
    NotifierNode(ContainerCore& core, const NotifierProvider<N>& provider)
        : ValueNode<typename N::State>(core, provider)
        , m_p(provider) {}
    const std::shared_ptr<N>& notifier() const { return m_notifier; }

private:
    void build(Ref& ref) override {
        try {
            if (!m_notifier) {
                m_notifier = m_p.resolveCreate(*this->core())();
                if (!m_notifier)
                    throw StateError("The notifier factory of " + m_p.name().toStdString() +
                                     " returned null");
                NotifierAccess::attach(*m_notifier, this->weak_from_this());
            }
            NotifierAccess::setRef(*m_notifier, ref);
            this->setValue(m_notifier->build(ref));
        } catch (...) {
            this->setError(std::current_exception());
        }
    }
    void release() override { m_notifier.reset(); }

    const NotifierProvider<N>& m_p;
    std::shared_ptr<N> m_notifier;
};

template <class N> class AsyncNotifierNode final : public ValueNode<typename N::State> {
    using T = typename N::State::ValueType;

public:
    AsyncNotifierNode(ContainerCore& core, const NotifierProvider<N>& provider)
        : ValueNode<typename N::State>(core, provider)
        , m_p(provider) {}
    const std::shared_ptr<N>& notifier() const { return m_notifier; }

private:
    void build(Ref& ref) override {
        try {
            if (!m_notifier) {
                m_notifier = m_p.resolveCreate(*this->core())();
                if (!m_notifier)
                    throw StateError("The notifier factory of " + m_p.name().toStdString() +
                                     " returned null");
                NotifierAccess::attach(*m_notifier, this->weak_from_this());
            }
            NotifierAccess::setRef(*m_notifier, ref);
        } catch (...) {
            this->setValue(AsyncValue<T>::fromError(std::current_exception()));
            return;
        }
        // The coroutine keeps the notifier alive while build() runs.
        startAsyncBuild<T>(*this, ref, [notifier = m_notifier](Ref& r) { return notifier->build(r); });
    }
    void release() override { m_notifier.reset(); }

    const NotifierProvider<N>& m_p;
    std::shared_ptr<N> m_notifier;
};

// ---- Operations shared by the container, Ref and ConsumerWidget

template <class P> std::shared_ptr<typename P::Node> nodeOf(ContainerCore& core, const P& provider) {
    return std::static_pointer_cast<typename P::Node>(core.node(provider));
}

template <class P> typename P::Value readValue(ContainerCore& core, const P& provider) {
    Batch batch(core);
    auto n = nodeOf(core, provider);
    core.ensureBuilt(*n);
    core.afterAccess(*n);
    return n->get();
}

template <class P>
ProviderSubscription listenTo(ContainerCore& core, const P& provider,
                              std::function<void(const typename P::Value&)> onChange, ListenOptions options) {
    Batch batch(core);
    auto n = nodeOf(core, provider);
    core.ensureBuilt(*n);
    std::weak_ptr<typename P::Node> weak = n;
    auto notify = [weak, onChange = std::move(onChange)] {
        auto node = weak.lock();
        if (!node || !node->hasValue())
            return;
        const typename P::Value value = node->current();
        onChange(value);
    };
    auto subscription = core.subscribe(*n, notify);
    if (options.fireImmediately)
        notify();
    return subscription;
}

template <class P>
std::shared_ptr<typename P::NotifierType> notifierOf(ContainerCore& core, const P& provider) {
    Batch batch(core);
    auto n = nodeOf(core, provider);
    core.ensureBuilt(*n);
    core.afterAccess(*n);
    if (!n->notifier())
        n->get(); // rethrows why it could not be made
    return n->notifier();
}

template <class P>
QCoro::Task<typename P::Value::ValueType> futureOf(ContainerCore& core, const P& provider) {
    using T = typename P::Value::ValueType;
    return awaitSettled<T>(std::static_pointer_cast<AsyncNode<T>>(nodeOf(core, provider)));
}

} // namespace detail

// ---- Ref

template <class P> typename P::Value Ref::watch(const P& provider) const {
    auto l = live();
    detail::Batch batch(*l.core);
    auto n = detail::nodeOf(*l.core, provider);
    if (n == l.node)
        throw CircularDependencyError("Provider " + n->provider().name().toStdString() + " watches itself");
    l.node->addDependency(n, true);
    l.core->ensureBuilt(*n);
    return n->get();
}

template <class P> typename P::Value Ref::read(const P& provider) const {
    auto l = live();
    return detail::readValue(*l.core, provider);
}

template <class P> QCoro::Task<typename P::Value::ValueType> Ref::watchFuture(const P& provider) const {
    static_assert(detail::AsyncProvider<P>, "watchFuture needs a future, stream or async notifier provider");
    auto l = live();
    detail::Batch batch(*l.core);
    auto n = detail::nodeOf(*l.core, provider);
    if (n == l.node)
        throw CircularDependencyError("Provider " + n->provider().name().toStdString() + " watches itself");
    l.node->addDependency(n, false);
    l.core->ensureBuilt(*n);
    return detail::futureOf(*l.core, provider);
}

template <class P, class F> void Ref::listen(const P& provider, F&& onChange, ListenOptions options) const {
    auto l = live();
    l.node->own(detail::listenTo(*l.core, provider,
                                 std::function<void(const typename P::Value&)>(std::forward<F>(onChange)),
                                 options));
}

template <class P> std::shared_ptr<typename P::NotifierType> Ref::notifier(const P& provider) const {
    auto l = live();
    return detail::notifierOf(*l.core, provider);
}

} // namespace kit::state
