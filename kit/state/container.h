#pragma once

#include <state/providers.h>

#include <QObject>

#include <memory>
#include <vector>

namespace kit::state {

// Holds the states of providers: the root scope, one per application run (tests make their own). States
// are made on first use. Providers must outlive every container that used them (namespace-scope
// constants do).
class ProviderContainer : public QObject {
    Q_OBJECT
public:
    explicit ProviderContainer(std::vector<Override> overrides = {}, QObject* parent = nullptr);
    // Disposes every state: onDispose callbacks run, pending results are dropped, pending future()
    // calls fail with ContainerDisposedError.
    ~ProviderContainer() override;

    // The current value, built if needed; no subscription. A plain provider's error is rethrown.
    template <class P> typename P::Value read(const P& provider) {
        return detail::readValue(*m_core, provider);
    }

    // The settled result of a future, stream or async notifier provider (its error is thrown). Keeps an
    // auto-dispose state alive while waiting.
    template <class P>
    requires detail::AsyncProvider<P> QCoro::Task<typename P::Value::ValueType> future(const P& provider) {
        return detail::futureOf(*m_core, provider);
    }

    // Calls back with every new value until the subscription is closed or destroyed.
    template <class P, class F>
    [[nodiscard]] ProviderSubscription listen(const P& provider, F&& onChange, ListenOptions options = {}) {
        return detail::listenTo(*m_core, provider,
                                std::function<void(const typename P::Value&)>(std::forward<F>(onChange)),
                                options);
    }

    template <class P> std::shared_ptr<typename P::NotifierType> notifier(const P& provider) {
        return detail::notifierOf(*m_core, provider);
    }

    // Discards the state; it is computed again on the next read, or at once while it is watched.
    void invalidate(const detail::ProviderBase& provider);
    // Every member of the family.
    void invalidate(const detail::FamilyBase& family);
    // Invalidates and reads.
    template <class P> typename P::Value refresh(const P& provider) {
        invalidate(provider);
        return read(provider);
    }

    // Whether the container currently holds a state for the provider.
    bool exists(const detail::ProviderBase& provider) const;

    const std::shared_ptr<detail::ContainerCore>& core() const { return m_core; }

private:
    std::shared_ptr<detail::ContainerCore> m_core;
};

} // namespace kit::state
