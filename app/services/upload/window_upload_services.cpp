/*
 * Holds the upload pieces that one window shares and builds the services that use them. The
 * credentials, store client, clock and backfill store live as long as this object, which is itself
 * a child of the application context. Services get references to these pieces plus a callback that
 * looks up the user when asked, so a sign-in or sign-out takes effect without rebuilding them. A
 * session change also clears the cached credentials.
 */
#include "services/upload/window_upload_services.h"

#include "app/app_context.h"
#include "common/app_folders.h"
#include "common/clock.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/meeting/offline_audio_backfill_store.h"
#include "services/upload/meeting_recording_upload_lock.h"
#include "services/upload/offline_audio_backfill_retry_scheduler.h"
#include "services/upload/offline_audio_backfill_service.h"
#include "services/upload/offline_audio_flush_guard.h"
#include "services/upload/oss_object_client.h"
#include "services/upload/oss_sts_credentials.h"
#include "services/upload/upload_service.h"

#include <QPointer>

namespace vexo {

WindowUploadServices &WindowUploadServices::ensure(AppContext &context)
{
    // Searching direct children by type is what keeps it to one instance per context: a second
    // call finds the object the first one made.
    if (auto *existing = context.findChild<WindowUploadServices *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // Owned by the context through its children.
    return *new WindowUploadServices(context);
}

// The credentials service and the retry scheduler are given *m_clock while being built, so the
// class must declare m_clock before both; C++ initialises in declaration order, not in the order
// of this list.
WindowUploadServices::WindowUploadServices(AppContext &context)
    : QObject(&context)
    , m_context(context)
    , m_clock(std::make_unique<SystemClock>())
    , m_credentials(std::make_unique<OssStsCredentialsService>(context.http(), *m_clock))
    , m_objectStore(std::make_unique<OssObjectClient>(OssObjectClient::endpointOverrideFromEnvironment()))
    , m_backfillStore(std::make_unique<OfflineAudioBackfillStore>(AppFolders::support()))
    , m_retries(std::make_unique<OfflineAudioBackfillRetryScheduler>(*m_clock))
    , m_lock(std::make_unique<MeetingRecordingUploadLock>())
    , m_guard(OfflineAudioFlushGuard::forProcess())
{
    // Asked for on demand and not stored, so the owner follows the current user and environment.
    m_backfillStore->setOwnerSource([this]() -> std::optional<OfflineAudioOwner> {
        const std::optional<QString> user = windowUserId();
        if (!user)
            return std::nullopt;
        return OfflineAudioOwner{*user, m_context.constants().currentEnvName(), m_context.constants().getBaseUrl()};
    });
}

WindowUploadServices::~WindowUploadServices() = default;

void WindowUploadServices::follow(AuthService &auth)
{
    // follow runs again with each service request; without the unique connection every repeat
    // would add another call of the slot per session change.
    connect(&auth, &AuthService::sessionChanged, this, &WindowUploadServices::onSessionChanged, Qt::UniqueConnection);
}

void WindowUploadServices::onSessionChanged()
{
    // Signed out or another user: the cached credentials were issued to the previous session.
    m_credentials->clear();
}

std::optional<QString> WindowUploadServices::windowUserId() const
{
    QString missing; // a window without sign-in has no auth service
    const auto auth = m_context.providers().read(authServiceProvider, &missing);
    if (!auth || !auth->session() || !auth->session()->isValid())
        return std::nullopt;
    return auth->session()->userId;
}

std::unique_ptr<UploadService> WindowUploadServices::createUploadService(AuthService &auth)
{
    follow(auth);
    // The pointer turns null when the auth service is destroyed, and an upload then sees no
    // session instead of a dangling reference.
    QPointer<AuthService> guarded(&auth);
    return std::make_unique<UploadService>(
        UploadEnvironment{m_context.http(), m_context.prefs(), *m_credentials, *m_objectStore, *m_clock},
        [guarded]() -> std::optional<QString> {
            if (!guarded || !guarded->session() || !guarded->session()->isValid())
                return std::nullopt;
            return guarded->session()->userId;
        });
}

UploadService &WindowUploadServices::uploads()
{
    QString missing;
    // Done on every call and not just on creation, because the auth service may be missing the
    // first time.
    if (const auto auth = m_context.providers().read(authServiceProvider, &missing))
        follow(*auth);
    if (!m_uploads) {
        m_uploads = std::make_unique<UploadService>(
            UploadEnvironment{m_context.http(), m_context.prefs(), *m_credentials, *m_objectStore, *m_clock},
            [this] { return windowUserId(); });
    }
    return *m_uploads;
}

std::unique_ptr<OfflineAudioBackfillService> WindowUploadServices::createBackfillService()
{
    UploadService &upload = uploads();
    // The weak pointer does not prolong the life of m_alive; it expires with the last shared
    // owner.
    return std::make_unique<OfflineAudioBackfillService>(OfflineAudioBackfillService::Environment{
        m_context.http(), upload, *m_backfillStore, *m_retries, m_guard,
        [this] { return windowUserId().has_value(); }, std::weak_ptr<const void>(m_alive)});
}

} // namespace vexo

namespace vexo {

QCoro::Task<void> WindowUploadServices::flushAllPending()
{
    // Held in the coroutine's frame, so the service lives until the awaited flush has ended.
    const std::unique_ptr<OfflineAudioBackfillService> service = createBackfillService();
    co_await service->flushAllPending();
}

} // namespace vexo
