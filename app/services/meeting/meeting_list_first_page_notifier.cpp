/*
 * Shows the first page of the recordings list by feeding the shared cached-data base class with a
 * key, JSON conversion and a remote fetch. fetchRemote() asks loadPage() for a page, turns it into
 * a snapshot, records its error text and then decides whether the base sees a success or a
 * failure. That choice and dataEquals() together keep a failed page from replacing a good one or
 * being cached. The providers at the end wire the notifier to the container's service, optional
 * loader, mock flag, user id and offline check.
 */
#include "services/meeting/meeting_list_first_page_notifier.h"

#include "app/app_context.h"
#include "mock/meeting_mock.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/window_core_services.h"
#include "services/meeting/meeting_service.h"

namespace vexo {

namespace {

// Hands the base class a bare pointer to the cache, so it has to run before the constructor moves
// sources.cache into m_cache. Base classes are initialised before members, which gives that order,
// and moving a unique_ptr leaves the cache at the same address.
CachedDataContext contextOf(MeetingListFirstPageNotifier::Sources &sources)
{
    return CachedDataContext{sources.cache.get(), sources.userId, sources.isOffline};
}

// A page the server gave (even an empty one), as opposed to a failure.
bool isGoodPage(const std::optional<MeetingFirstPageSnapshot> &shown)
{
    return shown && !shown->errorMessage;
}

} // namespace

MeetingListFirstPageNotifier::MeetingListFirstPageNotifier(Sources sources, QObject *parent)
    : CachedAsyncNotifier<MeetingFirstPageSnapshot>(contextOf(sources), parent)
    , m_service(std::move(sources.service))
    , m_loader(std::move(sources.loader))
    , m_mock(sources.mock)
    , m_cache(std::move(sources.cache))
{
}

MeetingListFirstPageNotifier::~MeetingListFirstPageNotifier() = default;

std::optional<MeetingFirstPageSnapshot> MeetingListFirstPageNotifier::decodePayload(const QCborMap &payload) const
{
    return MeetingFirstPageSnapshot::fromJson(payload);
}

QCborMap MeetingListFirstPageNotifier::encodePayload(const MeetingFirstPageSnapshot &value) const
{
    return value.toJson();
}

// The lambda captures nothing, not even this, so the worker thread has no way to reach the
// notifier. It has to give the same map as encodePayload(), because decodePayload() reads both.
CachedDataController<MeetingFirstPageSnapshot>::Encode MeetingListFirstPageNotifier::backgroundEncode() const
{
    // A snapshot is a value: it turns into JSON on a worker thread.
    return [](const MeetingFirstPageSnapshot &value) { return value.toJson(); };
}

bool MeetingListFirstPageNotifier::dataEquals(const std::optional<MeetingFirstPageSnapshot> &shown,
                                              const MeetingFirstPageSnapshot &fresh) const
{
    // A failed page is never cached: counting it as unchanged keeps it out of the cache.
    return fresh.errorMessage || MeetingFirstPageSnapshot::dataEquals(shown, fresh);
}

// Picks the source in a fixed order: loader, mock page, real service. No member is touched after
// the waits, so a notifier destroyed meanwhile does no harm here.
QCoro::Task<MeetingPage> MeetingListFirstPageNotifier::loadPage()
{
    if (m_loader && m_loader->load) {
        auto pending = m_loader->load();
        co_return co_await pending;
    }
    if (m_mock)
        co_return MeetingMock::emptyRecordsPage(1);
    // A missing service becomes a page with an error text, so fetchRemote() handles it like any
    // other failed page.
    if (!m_service)
        co_return MeetingPage{{}, 1, 20, 0, QStringLiteral("no meeting service")};
    auto pending = m_service->fetchMeetings(1, 1);
    co_return co_await pending;
}

void MeetingListFirstPageNotifier::setFetchError(std::optional<QString> error)
{
    // The same failure twice in a row, or one good fetch after another, emits nothing.
    if (error == m_fetchError)
        return;
    m_fetchError = std::move(error);
    emit changed();
}

QCoro::Task<CacheFetchResult<MeetingFirstPageSnapshot>> MeetingListFirstPageNotifier::fetchRemote()
{
    // The notifier can be destroyed while the page is on its way. The pointer lives in the
    // coroutine frame and is checked before any member is used again.
    QPointer<MeetingListFirstPageNotifier> alive(this);
    auto pageTask = loadPage();
    const MeetingPage page = co_await pageTask;
    if (!alive)
        co_return CacheFetchResult<MeetingFirstPageSnapshot>::failure({QStringLiteral("state holder gone")});
    MeetingFirstPageSnapshot snapshot = MeetingFirstPageSnapshot::fromPage(page);
    setFetchError(snapshot.errorMessage);
    // The shown value is read after the wait, so a cached page that turned up in the meantime
    // counts too. With a good page on screen the fetch reports a failure and that page stays.
    // Otherwise the snapshot goes out as a success, which is how its error text gets shown.
    if (snapshot.errorMessage && isGoodPage(state().value))
        co_return CacheFetchResult<MeetingFirstPageSnapshot>::failure({*snapshot.errorMessage});
    co_return CacheFetchResult<MeetingFirstPageSnapshot>::success(std::move(snapshot));
}

std::function<bool()> meetingOfflineCheck(ProviderContainer &container)
{
    AppContext *context = container.context();
    if (!context)
        return {};
    // The returned check may outlive the monitor; once the monitor is gone it answers false,
    // meaning not offline.
    QPointer<ConnectivityMonitor> monitor(&WindowCoreServices::ensure(*context).connectivity());
    return [monitor] { return monitor && monitor->status() == NetworkConnectivityStatus::offline; };
}

const Provider<MeetingService> meetingServiceProvider{
    QStringLiteral("meetingServiceProvider"), [](ProviderContainer &container) -> std::shared_ptr<MeetingService> {
        AppContext *context = container.context();
        const std::shared_ptr<AuthService> auth = context ? container.read(authServiceProvider) : nullptr;
        if (!context || !auth)
            return nullptr;
        return std::make_shared<MeetingService>(context->http(), meetingSessionUserOf(*auth), context->messages());
    }};

// Null makes loadPage() pass on to the mock page or the service.
const Provider<MeetingFirstPageLoader> meetingFirstPageLoaderProvider{
    QStringLiteral("meetingFirstPageLoaderProvider"),
    [](ProviderContainer &) -> std::shared_ptr<MeetingFirstPageLoader> { return nullptr; }};

const Provider<MeetingListFirstPageNotifier> meetingListFirstPageProvider{
    QStringLiteral("meetingListFirstPageProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<MeetingListFirstPageNotifier> {
        MeetingListFirstPageNotifier::Sources sources;
        sources.service = container.read(meetingServiceProvider);
        sources.loader = container.read(meetingFirstPageLoaderProvider);
        sources.mock = container.context() && container.context()->mockEnabled();
        sources.cache = std::make_unique<LocalDataCache>();
        sources.userId = signedInUserIdReader(container);
        sources.isOffline = meetingOfflineCheck(container);
        // Sources holds a unique_ptr and so cannot be copied, only moved.
        return std::make_shared<MeetingListFirstPageNotifier>(std::move(sources));
    },
    ProviderScope::session};

} // namespace vexo
