/*
 * Loads a page of cloud files and keeps it current as the filter changes and pushes arrive.
 * build(), reload() and refreshSilently() all go through fetch(), which reads the current filter
 * and sort; they differ in when they publish the answer. Each notes a counter before it suspends
 * and compares it afterwards, so an overtaken answer is dropped. Pushes edit a copy of the shown
 * page and publish that, with no request.
 */
#include "services/private_cloud/cloud_storage_files_notifier.h"

#include "generated/l10n.h"
#include "common/wire_tree.h"
#include "services/private_cloud/cloud_storage_repository.h"

#include <QJsonDocument>

#include <algorithm>

namespace vexo {

CloudStorageFilesNotifier::CloudStorageFilesNotifier(std::shared_ptr<CloudStorageRepository> repository, const MessageFacility &texts,
                                                     std::function<bool()> panelActive, QObject *parent)
    : CloudStorageHolder(std::move(repository), texts, parent)
    , m_panelActive(std::move(panelActive))
{
}

QCoro::Task<CloudStorageFilesNotifier::State> CloudStorageFilesNotifier::fetch()
{
    const std::shared_ptr<CloudStorageRepository> repository = m_repository;
    // The filter and sort are read before the suspension. Nothing after the co_await touches a
    // member, as the holder may be gone by then.
    QCoro::Task<std::optional<CloudFileListPage>> loading = repository->fetchFileGroups(m_filter, m_sort, S::of(m_texts));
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
    // The order of the test matters: m_buildGeneration may be read only once alive shows that this
    // object still exists.
    if (alive && generation == m_buildGeneration)
        setState(std::move(state));
}

QCoro::Task<> CloudStorageFilesNotifier::refreshSilently()
{
    QPointer<CachedStateHolder> alive(this);
    // The counters are only read here, not bumped, so a quiet refresh cancels no build or reload
    // in flight.
    const quint64 generation = m_buildGeneration;
    const int counter = m_reloadCounter;
    const quint64 pushes = m_pushesApplied;
    QCoro::Task<State> fetching = fetch();
    State state = co_await fetching;
    // A build or a reload started meanwhile speaks for the newer filter or sort; a push applied
    // meanwhile is newer than this answer.
    if (!alive || generation != m_buildGeneration || counter != m_reloadCounter || pushes != m_pushesApplied
        || !state.value
        || (this->state().value && *this->state().value == *state.value))
        co_return;
    // Reached only with a page that differs from the one shown: setState() emits changed() even
    // for an equal value.
    setState(std::move(state));
}

QCoro::Task<> CloudStorageFilesNotifier::reload(CloudTypeFilter filter, CloudFileSort sort)
{
    QPointer<CachedStateHolder> alive(this);
    // Stored before fetch(), which takes both from the members. They stay set even if the answer
    // is dropped, so a later build() uses them.
    m_filter = filter;
    m_sort = sort;
    const int counter = ++m_reloadCounter;
    // A build still running would otherwise overwrite the reload's answer.
    ++m_buildGeneration;
    // An empty function counts as an inactive panel. The lambda uses this, so after the co_await
    // it may run only behind the alive test.
    const auto panelActive = [this] { return m_panelActive && m_panelActive(); };
    if (panelActive())
        setState(State::loading());
    QCoro::Task<State> fetching = fetch();
    State state = co_await fetching;
    if (alive && counter == m_reloadCounter && panelActive())
        setState(std::move(state));
}

bool cloudFileGroupItemMatchesDeleteIds(const CloudFileGroupItem &item, const std::optional<QString> &groupId,
                                        const std::optional<QString> &resourceId)
{
    // Blank ids are ruled out first, so an empty pushed id cannot match a row whose own id is
    // empty.
    if (groupId && !groupId->isEmpty() && *groupId == item.groupId)
        return true;
    return resourceId && !resourceId->isEmpty() && item.resourceId && *resourceId == item.resourceId->trimmed();
}

bool CloudStorageFilesNotifier::applySilentFileDeleted(const std::optional<QString> &groupId,
                                                       const std::optional<QString> &resourceId)
{
    const bool noGroup = !groupId || groupId->isEmpty();
    const bool noResource = !resourceId || resourceId->isEmpty();
    if ((noGroup && noResource) || !state().value)
        return false;
    CloudFileListPage next = *state().value;
    const qsizetype before = next.items.size();
    next.items.removeIf([&](const CloudFileGroupItem &item) {
        return cloudFileGroupItemMatchesDeleteIds(item, groupId, resourceId);
    });
    const qsizetype removed = before - next.items.size();
    if (removed == 0)
        return false;
    // The total falls by the number of rows removed, not below 0: 40 with two rows gone becomes
    // 38.
    next.total = std::clamp<qint64>(next.total - removed, 0, state().value->total);
    // Counted before setState(), whose changed() may run listeners at once: a refresh started by
    // one of them must already see this push.
    ++m_pushesApplied;
    setState(State::data(std::move(next)));
    return true;
}

bool CloudStorageFilesNotifier::applySilentFileUpsert(const QJsonObject &params)
{
    if (!state().value)
        return false;
    // parseCloudFileGroup reads a WireTree, so the pushed object is written out as JSON text and
    // parsed into that form.
    const std::optional<json::WireTree> tree =
        json::WireTree::parse(QJsonDocument(params).toJson(QJsonDocument::Compact));
    const std::optional<CloudFileGroupItem> row = tree ? parseCloudFileGroup(tree->root(), S::of(m_texts)) : std::nullopt;
    if (!row || (m_filter != CloudTypeFilter::all && m_filter != row->kind))
        return false;
    CloudFileListPage next = *state().value;
    const qsizetype before = next.items.size();
    next.items.removeIf([&row](const CloudFileGroupItem &item) { return item.groupId == row->groupId; });
    // An unchanged size means that the group was not on the page, so the row is new and adds one
    // to the total; a replaced row leaves it as it was.
    if (next.items.size() == before)
        ++next.total;
    next.items.prepend(*row);
    ++m_pushesApplied;
    setState(State::data(std::move(next)));
    return true;
}

} // namespace vexo
