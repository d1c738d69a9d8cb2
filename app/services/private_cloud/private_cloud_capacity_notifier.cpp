/*
 * Loads the capacity for the user id read at the time of each call and publishes every new state
 * through setState, which emits changed(). build() goes through loading to data or failure, while
 * refreshSilently() publishes only once its answer is in.
 */
#include "services/private_cloud/private_cloud_capacity_notifier.h"

#include <QDebug>

namespace vexo {

PrivateCloudCapacityNotifier::PrivateCloudCapacityNotifier(PrivateCloudRepository &repository,
                                                           std::function<std::optional<QString>()> userId,
                                                           QObject *parent)
    : CachedStateHolder(parent)
    , m_repository(repository)
    , m_userId(std::move(userId))
{
}

void PrivateCloudCapacityNotifier::setState(State state)
{
    m_state = std::move(state);
    emit changed();
}

QCoro::Task<> PrivateCloudCapacityNotifier::build()
{
    QPointer<CachedStateHolder> alive(this);
    const quint64 generation = ++m_buildGeneration;
    setState(State::loading());
    QCoro::Task<PrivateCloudCapacityResult> fetching =
        m_repository.fetchSpaceCapacity(m_userId ? m_userId() : std::nullopt);
    const PrivateCloudCapacityResult result = co_await fetching;
    // The holder may be destroyed during the wait, so alive is tested before any member is read.
    // If a second build starts meanwhile, the generation goes from 1 to 2 and the first answer is
    // dropped.
    if (!alive || generation != m_buildGeneration)
        co_return;
    if (result.ok()) {
        setState(State::data(*result.capacity));
        co_return;
    }
    qWarning().noquote() << "[PrivateCloud] capacity load failed: " + result.describe();
    setState(State::failed(result.describe()));
}

QCoro::Task<> PrivateCloudCapacityNotifier::refreshSilently()
{
    QPointer<CachedStateHolder> alive(this);
    // Copied before the wait, so a failed refresh has a value to publish again; with none, the
    // state is left alone.
    const std::optional<PrivateCloudCapacity> shown = m_state.value;
    QCoro::Task<PrivateCloudCapacityResult> fetching =
        m_repository.fetchSpaceCapacity(m_userId ? m_userId() : std::nullopt);
    const PrivateCloudCapacityResult result = co_await fetching;
    if (!alive)
        co_return;
    if (result.ok()) {
        setState(State::data(*result.capacity));
        co_return;
    }
    qInfo().noquote() << "[PrivateCloud] capacity refresh failed: " + result.describe();
    if (shown)
        setState(State::data(*shown));
}

} // namespace vexo
