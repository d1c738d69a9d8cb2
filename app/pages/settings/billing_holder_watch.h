#pragma once

#include "providers/provider_container.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vexo {

class CachedStateHolder;

// Reads billing holders for a screen and calls onChange (once per turn of the event loop) when one
// of them changes or is thrown away and built anew, so the screen redraws from the current ones.
class BillingHolderWatch : public QObject
{
    Q_OBJECT

public:
    BillingHolderWatch(ProviderContainer &providers, std::function<void()> onChange, QObject *parent);

    template<class T>
    std::shared_ptr<T> read(const Provider<T> &provider)
    {
        std::shared_ptr<T> holder = m_providers->read(provider);
        if (holder)
            watch(holder.get());
        return holder;
    }

    [[nodiscard]] ProviderContainer &providers() const { return *m_providers; }

private:
    void watch(CachedStateHolder *holder);
    void schedule();

    QPointer<ProviderContainer> m_providers;
    std::function<void()> m_onChange;
    QList<QPointer<CachedStateHolder>> m_watched;
    bool m_scheduled = false;
};

} // namespace vexo
