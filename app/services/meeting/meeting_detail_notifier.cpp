/*
 * Fetches one meeting's detail and decides what each answer may do to the detail already held.
 * fetchSnapshot() turns the loader's or the service's answer into a snapshot, with a failure the
 * server gave being a snapshot too, while an unanswered request is an error. fetchRemote() then
 * weighs that result against the shown state, records failures through setFetchFailure() and hands
 * the base class either a value or an error. The providers at the end build one notifier per
 * meeting id on demand.
 */
#include "services/meeting/meeting_detail_notifier.h"

#include "app/app_context.h"
#include "generated/l10n.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "services/meeting/meeting_service.h"

namespace vexo {

namespace {

// Takes the raw cache pointer while sources still owns the cache. The base class is initialised
// before the members, so this runs before the constructor moves the cache into m_cache; the move
// leaves the object at the same address.
CachedDataContext contextOf(MeetingDetailNotifier::Sources &sources)
{
    return CachedDataContext{sources.cache.get(), sources.userId, sources.isOffline};
}

// isMissing is set for notFound alone, the one kind that may replace a shown detail.
MeetingDetailSnapshot failure(MeetingDetailFailure kind, QString message)
{
    return MeetingDetailSnapshot{std::nullopt, std::move(message), kind == MeetingDetailFailure::notFound, kind};
}

} // namespace

MeetingDetailNotifier::MeetingDetailNotifier(Sources sources, QObject *parent)
    : CachedAsyncNotifier<MeetingDetailSnapshot>(contextOf(sources), parent)
    , m_meetingId(sources.meetingId.trimmed())
    , m_service(std::move(sources.service))
    , m_loader(std::move(sources.loader))
    , m_texts(sources.texts)
    , m_cache(std::move(sources.cache))
{
}

MeetingDetailNotifier::~MeetingDetailNotifier() = default;

std::optional<MeetingDetailSnapshot> MeetingDetailNotifier::decodePayload(const QCborMap &payload) const
{
    return MeetingDetailSnapshot::fromJson(payload);
}

QCborMap MeetingDetailNotifier::encodePayload(const MeetingDetailSnapshot &value) const
{
    return value.toJson();
}

// The function captures nothing, so the worker never reaches into the notifier, which belongs to
// the UI thread.
CachedDataController<MeetingDetailSnapshot>::Encode MeetingDetailNotifier::backgroundEncode() const
{
    // A snapshot is a value: it turns into JSON on a worker thread.
    return [](const MeetingDetailSnapshot &value) { return value.toJson(); };
}

bool MeetingDetailNotifier::dataEquals(const std::optional<MeetingDetailSnapshot> &shown,
                                       const MeetingDetailSnapshot &fresh) const
{
    // A failure snapshot is never cached: counting it as unchanged keeps it out of the cache. A
    // meeting the server no longer has is news where a detail is shown or kept: it replaces it.
    if (fresh.isMissing && shown && !shown->isFailure())
        return false;
    return fresh.isFailure() || MeetingDetailSnapshot::equals(shown, fresh);
}

// Emits only on a real change: a poll that meets the same refusal again leaves listeners
// undisturbed. Once the first comparison holds, a given failure implies a stored one to compare
// with.
void MeetingDetailNotifier::setFetchFailure(std::optional<MeetingDetailSnapshot> failure)
{
    if (failure.has_value() == m_fetchFailure.has_value() &&
        (!failure || MeetingDetailSnapshot::equals(m_fetchFailure, *failure)))
        return;
    m_fetchFailure = std::move(failure);
    emit changed();
}

// Sources are tried in order: an empty id fails without a request, a loader replaces the service,
// and the service needs the texts to word its failures.
QCoro::Task<CacheFetchResult<MeetingDetailSnapshot>> MeetingDetailNotifier::fetchSnapshot()
{
    using Result = CacheFetchResult<MeetingDetailSnapshot>;
    using Outcome = MeetingService::RawDetail::Outcome;
    if (m_meetingId.isEmpty())
        co_return Result::failure({QStringLiteral("empty meeting id")});
    if (m_loader && m_loader->load) {
        auto loading = m_loader->load(m_meetingId);
        co_return Result::success(co_await loading);
    }
    if (!m_service || !m_texts)
        co_return Result::failure({QStringLiteral("no meeting service")});
    const S s = S::of(*m_texts);
    auto rawTask = m_service->fetchMeetingDetailRaw(m_meetingId);
    const MeetingService::RawDetail raw = co_await rawTask;
    switch (raw.outcome) {
    case Outcome::detail: co_return Result::success(MeetingDetailSnapshot{raw.content, std::nullopt, false});
    case Outcome::noSession: co_return Result::success(failure(MeetingDetailFailure::signedOut, s.meetingSessionExpired()));
    case Outcome::serviceUnavailable:
        co_return Result::success(failure(MeetingDetailFailure::serverFailure, s.meetingDetailServiceError()));
    case Outcome::missing: co_return Result::success(failure(MeetingDetailFailure::notFound, s.meetingDetailLoadFailed()));
    case Outcome::refused:
        // The server's own message is preferred; the general text stands in when it sent none.
        co_return Result::success(
            failure(MeetingDetailFailure::refused, raw.serverMessage.value_or(s.meetingDetailLoadFailed())));
    case Outcome::requestFailed: break;
    }
    // A status the client raised is the server's failure; no answer at all is the network's.
    const bool answered = raw.error && raw.error->response;
    // The only result here with both an error and a value: the value tells fetchRemote() which
    // failure to show, and it is taken out again there.
    Result unreached = Result::failure({raw.error ? raw.error->describe() : QStringLiteral("request failed")});
    unreached.value = answered ? failure(MeetingDetailFailure::serverFailure, s.meetingDetailServiceError())
                               : failure(MeetingDetailFailure::offline, s.meetingDetailNetworkError());
    co_return unreached;
}

QCoro::Task<CacheFetchResult<MeetingDetailSnapshot>> MeetingDetailNotifier::fetchRemote()
{
    QPointer<MeetingDetailNotifier> alive(this);
    auto resultTask = fetchSnapshot();
    CacheFetchResult<MeetingDetailSnapshot> result = co_await resultTask;
    if (!alive)
        co_return result;
    // Read after the wait, since a cached detail may have arrived while the request ran.
    const bool detailShown = state().value && !state().value->isFailure();
    if (result.error) {
        // Unreached: a cached detail stays as it is; without one, the screen names the cause.
        if (result.value && !detailShown)
            setFetchFailure(*result.value);
        // Only the error goes on to the base class, so the failure snapshot cannot be taken for
        // fetched data.
        result.value.reset();
        co_return result;
    }
    if (!result.value)
        co_return result;
    if (!result.value->isFailure()) {
        // A good answer ends the earlier failure, so its text no longer stands beside the detail.
        setFetchFailure(std::nullopt);
        co_return result;
    }
    // Kept also when no detail is shown: the screen tells this failure from the others by it.
    setFetchFailure(*result.value);
    // A meeting deleted elsewhere (a notice still points at it) must not stay on screen or on disk.
    if (!detailShown || result.value->isMissing)
        co_return result;
    // A refusal while a detail is shown becomes an error, which carries no value to replace that
    // detail; its text stays available through fetchFailure().
    co_return CacheFetchResult<MeetingDetailSnapshot>::failure({result.value->errorMessage.value_or(QString())});
}

std::shared_ptr<MeetingDetailNotifier> MeetingDetailHolders::holder(const QString &meetingId)
{
    const QString key = meetingId.trimmed();
    // The reference points into the hash, so the factory must not call holder() on this object: an
    // insertion could move the entry. Ids differing only in outer spaces share one slot, and a
    // slot left null is tried again on the next call.
    std::shared_ptr<MeetingDetailNotifier> &slot = m_holders[key];
    if (!slot && m_factory)
        slot = m_factory(key);
    return slot;
}

const Provider<MeetingDetailSnapshotLoader> meetingDetailSnapshotLoaderProvider{
    QStringLiteral("meetingDetailSnapshotLoaderProvider"),
    [](ProviderContainer &) -> std::shared_ptr<MeetingDetailSnapshotLoader> { return nullptr; }};

const Provider<MeetingDetailHolders> meetingDetailProvider{
    QStringLiteral("meetingDetailProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<MeetingDetailHolders> {
        // The container is captured by reference and read when a notifier is first made, so it
        // must outlive these holders.
        return std::make_shared<MeetingDetailHolders>([&container](const QString &meetingId) {
            MeetingDetailNotifier::Sources sources;
            sources.meetingId = meetingId;
            sources.service = container.read(meetingServiceProvider);
            sources.loader = container.read(meetingDetailSnapshotLoaderProvider);
            // Without a context there are no texts, and fetchSnapshot() then fails unless a loader
            // is set.
            sources.texts = container.context() ? &container.context()->messages() : nullptr;
            sources.cache = std::make_unique<LocalDataCache>();
            sources.userId = signedInUserIdReader(container);
            sources.isOffline = meetingOfflineCheck(container);
            return std::make_shared<MeetingDetailNotifier>(std::move(sources));
        });
    },
    ProviderScope::session};

} // namespace vexo
