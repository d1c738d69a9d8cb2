#include "services/private_cloud/cloud_storage_files_notifier.h"

#include "generated/l10n.h"
#include "services/private_cloud/cloud_storage_repository.h"

namespace vexo {

CloudStorageFilesNotifier::CloudStorageFilesNotifier(CloudStorageRepository &repository, const MessageFacility &texts,
                                                     std::function<bool()> panelActive, QObject *parent)
    : CloudStorageHolder(repository, texts, parent)
    , m_panelActive(std::move(panelActive))
{
}

QCoro::Task<CloudStorageFilesNotifier::State> CloudStorageFilesNotifier::fetch()
{
    QCoro::Task<std::optional<CloudFileListPage>> loading = m_repository.fetchFileGroups(m_filter, m_sort, S::of(m_texts));
    const std::optional<CloudFileListPage> page = co_await loading;
    co_return page ? State::data(*page) : State::failed(kLoadFailed);
}

QCoro::Task<> CloudStorageFilesNotifier::build()
{
    QPointer<CachedStateHolder> alive(this);
    const quint64 generation = ++m_buildGeneration;
    setState(State::loading());
    QCoro::Task<State> fetching = fetch();
    State state = co_await fetching;
    if (alive && generation == m_buildGeneration)
        setState(std::move(state));
}

QCoro::Task<> CloudStorageFilesNotifier::reload(CloudTypeFilter filter, CloudFileSort sort)
{
    QPointer<CachedStateHolder> alive(this);
    m_filter = filter;
    m_sort = sort;
    const int counter = ++m_reloadCounter;
    // A build still running would otherwise overwrite the reload's answer.
    ++m_buildGeneration;
    const auto panelActive = [this] { return m_panelActive && m_panelActive(); };
    if (panelActive())
        setState(State::loading());
    QCoro::Task<State> fetching = fetch();
    State state = co_await fetching;
    if (alive && counter == m_reloadCounter && panelActive())
        setState(std::move(state));
}

} // namespace vexo
