/*
 * Builds the holders behind the settings panels and gives them their loads and updates. Those
 * closures keep only a QPointer to the container and look up the service or repository when they
 * run, so one that outlives the container answers with nothing, false or an empty record. The
 * panel holders go through started(), which runs build() before the container stores them. The
 * profile summary differs: it comes with a cache of its own and is shared through its owner. The
 * functions at the end reset or refresh holders, for one panel or for several together.
 */
#include "providers/settings_providers.h"

#include "app/app_context.h"
#include "providers/app_providers.h"
#include "providers/billing_providers.h"
#include "providers/cloud_storage_providers.h"
#include "providers/cache/window_cache_context.h"
#include "providers/provider_container.h"
#include "repository/local_data_cache.h"
#include "services/auth/auth_service.h"
#include "services/settings/model_settings_notifier.h"
#include "services/settings/settings_extras_repository.h"
#include "services/settings/settings_service.h"

#include <QPointer>

namespace vexo {

namespace {

using Guard = QPointer<ProviderContainer>;

// The parameters are copied into the coroutine's frame, so guard and fetch stay valid even if the
// holder that started the load goes away during the request. The result is nullopt when there is
// no container, no service or no answer; an empty JSON object still counts as an answer and is
// decoded.
template<class T>
QCoro::Task<std::optional<T>> decodedContent(Guard guard,
                                             QCoro::Task<std::optional<QJsonObject>> (SettingsService::*fetch)())
{
    const std::shared_ptr<SettingsService> service = guard ? guard->read(settingsServiceProvider) : nullptr;
    if (!service)
        co_return std::nullopt;
    // The local service pointer keeps the object alive through the await, even if a session change
    // makes the container drop its own reference.
    QCoro::Task<std::optional<QJsonObject>> fetching = ((*service).*fetch)();
    const std::optional<QJsonObject> content = co_await fetching;
    if (!content)
        co_return std::nullopt;
    co_return T::fromJson(*content);
}

template<class T>
typename SettingsHolder<T>::Load contentLoad(ProviderContainer &container,
                                             QCoro::Task<std::optional<QJsonObject>> (SettingsService::*fetch)())
{
    // Not a coroutine itself: it passes copies of its captures on, so nothing reaches back into
    // this closure once the call has returned.
    return [guard = Guard(&container), fetch] { return decodedContent<T>(guard, fetch); };
}

// A container without a context gets no holder, and read() then reports the provider as missing.
template<class H>
std::shared_ptr<H> started(ProviderContainer &container, std::shared_ptr<H> holder)
{
    if (!container.context())
        return nullptr;
    // Runs inside the factory, while the container's slot is still empty, so nothing that build()
    // calls at once may read the same provider: that read would enter the factory again.
    holder->build();
    return holder;
}

std::shared_ptr<SettingsExtrasRepository> extrasOf(const Guard &guard)
{
    return guard ? guard->read(settingsExtrasRepositoryProvider) : nullptr;
}

// The member pointer picks the request, so one body serves several panels. False covers a missing
// container or service as well as a false from the service, and callers cannot tell these apart.
QCoro::Task<bool> sendWith(Guard guard, QCoro::Task<bool> (SettingsService::*update)(QJsonObject), QJsonObject body)
{
    const std::shared_ptr<SettingsService> service = guard ? guard->read(settingsServiceProvider) : nullptr;
    if (!service)
        co_return false;
    QCoro::Task<bool> sending = ((*service).*update)(std::move(body));
    co_return co_await sending;
}

// Turns a field name into a patch with that one member set: "gender" with the value "x" fills
// patch.gender and leaves the rest untouched. Names are matched exactly, case included, so a
// caller's spelling has to agree with the strings here.
QCoro::Task<bool> updateProfileField(Guard guard, QString field, QString value)
{
    const std::shared_ptr<SettingsService> service = guard ? guard->read(settingsServiceProvider) : nullptr;
    if (!service)
        co_return false;
    ProfilePatch patch;
    if (field == QLatin1String("nickname"))
        patch.nickname = value;
    else if (field == QLatin1String("gender"))
        patch.gender = value;
    else if (field == QLatin1String("birthday"))
        patch.birthday = value;
    else if (field == QLatin1String("avatar"))
        patch.avatar = value;
    QCoro::Task<bool> updating = service->updateProfile(std::move(patch));
    co_return co_await updating;
}

// Gives an absent source a task of the same type, so loadAccount can await both in the same way.
QCoro::Task<std::optional<QJsonObject>> noContent()
{
    co_return std::nullopt;
}

// The account and the billing status are asked for together: the holder fails only when neither
// answers; a billing status alone gives a record with no e-mail or mobile.
QCoro::Task<std::optional<AccountSettings>> loadAccount(Guard guard)
{
    const std::shared_ptr<SettingsService> service = guard ? guard->read(settingsServiceProvider) : nullptr;
    const std::shared_ptr<SettingsExtrasRepository> extras = extrasOf(guard);
    // Both tasks are created before the first await, and a QCoro task starts running on creation,
    // so the requests overlap: answers after 300 ms and 500 ms are both in at about 500 ms, not
    // 800.
    QCoro::Task<std::optional<QJsonObject>> account = service ? service->fetchAccountSubscription() : noContent();
    QCoro::Task<std::optional<QJsonObject>> billing = extras ? extras->fetchDesktopSubscriptionStatus() : noContent();
    const std::optional<QJsonObject> accountContent = co_await account;
    const std::optional<QJsonObject> billingSummary = co_await billing;
    // The billing content counts only as a sign that the server answered; none of its fields go
    // into the record.
    if (!accountContent && !billingSummary)
        co_return std::nullopt;
    co_return accountContent ? AccountSettings::fromJson(*accountContent) : AccountSettings{};
}

QCoro::Task<std::optional<VoiceSettings>> loadVoice(Guard guard)
{
    // Without a signed-in user or a repository the load itself fails with nullopt, unlike a failed
    // request, which still gives a record.
    const std::optional<QString> userId = guard ? signedInUserId(*guard) : std::nullopt;
    if (!userId)
        co_return std::nullopt;
    const auto extras = extrasOf(guard);
    if (!extras)
        co_return std::nullopt;
    QCoro::Task<std::optional<QJsonObject>> fetching = extras->fetchVoiceProfile(*userId);
    // A failed request reads as a profile with nothing registered.
    co_return VoiceSettings::fromJson((co_await fetching).value_or(QJsonObject{}));
}

QCoro::Task<bool> renameVoiceprint(Guard guard, QString name)
{
    const std::optional<QString> userId = guard ? signedInUserId(*guard) : std::nullopt;
    const auto extras = extrasOf(guard);
    // An empty id is refused like a missing one, so no request goes out for a blank user.
    if (!userId || userId->isEmpty() || !extras)
        co_return false;
    QCoro::Task<bool> renaming = extras->updateVoiceprintNickname(*userId, std::move(name));
    co_return co_await renaming;
}

// Never answers nullopt: a missing repository, list or address becomes an empty part, so one
// failed request does not hide what the other brought.
QCoro::Task<std::optional<FeedbackSettings>> loadFeedback(Guard guard)
{
    const auto extras = extrasOf(guard);
    if (!extras)
        co_return FeedbackSettings{};
    QCoro::Task<std::optional<QList<QJsonObject>>> listing = extras->fetchFeedbacks();
    QCoro::Task<std::optional<QString>> addressing = extras->fetchSupportEmail();
    const std::optional<QList<QJsonObject>> list = co_await listing;
    const std::optional<QString> address = co_await addressing;
    co_return FeedbackSettings{list.value_or(QList<QJsonObject>{}), address.value_or(QString()).trimmed()};
}

QCoro::Task<std::optional<NotionConnectionSettings>> loadNotion(Guard guard)
{
    const auto extras = extrasOf(guard);
    if (!extras)
        co_return NotionConnectionSettings{};
    // The listing is a plain list with no failure value, so a failed request cannot be told here
    // from a user with no connections.
    QCoro::Task<QList<QJsonObject>> listing = extras->fetchThirdPartyConnections();
    co_return NotionConnectionSettings::fromConnections(co_await listing);
}

// The summary together with the cache it reads, released with the last reference.
struct SummaryWithCache
{
    explicit SummaryWithCache(const QString &root) : cache(root) {}
    // Declared before the notifier and so destroyed after it, since members go in reverse order
    // and the notifier's context is made with this cache's address.
    LocalDataCache cache;
    std::unique_ptr<UserProfileSummaryNotifier> notifier;
};

} // namespace

const Provider<UserProfileSummaryNotifier> userProfileSummaryProvider{
    QStringLiteral("userProfileSummaryProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<UserProfileSummaryNotifier> {
        if (!container.context())
            return nullptr;
        // Allocated first, because the data context below takes the address of owner->cache, which
        // must stay put from then on. The cache root is read once here; a new root needs a new
        // holder.
        auto owner = std::make_shared<SummaryWithCache>(container.read(settingsCacheRootProvider)->state());
        Guard guard(&container);
        UserProfileSummaryNotifier::Sources sources;
        // The sources look the service up on each call. Without one they still return a task,
        // already finished with nullopt, so the caller can await it like any other.
        sources.profile = [guard]() -> QCoro::Task<std::optional<QJsonObject>> {
            const auto service = guard ? guard->read(settingsServiceProvider) : nullptr;
            return service ? service->fetchProfile() : []() -> QCoro::Task<std::optional<QJsonObject>> {
                co_return std::nullopt;
            }();
        };
        sources.meHome = [guard]() -> QCoro::Task<std::optional<QJsonObject>> {
            const auto service = guard ? guard->read(settingsServiceProvider) : nullptr;
            return service ? service->fetchMeHome() : []() -> QCoro::Task<std::optional<QJsonObject>> {
                co_return std::nullopt;
            }();
        };
        sources.signedIn = [guard] { return guard && signedInUserId(*guard).has_value(); };
        sources.sessionNickname = [guard]() -> std::optional<QString> {
            QString missing;
            const auto auth = guard ? guard->read(authServiceProvider, &missing) : nullptr;
            return auth && auth->session() ? auth->session()->userNickname : std::nullopt;
        };
        owner->notifier =
            std::make_unique<UserProfileSummaryNotifier>(windowCachedDataContext(container, &owner->cache), sources);
        owner->notifier->load();
        // An aliasing pointer: callers see the notifier, while the reference count belongs to
        // owner, so cache and notifier both live until the last reader lets go.
        return std::shared_ptr<UserProfileSummaryNotifier>(owner, owner->notifier.get());
    },
    ProviderScope::session};

const Provider<AccountSettingsNotifier> accountSettingsProvider{
    QStringLiteral("accountSettingsProvider"),
    [](ProviderContainer &container) {
        return started(container, std::make_shared<AccountSettingsNotifier>(
                                       [guard = Guard(&container)] { return loadAccount(guard); },
                                       QStringLiteral("账号信息加载失败")));
    },
    ProviderScope::session};

const Provider<ProfileSettingsNotifier> profileSettingsProvider{
    QStringLiteral("profileSettingsProvider"),
    [](ProviderContainer &container) {
        const Guard guard(&container);
        return started(container,
                       std::make_shared<ProfileSettingsNotifier>(
                           contentLoad<ProfileSettings>(container, &SettingsService::fetchProfile),
                           [guard](QString field, QString value) {
                               return updateProfileField(guard, std::move(field), std::move(value));
                           },
                           [guard]() -> UserProfileSummaryNotifier * {
                               // The exists check keeps a profile edit from building the summary
                               // only to update it. The plain pointer carries no ownership, so
                               // fetch it anew for each use: the container may drop the summary in
                               // between.
                               return guard && guard->exists(userProfileSummaryProvider)
                                          ? guard->read(userProfileSummaryProvider).get()
                                          : nullptr;
                           }));
    },
    ProviderScope::session};

const Provider<MemorySettingsNotifier> memorySettingsProvider{
    QStringLiteral("memorySettingsProvider"),
    [](ProviderContainer &container) {
        const Guard guard(&container);
        return started(container, std::make_shared<MemorySettingsNotifier>(
                                       contentLoad<MemorySettings>(container, &SettingsService::fetchMemorySettings),
                                       [guard](QJsonObject body) {
                                           return sendWith(guard, &SettingsService::updateMemorySettings,
                                                           std::move(body));
                                       },
                                       QStringLiteral("记忆设置加载失败")));
    },
    ProviderScope::session};

const Provider<NotificationSettingsNotifier> notificationSettingsProvider{
    QStringLiteral("notificationSettingsProvider"),
    [](ProviderContainer &container) {
        const Guard guard(&container);
        return started(container,
                       std::make_shared<NotificationSettingsNotifier>(
                           contentLoad<NotificationSettings>(container, &SettingsService::fetchNotificationSettings),
                           [guard](QJsonObject body) {
                               return sendWith(guard, &SettingsService::updateNotificationSettings, std::move(body));
                           },
                           QStringLiteral("消息通知加载失败")));
    },
    ProviderScope::session};

const Provider<VoiceSettingsNotifier> voiceSettingsProvider{
    QStringLiteral("voiceSettingsProvider"),
    [](ProviderContainer &container) {
        const Guard guard(&container);
        return started(container, std::make_shared<VoiceSettingsNotifier>(
                                       [guard] { return loadVoice(guard); },
                                       [guard](QString name) { return renameVoiceprint(guard, std::move(name)); }));
    },
    ProviderScope::session};

const Provider<FeedbackSettingsNotifier> feedbackSettingsProvider{
    QStringLiteral("feedbackSettingsProvider"),
    [](ProviderContainer &container) {
        return started(container, std::make_shared<FeedbackSettingsNotifier>(
                                       [guard = Guard(&container)] { return loadFeedback(guard); }, QString()));
    },
    ProviderScope::session};

const Provider<NotionConnectionNotifier> notionConnectionProvider{
    QStringLiteral("notionConnectionProvider"),
    [](ProviderContainer &container) {
        return started(container, std::make_shared<NotionConnectionNotifier>(
                                       [guard = Guard(&container)] { return loadNotion(guard); }, QString()));
    },
    ProviderScope::session};

// Load only: no update closure is given, unlike for memory and notifications, and neither
// invalidation function below resets this holder. The same goes for the personalization holder.
const Provider<AutomationSettingsNotifier> automationSettingsProvider{
    QStringLiteral("automationSettingsProvider"),
    [](ProviderContainer &container) {
        return started(container, std::make_shared<AutomationSettingsNotifier>(
                                       contentLoad<AutomationSettings>(container, &SettingsService::fetchAutoSave),
                                       QStringLiteral("自动保存设置加载失败")));
    },
    ProviderScope::session};

const Provider<PersonalizationSettingsNotifier> personalizationSettingsProvider{
    QStringLiteral("personalizationSettingsProvider"),
    [](ProviderContainer &container) {
        return started(container,
                       std::make_shared<PersonalizationSettingsNotifier>(
                           contentLoad<PersonalizationSettings>(container, &SettingsService::fetchCustomize),
                           QStringLiteral("个性化设置加载失败")));
    },
    ProviderScope::session};

namespace {

// The cloud space asked again while what it held stays on show (a loading page on every visit
// would hide rows that rarely change); the fresh answer, labelled in the language shown now,
// replaces them when it differs.
void refreshCloudStorageSilently(ProviderContainer &providers)
{
    // A holder that was never built has nothing on show, so no request is sent for it.
    if (providers.exists(cloudStorageOverviewProvider)) {
        // Letting a QCoro task go does not cancel it; the refresh runs on to its end with nobody
        // waiting for the result.
        QCoro::Task<> overview = providers.read(cloudStorageOverviewProvider)->refreshSilently();
        Q_UNUSED(overview);
    }
    if (providers.exists(cloudStorageFilesProvider)) {
        QCoro::Task<> files = providers.read(cloudStorageFilesProvider)->refreshSilently();
        Q_UNUSED(files);
    }
}

} // namespace

void invalidateSettingsPanel(ProviderContainer &providers, AccountMenuKey key)
{
    // There is no default label, so a compiler that checks enum switches can point out a new
    // AccountMenuKey left without a case. The keys at the bottom are listed for that reason, with
    // nothing to reset.
    switch (key) {
    case AccountMenuKey::accountSecurity:
        invalidateSettingsHolder(providers, profileSettingsProvider);
        // There is no exists check here: a missing summary is built, which starts its load(), and
        // is then asked to refresh. An existing one stays the same object, so its listeners keep
        // following it.
        if (auto summary = providers.read(userProfileSummaryProvider))
            summary->refreshIfChanged();
        break;
    case AccountMenuKey::memory:
        invalidateSettingsHolder(providers, memorySettingsProvider);
        break;
    case AccountMenuKey::soundManagement:
        invalidateSettingsHolder(providers, voiceSettingsProvider);
        // build() runs again on the existing holder, so listeners keep their connections; dropping
        // it would leave them on an object the container no longer hands out.
        if (providers.exists(modelSettingsProvider))
            providers.read(modelSettingsProvider)->build();
        break;
    case AccountMenuKey::modelSettings:
        if (providers.exists(modelSettingsProvider))
            providers.read(modelSettingsProvider)->build();
        break;
    case AccountMenuKey::subscriptionUsage:
        invalidateSettingsHolder(providers, accountSettingsProvider);
        // The panel opens on what the server says now, not on a plan read before a purchase.
        invalidateBillingCaches(providers);
        break;
    case AccountMenuKey::notifications:
        invalidateSettingsHolder(providers, notificationSettingsProvider);
        break;
    case AccountMenuKey::feedback:
        invalidateSettingsHolder(providers, feedbackSettingsProvider);
        break;
    case AccountMenuKey::cloudStorage:
        refreshCloudStorageSilently(providers);
        break;
    case AccountMenuKey::appearance:
    case AccountMenuKey::language:
    case AccountMenuKey::systemPermissions:
    case AccountMenuKey::privacy:
    case AccountMenuKey::about:
        break;
    }
}

// Handles in one go what the panel function does key by key, apart from the billing caches, which
// only the subscriptionUsage case there drops. The summary is built if missing, while model
// settings and the cloud space are touched only when they exist.
void invalidateRemoteSettingsCaches(ProviderContainer &providers)
{
    if (auto summary = providers.read(userProfileSummaryProvider))
        summary->refreshIfChanged();
    invalidateSettingsHolder(providers, notificationSettingsProvider);
    if (providers.exists(modelSettingsProvider))
        providers.read(modelSettingsProvider)->build();
    invalidateSettingsHolder(providers, memorySettingsProvider);
    invalidateSettingsHolder(providers, profileSettingsProvider);
    invalidateSettingsHolder(providers, accountSettingsProvider);
    invalidateSettingsHolder(providers, voiceSettingsProvider);
    invalidateSettingsHolder(providers, feedbackSettingsProvider);
    refreshCloudStorageSilently(providers);
}


} // namespace vexo
