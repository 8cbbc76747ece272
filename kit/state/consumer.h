#pragma once

#include <state/container.h>

#include <QPointer>
#include <QWidget>

#include <unordered_map>
#include <vector>

namespace kit::state {

// Base of screens and widgets that show provider values.
//
// Rendering model: the widget builds its child widgets once (in its constructor) and rebuild() updates
// them in place from the current values (texts, visibility, models), so focus, scroll position,
// selection and typed text survive every rebuild; only a part whose kind changes (loading -> data ->
// error) is swapped. Form state belongs to the widget, never to a provider.
//
// Call watch() inside rebuild(): it subscribes the widget, and every change of a watched value schedules
// one rebuild (several changes within one event-loop turn give one rebuild). A provider not watched in
// the latest rebuild is no longer watched. read() does not subscribe. listen() calls back per new value
// (one listener per provider; calling it again replaces the callback). The first rebuild runs when the
// widget is first shown, or by rebuildNow(). All subscriptions end when the widget is destroyed.
//
// The container is the one given, else the one of the nearest ProviderScope (or window carrying one,
// see ProviderScope::attach) among the widget's ancestors.
class ConsumerWidget : public QWidget {
    Q_OBJECT
public:
    explicit ConsumerWidget(QWidget* parent = nullptr);
    explicit ConsumerWidget(ProviderContainer* container, QWidget* parent = nullptr);
    ~ConsumerWidget() override;

    // Throws NoContainerError when there is none.
    ProviderContainer* container() const;
    // Schedules a rebuild for the next event-loop turn; repeated requests give one rebuild.
    void requestRebuild();
    void rebuildNow();
    bool isBuilt() const { return m_built; }

protected:
    virtual void rebuild() {}

    template <class P> typename P::Value watch(const P& provider) {
        ProviderContainer* c = container();
        const detail::ProviderBase* key = &provider;
        auto it = m_watches.find(key);
        if (it == m_watches.end()) {
            auto subscription = c->listen(provider, [this](const typename P::Value&) { requestRebuild(); });
            it = m_watches.emplace(key, Watch{std::move(subscription), true}).first;
        }
        it->second.used = true;
        return c->read(provider);
    }
    template <class P> typename P::Value read(const P& provider) { return container()->read(provider); }
    template <class P, class F> void listen(const P& provider, F&& onChange) {
        m_listens[&provider] = container()->listen(provider, std::forward<F>(onChange));
    }
    template <class P> std::shared_ptr<typename P::NotifierType> notifier(const P& provider) {
        return container()->notifier(provider);
    }
    void invalidate(const detail::ProviderBase& provider) { container()->invalidate(provider); }
    void invalidate(const detail::FamilyBase& family) { container()->invalidate(family); }

    void showEvent(QShowEvent* event) override;

private:
    friend class ProviderScope;
    struct Watch {
        ProviderSubscription subscription;
        bool used;
    };

    QPointer<ProviderContainer> m_explicit;
    mutable QPointer<ProviderContainer> m_found;
    std::unordered_map<const detail::ProviderBase*, Watch> m_watches;
    std::unordered_map<const detail::ProviderBase*, ProviderSubscription> m_listens;
    bool m_built = false;
    bool m_rebuilding = false;
    bool m_rebuildPending = false;
};

// Gives the widgets inside it a container: its own (made with the given overrides, disposed with the
// scope) or an existing one. Put the content in with setChild().
class ProviderScope : public QWidget {
    Q_OBJECT
public:
    explicit ProviderScope(std::vector<Override> overrides = {}, QWidget* parent = nullptr);
    // `container` must outlive the scope.
    explicit ProviderScope(ProviderContainer* container, QWidget* parent = nullptr);
    // Destroys the content first, so it ends its subscriptions while the container is alive.
    ~ProviderScope() override;

    ProviderContainer* container() const { return m_container; }
    // Fills the scope with `child`, which the scope then owns.
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }

    // The container of the nearest scope among `widget` and its ancestors (a ProviderScope, a window
    // marked by attach(), or a ConsumerWidget given a container); null when there is none.
    static ProviderContainer* containerFor(const QWidget* widget);
    // Marks `widget` (e.g. a top-level window) as carrying `container` for the widgets inside it.
    static void attach(QWidget* widget, ProviderContainer* container);

private:
    std::unique_ptr<ProviderContainer> m_owned;
    QPointer<ProviderContainer> m_container;
    QPointer<QWidget> m_child;
};

} // namespace kit::state
