// The running recording's watchers: the elapsed-time text, the free disk space, the input level,
// the marks of moments and the passing notice under the transcript.

#include "services/recording/meeting_record_session.h"

#include "common/clock.h"
#include "services/recording/meeting_record_prompts.h"

#include <QDebug>
#include <QPointer>

namespace vexo {

// Hours may grow past two digits, while minutes and seconds wrap at 60; the part-second is
// dropped. For m_elapsedMs = 3725900, seconds is 3725 and the text is 01:02:05.
QString MeetingRecordSession::durationText() const
{
    const qint64 seconds = m_elapsedMs / 1000;
    const auto two = [](qint64 value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':') + two(seconds % 60);
}

void MeetingRecordSession::startDiskSpaceMonitor()
{
    if (!m_deps.freeDiskBytes)
        return;
    m_diskTimer = m_deps.clock->createTimer();
    m_diskTimer->start(diskProbeIntervalMs, true, [this] { (void)refreshDiskSpaceAlert(); });
    (void)refreshDiskSpaceAlert();
}

// Each probe turns the free bytes into an alert level. A full disk under a live recording pauses
// it and raises the localSavePaused block; otherwise only a change of level is announced.
QCoro::Task<> MeetingRecordSession::refreshDiskSpaceAlert()
{
    if (!m_mounted || !m_deps.freeDiskBytes)
        co_return;
    // The session can be destroyed while a co_await is suspended. The guard is tested before
    // m_mounted after each wait, since reading a member of a destroyed session would be invalid.
    QPointer<MeetingRecordSession> self(this);
    const std::optional<qint64> freeBytes = co_await m_deps.freeDiskBytes();
    if (!self || !m_mounted)
        co_return;
    const MeetingLocalStorageAlert alert = meetingLocalStorageAlert(freeBytes);
    if (alert == MeetingLocalStorageAlert::exhausted && isLive()) {
        // An earlier probe has already paused for this reason, so only the level is updated; the
        // block is not raised a second time.
        if (m_blockingKind == MeetingRecordBlockingKind::localSavePaused) {
            if (std::exchange(m_storageAlert, alert) != alert)
                emit changed();
            co_return;
        }
        qWarning().noquote().nospace() << "[DISK] free space exhausted freeBytes=" << freeBytes.value_or(-1) << ", pausing";
        co_await pauseRecording();
        if (!self || !m_mounted)
            co_return;
        m_storageAlert = alert;
        showBlocking(MeetingRecordBlockingKind::localSavePaused);
        co_return;
    }
    // Room again: what the disk refused is filed now instead of waiting in memory for a retry.
    if (alert != MeetingLocalStorageAlert::exhausted && m_gaps.unstored() > 0)
        m_gaps.retry();
    // std::exchange stores the new level and returns the old one, so changed() goes out on a
    // transition and not on every probe.
    if (std::exchange(m_storageAlert, alert) != alert)
        emit changed();
}

void MeetingRecordSession::setMicUnavailable(bool unavailable)
{
    // The mounted test comes first and short-circuits, so an unmounted session keeps its old flag.
    if (!m_mounted || std::exchange(m_micUnavailable, unavailable) == unavailable)
        return;
    emit changed();
}

void MeetingRecordSession::beginInputDetectGrace()
{
    m_inputDetectGraceUntil = m_deps.clock->nowMs() + inputDetectGraceMs;
}

void MeetingRecordSession::onMicrophoneSwitched()
{
    beginInputDetectGrace();
    resetSilentRecoveryWindow();
}

// Pausing comes before the block is shown, so the page never offers the choice over a capture that
// is still marked as recording.
QCoro::Task<> MeetingRecordSession::onMicrophoneLost()
{
    if (!m_mounted || !isLive())
        co_return;
    QPointer<MeetingRecordSession> self(this);
    qWarning().noquote() << "[MEETING] no microphone left, pausing";
    co_await pauseRecording();
    if (self && m_mounted)
        showBlocking(MeetingRecordBlockingKind::audioStartFailed);
}

void MeetingRecordSession::resetSilentRecoveryWindow()
{
    m_lowVolume.reset();
    // Read before the flags are cleared; afterwards there would be no telling whether a warning
    // had been on screen.
    const bool wasShown = m_lowInputVolume || m_micUnavailable;
    m_lowInputVolume = false;
    m_micUnavailable = false;
    if (wasShown)
        emit changed();
}

void MeetingRecordSession::trackInputVolume(int volume)
{
    // An unset deadline means no grace period. The deadline moment itself already counts as
    // outside it.
    const bool grace = m_inputDetectGraceUntil && m_deps.clock->nowMs() < *m_inputDetectGraceUntil;
    // Quiet samples heard during the grace period are not carried into the count that starts after
    // it.
    if (grace && !m_lowInputVolume)
        m_lowVolume.reset();
    // A single reading above zero proves the microphone delivers sound, which withdraws the
    // unavailable notice.
    if (m_micUnavailable && volume > 0 && m_mounted) {
        m_micUnavailable = false;
        emit changed();
    }
    bool low = false;
    // Raising and clearing the warning use different tests. The monitor must judge a run of
    // samples low to raise it, while one reading at or above recoverVolumeMin clears it and
    // empties the monitor.
    if (m_lowInputVolume) {
        low = volume < LowVolumeAudioMonitor::recoverVolumeMin;
        if (!low)
            m_lowVolume.reset();
    } else if (!grace && !m_micUnavailable) {
        low = m_lowVolume.addVolume(volume);
    }
    if (!m_mounted || low == m_lowInputVolume)
        return;
    if (low)
        qInfo().noquote() << QStringLiteral("[MEETING] input volume too low for ~5s (vol=%1)").arg(volume);
    m_lowInputVolume = low;
    emit changed();
}

// One request is open at a time. It ends through the server's ack, the timeout or a server error,
// and all three go through finishMarkRequest().
void MeetingRecordSession::markMoment()
{
    if (m_phase != MeetingRecordPhase::recording || m_markInFlight || m_saving || !m_mounted)
        return;
    const qint64 now = m_deps.clock->nowMs();
    // The gap is measured from the last mark sent, whether or not that one succeeded.
    if (m_lastMarkAtMs && now - *m_lastMarkAtMs < markMinIntervalMs)
        return;
    m_lastMarkAtMs = now;
    m_markInFlight = true;
    m_deps.ws->sendMark(m_elapsedMs);
    if (!m_markAckTimer)
        m_markAckTimer = m_deps.clock->createTimer();
    m_markAckTimer->start(markAckTimeoutMs, false, [this] {
        if (m_markInFlight)
            finishMarkRequest(false);
    });
    qInfo().noquote() << QStringLiteral("[MEETING] mark at %1ms").arg(m_elapsedMs);
    emit changed();
}

void MeetingRecordSession::onMarkAck(const BackMeetingMarkAckData &ack)
{
    // An ack that comes after the timeout or an error has closed the request is dropped, so the
    // user does not get a second result.
    if (!m_markInFlight)
        return;
    finishMarkRequest(ack.isSuccess(), ack.message.value_or(QString()));
}

void MeetingRecordSession::finishMarkRequest(bool success, const QString &message)
{
    if (m_markAckTimer)
        m_markAckTimer->stop();
    // Cleared before the mounted test, so no request stays open once the page is gone.
    m_markInFlight = false;
    if (!m_mounted)
        return;
    if (success) {
        if (!m_transcript.segments.isEmpty()) {
            // The mark lands on the segment that is last when the ack arrives; with an empty
            // transcript there is nothing to flag.
            m_transcript.segments.last().isMark = true;
            m_transcript.noteChanged(int(m_transcript.segments.size()) - 1);
        }
        m_refresh.markDirty(false, false);
    } else {
        // A server message of blanks alone counts as none and gives the general markFailed text.
        const QString shown = message.trimmed();
        m_deps.prompts->toast(shown.isEmpty() ? MeetingRecordMessage{MeetingRecordText::markFailed, {}}
                                              : MeetingRecordMessage{MeetingRecordText::none, shown},
                              true);
    }
    emit changed();
}

void MeetingRecordSession::showTransientFooter(TranscriptFooterNotice notice)
{
    if (!m_mounted)
        return;
    // One timer serves every notice, so a newer notice takes over both the text and the countdown
    // of the one before.
    if (!m_transientFooterTimer)
        m_transientFooterTimer = m_deps.clock->createTimer();
    m_transientFooter = std::move(notice);
    m_transientFooterTimer->start(transientFooterMs, false, [this] {
        if (!m_mounted)
            return;
        m_transientFooter.reset();
        emit changed();
        m_refresh.markDirty(false, false);
    });
    emit changed();
    m_refresh.markDirty(true, false);
    emit noticeShown();
}

} // namespace vexo
