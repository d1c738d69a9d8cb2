#include "services/recording/meeting_record_gap_keeper.h"

#include <QDebug>

#include <algorithm>

namespace vexo {

MeetingRecordGapKeeper::MeetingRecordGapKeeper(OfflineAudioBackfillStore &store)
    : m_store(store)
    , m_gap(store)
{
}

void MeetingRecordGapKeeper::setMeetingId(const QString &meetingId)
{
    if (meetingId.isEmpty() || meetingId == m_meetingId)
        return;
    m_meetingId = meetingId;
    retry();
}

void MeetingRecordGapKeeper::ensureGapAt(qint64 positionMs)
{
    if (m_gap.isOpen())
        return;
    m_gap.begin(positionMs, m_meetingId);
    m_gapNextMs = positionMs;
}

void MeetingRecordGapKeeper::afterOffer(qint64 positionMs, const QByteArray &pcm, MeetingAudioOffer offer)
{
    if (offer != MeetingAudioOffer::unsent) {
        closeGap();
        return;
    }
    if (m_gap.isOpen() && m_gapNextMs != positionMs)
        closeGap();
    ensureGapAt(positionMs);
    m_gap.addPcm(pcm);
    m_gapNextMs = positionMs + kMeetingFrameMs;
}

void MeetingRecordGapKeeper::returned(const MeetingReturnedAudio &run)
{
    if (run.frames.isEmpty())
        return;
    m_refused.append(run);
    retry();
}

void MeetingRecordGapKeeper::closeGap()
{
    if (!m_gap.isOpen())
        return;
    const bool heldFrames = m_gap.byteCount() >= kMeetingFrameBytes;
    const OfflineAudioFinishResult result = m_gap.finish(m_gapNextMs, m_meetingId);
    if (heldFrames && !result.segment && !result.pendingWrite)
        ++m_storeFailures;
    if (result.pendingWrite)
        qWarning().noquote() << "[MEETING][BACKFILL] gap kept in memory, the disk refused it";
}

void MeetingRecordGapKeeper::discard()
{
    m_gap.discard();
    m_refused.clear();
}

QList<OfflineAudioHeldSegment> MeetingRecordGapKeeper::takeHeldForUpload()
{
    if (m_meetingId.isEmpty())
        return {};
    QList<OfflineAudioHeldSegment> held = m_gap.heldSegments(m_meetingId);
    for (const MeetingReturnedAudio &run : std::as_const(m_refused)) {
        if (!run.meetingId.isEmpty() && run.meetingId != m_meetingId)
            continue;
        OfflineAudioHeldSegment segment{run.startMs(), run.startMs() + qint64(run.frames.size()) * kMeetingFrameMs, {}, {}};
        segment.pcm.reserve(run.frames.size() * kMeetingFrameBytes);
        for (const MeetingAudioFrame &frame : run.frames)
            segment.pcm += frame.pcm;
        held.append(std::move(segment));
    }
    std::stable_sort(held.begin(), held.end(),
                     [](const OfflineAudioHeldSegment &a, const OfflineAudioHeldSegment &b) { return a.startTime < b.startTime; });
    m_handedOut = !held.isEmpty();
    return held;
}

void MeetingRecordGapKeeper::releaseHeld()
{
    if (!m_handedOut)
        return;
    m_handedOut = false;
    m_gap.releaseHeld(m_meetingId);
    m_refused.removeIf([this](const MeetingReturnedAudio &run) { return run.meetingId.isEmpty() || run.meetingId == m_meetingId; });
}

qint64 MeetingRecordGapKeeper::heldInMemoryBytes() const
{
    qint64 bytes = m_gap.pendingMemoryBytes();
    for (const MeetingReturnedAudio &run : m_refused)
        bytes += qint64(run.frames.size()) * kMeetingFrameBytes;
    return bytes;
}

int MeetingRecordGapKeeper::retry()
{
    if (m_handedOut)
        return unstored(); // a flush is sending it as it is
    for (qsizetype i = 0; i < m_refused.size();) {
        const MeetingReturnedAudio &run = m_refused[i];
        const QString id = run.meetingId.isEmpty() ? m_meetingId : run.meetingId;
        QByteArray bytes;
        bytes.reserve(run.frames.size() * kMeetingFrameBytes);
        for (const MeetingAudioFrame &frame : run.frames)
            bytes += frame.pcm;
        const qint64 end = run.startMs() + qint64(run.frames.size()) * kMeetingFrameMs;
        if (!id.isEmpty() && m_store.appendSegment(id, run.startMs(), end, bytes).ok())
            m_refused.removeAt(i);
        else
            ++i;
    }
    m_gap.retryPendingWrites(m_meetingId);
    return unstored();
}

} // namespace vexo
