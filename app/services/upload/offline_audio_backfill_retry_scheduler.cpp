/*
 * Runs a failed flush again on a timer and counts the tries per trimmed meeting id.
 * onFlushFailed() raises the count and starts the timer, runRetry() awaits the action, and a false
 * result leads back to onFlushFailed() until the limit is reached. onFlushSuccess() clears both
 * the count and the waiting timer.
 */
#include "services/upload/offline_audio_backfill_retry_scheduler.h"

#include "common/clock.h"

#include <QDebug>
#include <QTimer>

namespace vexo {

OfflineAudioBackfillRetryScheduler::~OfflineAudioBackfillRetryScheduler() = default;

void OfflineAudioBackfillRetryScheduler::onFlushFailed(const QString &meetingId, FlushAction action)
{
    const QString id = meetingId.trimmed();
    if (id.isEmpty())
        return;
    const int count = m_counts.value(id);
    if (count >= kMaxRetries) {
        qInfo().noquote() << QStringLiteral("[MEETING][BACKFILL] retry exhausted meetingId=%1 sessionRetries=%2/%3")
                                 .arg(id)
                                 .arg(count)
                                 .arg(kMaxRetries);
        return;
    }
    // A flush may schedule its own retry and then return false, which brings runRetry() here as
    // well; the waiting timer keeps that one failure from counting twice.
    if (m_timers.contains(id))
        return;
    m_counts.insert(id, count + 1);
    qInfo().noquote() << QStringLiteral("[MEETING][BACKFILL] schedule retry %1/%2 in %3m meetingId=%4")
                             .arg(count + 1)
                             .arg(kMaxRetries)
                             .arg(kRetryIntervalMs / 60'000)
                             .arg(id);
    std::shared_ptr<ClockTimer> timer = m_clock.createTimer();
    m_timers.insert(id, timer);
    timer->start(kRetryIntervalMs, false, [this, id, action = std::move(action)] {
        // The entry goes before the flush runs, so the flush may schedule the next retry; the
        // timer itself is released once its callback has returned.
        QTimer::singleShot(0, [spent = m_timers.take(id)] {});
        (void)runRetry(id, action);
    });
}

QCoro::Task<void> OfflineAudioBackfillRetryScheduler::runRetry(QString meetingId, FlushAction action)
{
    // Taken before the wait, because afterwards `this` may be gone and m_alive could not be read.
    const std::weak_ptr<int> alive = m_alive;
    const bool ok = co_await action();
    if (!ok && !alive.expired())
        onFlushFailed(meetingId, action);
}

void OfflineAudioBackfillRetryScheduler::onFlushSuccess(const QString &meetingId)
{
    const QString id = meetingId.trimmed();
    m_timers.remove(id);
    m_counts.remove(id);
}

} // namespace vexo
