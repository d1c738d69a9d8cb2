/*
 * The part of the container that works on bare keys: it empties slots and carries the drop on to
 * built slots whose dependsOn names the key. An emptied slot keeps its override factory, so the
 * next read() builds the value the same way.
 */
#include "providers/provider_container.h"

#include <QDebug>

#include <algorithm>

namespace vexo {

ProviderContainer::ProviderContainer(AppContext *context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

ProviderContainer::~ProviderContainer()
{
    // Later holders may hold earlier ones: drop values before the map goes.
    for (auto &[key, slot] : m_slots)
        slot.value.reset();
}

void ProviderContainer::reportMissing(const QString &name, QString *error) const
{
    qWarning().noquote() << "[ProviderScope]" << kMissingOverride + QStringLiteral(": ") + name;
    if (error)
        *error = kMissingOverride;
}

void ProviderContainer::invalidateKey(const void *key)
{
    auto it = m_slots.find(key);
    if (it == m_slots.end() || it->second.fixed || !it->second.value)
        return;
    // Emptied before the walk goes on, so providers that depend on each other end at the check
    // above.
    it->second.value.reset();
    emit invalidated(key);
    dropDependants(key);
}

void ProviderContainer::dropDependants(const void *key)
{
    // Keys are collected first, since a listener of invalidated() may call read(), and a new slot
    // can rehash m_slots under a running loop.
    std::vector<const void *> dependants;
    for (const auto &[other, slot] : m_slots) {
        if (slot.value && !slot.fixed && std::find(slot.dependsOn.begin(), slot.dependsOn.end(), key) != slot.dependsOn.end())
            dependants.push_back(other);
    }
    for (const void *dependant : dependants)
        invalidateKey(dependant);
}

void ProviderContainer::setSessionIdentity(const QString &identity)
{
    if (identity == m_identity)
        return;
    m_identity = identity;
    std::vector<const void *> scoped;
    for (const auto &[key, slot] : m_slots) {
        if (slot.scope == ProviderScope::session && slot.value && !slot.fixed)
            scoped.push_back(key);
    }
    for (const void *key : scoped)
        invalidateKey(key);
    emit sessionIdentityChanged(identity);
}

} // namespace vexo
