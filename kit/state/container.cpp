/*
 * Each container call forwards to a ContainerCore held through a shared pointer, which the
 * constructor builds from the overrides.
 */
#include "container.h"

namespace kit::state {

ProviderContainer::ProviderContainer(std::vector<Override> overrides, QObject* parent)
    : QObject(parent)
    , m_core(std::make_shared<detail::ContainerCore>(std::move(overrides))) {}

ProviderContainer::~ProviderContainer() {
    // A local copy keeps the core alive until disposeAll returns.
    auto core = m_core;
    core->disposeAll();
}

void ProviderContainer::invalidate(const detail::ProviderBase& provider) {
    m_core->invalidate(provider);
}

void ProviderContainer::invalidate(const detail::FamilyBase& family) {
    m_core->invalidate(family);
}

bool ProviderContainer::exists(const detail::ProviderBase& provider) const {
    return m_core->existing(provider) != nullptr;
}

} // namespace kit::state
