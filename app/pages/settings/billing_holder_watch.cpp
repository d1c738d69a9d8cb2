/*
 * Merges change signals from the container and the holders read so far into one callback per
 * event-loop turn.
 */
#include "pages/settings/billing_holder_watch.h"

#include "providers/cache/cached_async_notifier.h"

#include <QTimer>

namespace vexo {

BillingHolderWatch::BillingHolderWatch(ProviderContainer &providers, std::function<void()> onChange, QObject *parent)
    : QObject(parent)
    , m_providers(&providers)
    , m_onChange(std::move(onChange))
{
    connect(&providers, &ProviderContainer::invalidated, this, &BillingHolderWatch::schedule);
    connect(&providers, &ProviderContainer::sessionIdentityChanged, this, &BillingHolderWatch::schedule);
}

void BillingHolderWatch::watch(CachedStateHolder *holder)
{
    for (const QPointer<CachedStateHolder> &known : m_watched) {
        if (known == holder)
            return;
    }
    // Destroyed holders leave null entries behind, cleared here so that rebuilt holders do not
    // make the list grow.
    m_watched.removeAll(nullptr);
    m_watched << holder;
    connect(holder, &CachedStateHolder::changed, this, &BillingHolderWatch::schedule);
}

void BillingHolderWatch::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the callback, so a change the callback itself causes is scheduled again
        // and not lost.
        m_scheduled = false;
        if (m_onChange)
            m_onChange();
    });
}

} // namespace vexo
