/*
 * Lets one flush per meeting id run at a time: acquire() waits until the id is free, and
 * destroying the returned lease frees it and wakes the waiters.
 */
#include "services/upload/offline_audio_flush_guard.h"

#include "common/next_signal.h"


namespace vexo {

OfflineAudioFlushGuard::Lease::~Lease()
{
    if (!m_guard)
        return;
    m_guard->m_held.remove(m_meetingId);
    emit m_guard->released(m_meetingId);
}

std::shared_ptr<OfflineAudioFlushGuard> OfflineAudioFlushGuard::forProcess()
{
    static const std::shared_ptr<OfflineAudioFlushGuard> guard = std::make_shared<OfflineAudioFlushGuard>();
    return guard;
}

QCoro::Task<OfflineAudioFlushGuard::Lease> OfflineAudioFlushGuard::acquire(QString meetingId)
{
    // released() fires for any meeting and reaches every waiter, so the id is tested again after
    // each signal.
    while (m_held.contains(meetingId))
        co_await nextSignal(this, &OfflineAudioFlushGuard::released);
    m_held.insert(meetingId);
    co_return Lease(*this, meetingId);
}

} // namespace vexo
