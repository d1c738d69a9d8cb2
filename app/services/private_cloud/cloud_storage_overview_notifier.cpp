#include "services/private_cloud/cloud_storage_overview_notifier.h"

#include "generated/l10n.h"
#include "services/private_cloud/cloud_storage_repository.h"

namespace vexo {

CloudStorageOverviewNotifier::CloudStorageOverviewNotifier(CloudStorageRepository &repository,
                                                           const MessageFacility &texts,
                                                           std::function<std::optional<QString>()> userId,
                                                           QObject *parent)
    : CloudStorageHolder(repository, texts, parent)
    , m_userId(std::move(userId))
{
}

QCoro::Task<> CloudStorageOverviewNotifier::build()
{
    QPointer<CachedStateHolder> alive(this);
    const quint64 generation = ++m_buildGeneration;
    setState(State::loading());
    QCoro::Task<CloudStorageOverviewBuild> loading =
        m_repository.loadOverview(m_userId ? m_userId().value_or(QString()) : QString(), S::of(m_texts));
    const CloudStorageOverviewBuild result = co_await loading;
    if (!alive || generation != m_buildGeneration)
        co_return;
    if (result.overview)
        setState(State::data(*result.overview));
    else
        setState(State::failed(result.error.isEmpty() ? kLoadFailed : result.error));
}

} // namespace vexo
