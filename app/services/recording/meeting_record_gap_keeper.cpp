/*
 * Turns audio frames that did not reach the server into stored ranges, filed by meeting. The offer
 * result of a captured frame comes in through afterOffer, which extends or closes the open gap,
 * while frames handed back by a connection arrive through returned and atRisk and wait in
 * m_refused until retry can write them. m_atRisk remembers the positions stored early, so that
 * returned does not store them twice and heldByServer can take them out again. While an upload
 * holds the list from takeHeldForUpload, m_handedOut stops retry, so releaseHeld or keepHeld has
 * to follow.
 */
#include "services/recording/meeting_record_gap_keeper.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

namespace vexo {

MeetingRecordGapKeeper::MeetingRecordGapKeeper(OfflineAudioBackfillStore &store)
    : m_store(store)
    , m_gap(store)
{
}

// An empty id or the current one changes nothing. A new id can unblock runs that arrived without a
// meeting, which retry skips until there is an id to file them under.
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
    // A gap is stored with one start and one end, so its frames have to touch. If the last frame
    // ended at 400 and this one starts at 600, the gap up to 400 is closed and a new one begins at
    // 600.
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
    // Frames stored while at risk are stored already.
    QSet<qint64> *stored = m_atRisk.contains(fileAs(run.meetingId)) ? &m_atRisk[fileAs(run.meetingId)] : nullptr;
    // Nothing of this meeting was stored early, so the run is queued whole. It has to be
    // contiguous, since retry works out its end from the number of frames.
    if (!stored) {
        m_refused.append(run);
        retry();
        return;
    }
    QList<MeetingAudioFrame> fresh;
    for (const MeetingAudioFrame &frame : run.frames) {
        // A position found in the set was stored or queued by atRisk, so it is taken off the set
        // and not kept again.
        if (!stored->remove(frame.positionMs))
            fresh.append(frame);
    }
    if (stored->isEmpty())
        m_atRisk.remove(fileAs(run.meetingId));
    keep(fresh, run.meetingId);
}

void MeetingRecordGapKeeper::atRisk(const MeetingReturnedAudio &run)
{
    if (run.frames.isEmpty())
        return;
    QSet<qint64> &positions = m_atRisk[fileAs(run.meetingId)];
    QList<MeetingAudioFrame> fresh;
    for (const MeetingAudioFrame &frame : run.frames) {
        if (!positions.contains(frame.positionMs)) {
            positions.insert(frame.positionMs);
            fresh.append(frame);
        }
    }
    keep(fresh, run.meetingId);
}

void MeetingRecordGapKeeper::heldByServer(const MeetingAudioSpan &span)
{
    const QString id = fileAs(span.meetingId);
    auto it = m_atRisk.find(id);
    if (it == m_atRisk.end())
        return;
    // Only what was stored for being at risk leaves the store; each contiguous run at once.
    std::optional<qint64> runStart;
    // The last step lands on endMs, where stored is false, so a run reaching the end of the span
    // is still dropped; this relies on the span being a whole number of frames. Counted in frames,
    // stored positions 0, 1 and 3 in a span of 0 to 4 give the drops 0 to 2 and 3 to 4.
    for (qint64 at = span.startMs; at <= span.endMs; at += kMeetingFrameMs) {
        const bool stored = at < span.endMs && it->remove(at);
        if (stored && !runStart)
            runStart = at;
        if (!stored && runStart) {
            dropStored(id, *runStart, at);
            runStart.reset();
        }
    }
    if (it->isEmpty())
        m_atRisk.erase(it);
}

void MeetingRecordGapKeeper::keep(const QList<MeetingAudioFrame> &frames, const QString &meetingId)
{
    QList<MeetingReturnedAudio> runs;
    for (const MeetingAudioFrame &frame : frames) {
        // Positions left out by the callers leave holes. Each hole starts a new run, because retry
        // stores a run as one unbroken range.
        if (runs.isEmpty() || runs.last().frames.last().positionMs + kMeetingFrameMs != frame.positionMs)
            runs.append(MeetingReturnedAudio{meetingId, {}});
        runs.last().frames.append(frame);
    }
    if (runs.isEmpty())
        return;
    m_refused.append(runs);
    retry();
}

// Rebuilds m_refused without the frames in the range. A run of ten frames losing its fifth and
// sixth comes back as two runs of four, and a run wholly inside the range disappears.
void MeetingRecordGapKeeper::dropWaiting(const QString &meetingId, qint64 fromMs, qint64 toMs)
{
    const auto outside = [&](const MeetingAudioFrame &f) { return f.positionMs < fromMs || f.positionMs >= toMs; };
    QList<MeetingReturnedAudio> refused;
    for (MeetingReturnedAudio &run : m_refused) {
        if (fileAs(run.meetingId) != meetingId) {
            refused.append(std::move(run));
            continue;
        }
        for (MeetingAudioFrame &frame : run.frames) {
            if (!outside(frame))
                continue;
            if (refused.isEmpty() || refused.last().meetingId != run.meetingId || refused.last().frames.isEmpty()
                || refused.last().frames.last().positionMs + kMeetingFrameMs != frame.positionMs)
                refused.append(MeetingReturnedAudio{run.meetingId, {}});
            refused.last().frames.append(std::move(frame));
        }
    }
    m_refused = std::move(refused);
}

void MeetingRecordGapKeeper::dropStored(const QString &meetingId, qint64 fromMs, qint64 toMs)
{
    if (!m_handedOut)
        dropWaiting(meetingId, fromMs, toMs); // a flush sending it takes it as it is

    const std::optional<OfflineAudioMeetingCache> cache = m_store.load(meetingId);
    if (!cache)
        return;
    const auto bytesFor = [](qint64 ms) { return ms / kMeetingFrameMs * kMeetingFrameBytes; };
    QStringList replaced;
    for (const OfflineAudioSegmentMeta &segment : cache->segments) {
        // A gap already on its way to the server is left as it is: a duplicate, never a hole.
        if (segment.fileOSSURL || segment.endTime <= fromMs || segment.startTime >= toMs)
            continue;
        QFile file(segment.localPcmPath);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray pcm = file.readAll();
        // The cuts below are computed from times, so a file whose size does not match its time
        // range is left alone.
        if (pcm.size() != bytesFor(segment.endTime - segment.startTime))
            continue;
        // The parts outside the range are written before the old segment goes. For a segment of
        // frames 0 to 10 and a drop of 4 to 6, the head 0 to 4 and the tail 6 to 10 are appended;
        // if either write fails, the old segment stays.
        bool kept = true;
        if (segment.startTime < fromMs)
            kept = m_store.appendSegment(meetingId, segment.startTime, fromMs, pcm.left(bytesFor(fromMs - segment.startTime))).ok();
        if (kept && toMs < segment.endTime)
            kept = m_store.appendSegment(meetingId, toMs, segment.endTime, pcm.mid(bytesFor(toMs - segment.startTime))).ok();
        if (kept)
            replaced.append(segment.localPcmPath);
    }
    if (!replaced.isEmpty())
        m_store.removeSegments(replaced, meetingId);
}

void MeetingRecordGapKeeper::closeGap()
{
    if (!m_gap.isOpen())
        return;
    // A gap opened by ensureGapAt may close without a single frame, and that is not counted as a
    // failure.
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
    m_atRisk.clear();
}

QList<OfflineAudioHeldSegment> MeetingRecordGapKeeper::takeHeldForUpload()
{
    if (m_meetingId.isEmpty())
        return {};
    QList<OfflineAudioHeldSegment> held = m_gap.heldSegments(m_meetingId);
    for (const MeetingReturnedAudio &run : std::as_const(m_refused)) {
        // Runs of another meeting stay behind, and runs without an id count as this meeting's.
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
    // Same filter as in takeHeldForUpload, so runs of other meetings go on waiting.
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
    // The index moves on only when a run stays, since a removal shifts the next run into its
    // place. A run with no known meeting stays too.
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
