#pragma once

#include "services/meeting/offline_audio_backfill_store.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class HttpManager;
class OfflineAudioBackfillRetryScheduler;
class OfflineAudioFlushGuard;
class UploadService;

// Brings the gap audio a recording kept on disk to the server: uploads each segment to the
// object store, posts their unsigned object references with their time ranges, then deletes the
// local files. A failed flush schedules a retry. Cheap; one per caller. UI thread only.
class OfflineAudioBackfillService
{
public:
    static inline const QString kBackfillPath =
        QStringLiteral("/quarnasst-meeting/v2/meeting/realtime-recording/backfill-audio");

    struct Environment
    {
        HttpManager &http;
        UploadService &upload;
        OfflineAudioBackfillStore &store;
        OfflineAudioBackfillRetryScheduler &retries;
        std::shared_ptr<OfflineAudioFlushGuard> guard;
        // Whether a session exists now.
        std::function<bool()> hasSession;
        // Watches the owner of the pieces above (the window's upload services) where they can go while a
        // flush waits: the flush then stops at its next step, leaving the audio on disk for a later one.
        std::optional<std::weak_ptr<const void>> owner = std::nullopt;
    };

    explicit OfflineAudioBackfillService(Environment environment);

    // True when nothing is pending or everything was sent; false when the flush failed (a retry
    // may then be scheduled). Waits while another flush of the same meeting runs.
    // held: gap audio of this meeting the store could not file (a full disk), taken when the flush
    // runs and sent with the stored gaps in timeline order; a scheduled retry takes it again.
    QCoro::Task<bool> flushMeeting(QString meetingId, OfflineAudioHeldAudio held = {});
    // A flush that could not run now (no network): tried on the retry schedule, with the held audio.
    void retryLater(const QString &meetingId, OfflineAudioHeldAudio held = {});
    // Flushes every stored meeting one after another; only with a session.
    QCoro::Task<void> flushAllPending();

private:
    QCoro::Task<bool> flushLocked(QString meetingId, OfflineAudioHeldAudio held);
    QCoro::Task<bool> flushSegments(QString meetingId, QList<OfflineAudioHeldSegment> held, OfflineAudioHeldAudio source);
    QCoro::Task<bool> postBackfill(QString meetingId, QJsonArray audioList);
    void scheduleRetry(const QString &meetingId, OfflineAudioHeldAudio held);
    [[nodiscard]] bool ownerGone() const { return m_env.owner && m_env.owner->expired(); }

    Environment m_env;
};

} // namespace vexo
