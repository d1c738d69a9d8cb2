#pragma once

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class Clock;
class ClockTimer;

// Retries a failed backfill flush 300 s later, at most 3 times per meeting for the window's
// life; only a successful flush resets a meeting's count. One per window; UI thread only.
class OfflineAudioBackfillRetryScheduler
{
public:
    static constexpr qint64 kRetryIntervalMs = 300'000;
    static constexpr int kMaxRetries = 3;
    using FlushAction = std::function<QCoro::Task<bool>()>;

    explicit OfflineAudioBackfillRetryScheduler(Clock &clock) : m_clock(clock) {}
    ~OfflineAudioBackfillRetryScheduler();

    void onFlushFailed(const QString &meetingId, FlushAction action);
    void onFlushSuccess(const QString &meetingId);

    [[nodiscard]] int scheduledRetries(const QString &meetingId) const { return m_counts.value(meetingId.trimmed()); }
    [[nodiscard]] bool hasPendingRetry(const QString &meetingId) const { return m_timers.contains(meetingId.trimmed()); }

private:
    QCoro::Task<void> runRetry(QString meetingId, FlushAction action);

    Clock &m_clock;
    QHash<QString, std::shared_ptr<ClockTimer>> m_timers;
    QHash<QString, int> m_counts;
    // Lets a retry that outlives the scheduler end quietly.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace vexo
