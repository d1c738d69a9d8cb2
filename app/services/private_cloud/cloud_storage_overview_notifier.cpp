/*
 * Loads the quota overview and keeps it current from capacity pushes. build() shows a loading
 * state and then the answer or an error; refreshSilently() replaces the shown overview only with a
 * different, successful one. A push patches a copy of that overview and derives its percent, full
 * flag and labels again. The generation and push counters decide, after each request, whether its
 * answer is still wanted.
 */
#include "services/private_cloud/cloud_storage_overview_notifier.h"

#include "generated/l10n.h"
#include "services/private_cloud/cloud_storage_repository.h"

namespace vexo {

CloudStorageOverviewNotifier::CloudStorageOverviewNotifier(std::shared_ptr<CloudStorageRepository> repository,
                                                           const MessageFacility &texts,
                                                           std::function<std::optional<QString>()> userId,
                                                           QObject *parent)
    : CloudStorageHolder(std::move(repository), texts, parent)
    , m_userId(std::move(userId))
{
}

QCoro::Task<> CloudStorageOverviewNotifier::build()
{
    QPointer<CachedStateHolder> alive(this);
    const quint64 generation = ++m_buildGeneration;
    setState(State::loading());
    const std::shared_ptr<CloudStorageRepository> repository = m_repository;
    // The user id is asked for at each load, so a change of user takes effect with the next one. A
    // missing function or id is passed on as empty text.
    QCoro::Task<CloudStorageOverviewBuild> loading =
        repository->loadOverview(m_userId ? m_userId().value_or(QString()) : QString(), S::of(m_texts));
    const CloudStorageOverviewBuild result = co_await loading;
    // alive comes first, because the generation is a member of an object that may have been
    // destroyed during the wait.
    if (!alive || generation != m_buildGeneration)
        co_return;
    if (result.overview)
        setState(State::data(*result.overview));
    else
        setState(State::failed(result.error.isEmpty() ? kLoadFailed : result.error));
}

QCoro::Task<> CloudStorageOverviewNotifier::refreshSilently()
{
    QPointer<CachedStateHolder> alive(this);
    const quint64 generation = m_buildGeneration;
    const quint64 pushes = m_pushesApplied;
    const std::shared_ptr<CloudStorageRepository> repository = m_repository;
    QCoro::Task<CloudStorageOverviewBuild> loading =
        repository->loadOverview(m_userId ? m_userId().value_or(QString()) : QString(), S::of(m_texts));
    const CloudStorageOverviewBuild result = co_await loading;
    if (!alive || generation != m_buildGeneration || pushes != m_pushesApplied || !result.overview
        || (state().value && *state().value == *result.overview))
        co_return;
    setState(State::data(*result.overview));
}

void CloudStorageOverviewNotifier::applySilentCapacityFromParams(const QJsonObject &params)
{
    // A push carries only amounts, so it needs a shown overview to patch; while there is none it
    // is dropped.
    if (params.isEmpty() || !state().value)
        return;
    const std::optional<double> pushedUsed = parseCloudQuotaGbFromSilentWire(params.value(QStringLiteral("usedBytes")));
    const std::optional<double> pushedTotal = parseCloudQuotaGbFromSilentWire(params.value(QStringLiteral("totalBytes")));
    if (!pushedUsed && !pushedTotal)
        return;
    CloudStorageOverview next = *state().value;
    // An amount that was not pushed keeps its shown value, so the steps below work with a full
    // pair.
    const double used = pushedUsed.value_or(next.usedGb);
    const double total = pushedTotal.value_or(next.totalGb);
    double percent = next.usedPercent;
    // The same rules as in overviewPercent, starting from the percent on show: from 0, 5 used of
    // 20 gives 25, and 24 of 20 gives 120.
    if (percent <= 0 && used > 0 && total > 0)
        percent = used / total * 100;
    if (total <= 0 && used > 0 && percent < 100)
        percent = 100;
    if (total > 0 && used >= total && used / total * 100 > percent)
        percent = used / total * 100;
    if (percent < 0)
        percent = 0;
    next.usedGb = used;
    next.totalGb = total;
    next.usedPercent = percent;
    // The previous isFull plays no part, so a flag that came from the capacity's "full" alone is
    // cleared here.
    next.isFull = (used > 0 || total > 0)
        && (!next.allowUpload || percent >= 100 || (total > 0 && used >= total) || (used > 0 && total <= 0));
    if (!next.planLabel)
        next.planLabel = cloudStoragePlanLabel(next.planCode, S::of(m_texts));
    // Both labels contain an amount and must be rebuilt with it; the usage categories stay as they
    // were loaded.
    next.capacityLabel = formatCloudCapacityLabelLtr(next.planLabel, total);
    next.usedHeaderLabel = formatCloudUsedHeaderGb(used);
    ++m_pushesApplied;
    setState(State::data(std::move(next)));
}

} // namespace vexo
