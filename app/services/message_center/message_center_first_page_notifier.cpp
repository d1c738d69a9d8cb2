/*
 * Supplies the cached notifier base with what is specific to the message list: how page 1 is
 * fetched, encoded, decoded and compared. Changes made elsewhere enter through applyLocal, which
 * writes the cache and sets the state that listeners are told about. The two providers at the end
 * build the service first and the notifier on top of it.
 */
#include "services/message_center/message_center_first_page_notifier.h"

#include "app/app_context.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "utils/list_fingerprint.h"

namespace vexo {

namespace {

CachedDataContext contextFor(LocalDataCache *cache, std::function<QString()> userId, std::function<bool()> isOffline)
{
    CachedDataContext context;
    context.cache = cache;
    context.userId = std::move(userId);
    context.isOffline = std::move(isOffline);
    return context;
}

} // namespace

// The base is initialized before the members, so cache and userId must still be intact when
// contextFor runs: it gets a plain pointer and a copy, and only then are both moved into the
// members. m_cache keeps ownership of the cache the base points to.
MessageCenterFirstPageNotifier::MessageCenterFirstPageNotifier(std::shared_ptr<MessageCenterService> service,
                                                               std::unique_ptr<LocalDataCache> cache,
                                                               std::function<QString()> userId,
                                                               std::function<bool()> isOffline, QObject *parent)
    : CachedAsyncNotifier<MessageCenterListPage>(contextFor(cache.get(), userId, std::move(isOffline)), parent)
    , m_service(std::move(service))
    , m_cache(std::move(cache))
    , m_userId(std::move(userId))
{
}

MessageCenterFirstPageNotifier::~MessageCenterFirstPageNotifier() = default;

void MessageCenterFirstPageNotifier::applyLocal(MessageCenterListPage page)
{
    // Persisting comes first because the next line moves the page away.
    controller().persistCurrent(page);
    setState(AsyncState<MessageCenterListPage>::data(std::move(page)));
}

std::optional<MessageCenterListPage> MessageCenterFirstPageNotifier::decodePayload(const QCborMap &payload) const
{
    return MessageCenterListPage::fromJson(payload);
}

QCborMap MessageCenterFirstPageNotifier::encodePayload(const MessageCenterListPage &value) const
{
    return value.toJson();
}

bool MessageCenterFirstPageNotifier::dataEquals(const std::optional<MessageCenterListPage> &shown,
                                                const MessageCenterListPage &fresh) const
{
    // The total is compared separately since it can change while the first page does not, for
    // example from 45 to 46, and the feed's hasMore depends on it. With nothing shown yet, any
    // fresh page counts as different.
    return shown && shown->totalCount == fresh.totalCount &&
           messageCenterListFingerprintEquals(shown->items, fresh.items);
}

QCoro::Task<CacheFetchResult<MessageCenterListPage>> MessageCenterFirstPageNotifier::fetchRemote()
{
    // The id is asked for at each fetch rather than stored at construction; a missing reader is
    // treated like a signed-out user.
    const QString userId = m_userId ? m_userId() : QString();
    if (userId.isEmpty())
        co_return CacheFetchResult<MessageCenterListPage>::failure({QStringLiteral("not signed in"), false});
    QCoro::Task<MessageCenterListResult> listing = m_service->list(userId, 1);
    const MessageCenterListResult result = co_await listing;
    if (!result.ok())
        co_return CacheFetchResult<MessageCenterListPage>::failure({result.error->describe(), false});
    co_return CacheFetchResult<MessageCenterListPage>::success(*result.page);
}

QString messageCenterUserId(ProviderContainer &providers)
{
    return signedInUserId(providers).value_or(QString());
}

// The service keeps the HTTP client by reference, so the client must outlive every holder of the
// shared pointer.
const Provider<MessageCenterService> messageCenterServiceProvider{
    QStringLiteral("messageCenterServiceProvider"), [](ProviderContainer &container) -> std::shared_ptr<MessageCenterService> {
        if (!container.context())
            return nullptr;
        return std::make_shared<MessageCenterService>(container.context()->http());
    }};

// A null service gives a null notifier, which the feed checks for. The address of this object also
// serves as its key: the feed compares it with the one carried by the invalidated signal.
const Provider<MessageCenterFirstPageNotifier> messageCenterFirstPageProvider{
    QStringLiteral("messageCenterFirstPageProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<MessageCenterFirstPageNotifier> {
        const auto service = container.read(messageCenterServiceProvider);
        if (!service)
            return nullptr;
        return std::make_shared<MessageCenterFirstPageNotifier>(
            service, std::make_unique<LocalDataCache>(), signedInUserIdReader(container));
    },
    ProviderScope::session};

} // namespace vexo
