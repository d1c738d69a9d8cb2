#pragma once

#include "providers/cache/cached_async_notifier.h"
#include "services/private_cloud/private_cloud_repository.h"

#include <functional>

namespace vexo {

// The account menu's cloud-storage percentage. build() fetches for the current user (the root
// state container calls it again when the user changes); refreshSilently() replaces the state
// without a loading state and keeps what was shown on failure. UI thread only.
class PrivateCloudCapacityNotifier : public CachedStateHolder
{
    Q_OBJECT

public:
    using State = AsyncState<PrivateCloudCapacity>;

    PrivateCloudCapacityNotifier(PrivateCloudRepository &repository, std::function<std::optional<QString>()> userId,
                                 QObject *parent = nullptr);

    [[nodiscard]] const State &state() const { return m_state; }

    QCoro::Task<> build();
    // Concurrent refreshes are not merged: the last to finish sets the state.
    QCoro::Task<> refreshSilently();

private:
    void setState(State state);

    PrivateCloudRepository &m_repository;
    std::function<std::optional<QString>()> m_userId;
    State m_state;
    quint64 m_buildGeneration = 0;
};

} // namespace vexo
