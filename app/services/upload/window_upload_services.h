#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class AppContext;
class AuthService;
class Clock;
class MeetingRecordingUploadLock;
class OfflineAudioBackfillRetryScheduler;
class OfflineAudioBackfillService;
class OfflineAudioBackfillStore;
class OfflineAudioFlushGuard;
class OssObjectClient;
class OssStsCredentialsService;
class UploadService;

// The upload pieces one window owns: the STS credential cache (emptied at every change of the
// session), the object-store client, the window's UploadService for the chat composer and the
// recorder, the backfill retries and the recording upload lock. A child of its AppContext.
class WindowUploadServices : public QObject
{
    Q_OBJECT

public:
    // The window's services, created on first use.
    static WindowUploadServices &ensure(AppContext &context);
    ~WindowUploadServices() override;

    // An upload service of its own for a caller bound to this auth service.
    [[nodiscard]] std::unique_ptr<UploadService> createUploadService(AuthService &auth);
    // The window's shared upload service for the signed-in user of the window's auth service.
    [[nodiscard]] UploadService &uploads();
    // A backfill service over the window's upload service.
    [[nodiscard]] std::unique_ptr<OfflineAudioBackfillService> createBackfillService();
    // Uploads the gap audio of every stored meeting (the network came back, a user signed in).
    QCoro::Task<void> flushAllPending();

    [[nodiscard]] OssStsCredentialsService &credentials() { return *m_credentials; }
    [[nodiscard]] MeetingRecordingUploadLock &uploadLock() { return *m_lock; }
    // The window's store of offline meeting audio: the recording writes its gaps where the flush reads them.
    [[nodiscard]] OfflineAudioBackfillStore &backfillStore() { return *m_backfillStore; }

private:
    explicit WindowUploadServices(AppContext &context);
    void follow(AuthService &auth);
    void onSessionChanged();
    [[nodiscard]] std::optional<QString> windowUserId() const;

    AppContext &m_context;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<OssStsCredentialsService> m_credentials;
    std::unique_ptr<OssObjectClient> m_objectStore;
    std::unique_ptr<OfflineAudioBackfillStore> m_backfillStore;
    std::unique_ptr<OfflineAudioBackfillRetryScheduler> m_retries;
    std::unique_ptr<MeetingRecordingUploadLock> m_lock;
    std::shared_ptr<OfflineAudioFlushGuard> m_guard;
    std::unique_ptr<UploadService> m_uploads;
    // Watched by the flushes of this window's backfill services, which can outlive it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace vexo
