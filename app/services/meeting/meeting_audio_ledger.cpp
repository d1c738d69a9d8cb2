/*
 * Keeps one queue of audio frames, sent ones in front and held ones behind, until they are settled
 * or taken back. A sent frame leaves when the server is known to have it, when newer frames push
 * it out, or when the owner takes it. Frames are reported as spans or runs that break at a gap or
 * a change of meeting. Marking a frame at risk leaves it in the queue, so a later settlement can
 * tell the owner which copied audio the server had after all.
 */
#include "services/meeting/meeting_audio_ledger.h"

#include <algorithm>

namespace vexo {

void MeetingAudioLedger::recordSent(qint64 positionMs, const QByteArray &pcm, const QString &meetingId)
{
    // Sent frames go before the held ones; none are held while audio flows live.
    const auto firstHeld = std::find_if(m_frames.begin(), m_frames.end(), [](const Frame &f) { return !f.sent; });
    m_frames.insert(firstHeld, Frame{positionMs, pcm, meetingId, true});
    // The front is the oldest sent frame, so no held frame is dropped here; a 376th sent frame
    // pushes out the first.
    if (unsettledCount() > maxUnsettledFrames)
        m_frames.pop_front();
}

bool MeetingAudioLedger::hold(qint64 positionMs, const QByteArray &pcm, std::optional<qint64> expectedStartMs)
{
    if (heldCount() >= maxHeldFrames)
        return false;
    const bool anyHeld = !m_frames.empty() && !m_frames.back().sent;
    // After a held frame at 640 only 960 fits, so the held run has no gap and sendHeld can walk it
    // in step with the stream.
    const bool fits = anyHeld ? positionMs == m_frames.back().positionMs + kMeetingFrameMs
                              : (!expectedStartMs || positionMs == *expectedStartMs);
    if (!fits)
        return false;
    m_frames.push_back(Frame{positionMs, pcm, QString(), false});
    return true;
}

template <typename Pred>
QList<MeetingAudioSpan> MeetingAudioLedger::settle(Pred &&settles)
{
    QList<MeetingAudioSpan> spans;
    for (const Frame &f : m_frames) {
        if (!f.atRisk || !settles(f))
            continue;
        // At-risk frames at 0, 320 and 960 give the spans 0 to 640 and 960 to 1280.
        if (!spans.isEmpty() && spans.last().meetingId == f.meetingId && spans.last().endMs == f.positionMs)
            spans.last().endMs += kMeetingFrameMs;
        else
            spans.append(MeetingAudioSpan{f.meetingId, f.positionMs, f.positionMs + kMeetingFrameMs});
    }
    // Matches that were not at risk go too, without a span: markAtRisk gave the owner no copy of
    // them.
    std::erase_if(m_frames, settles);
    return spans;
}

QList<MeetingAudioSpan> MeetingAudioLedger::settleAllSent(const QString &meetingId)
{
    return settle([&](const Frame &f) { return f.sent && f.meetingId == meetingId; });
}

QList<MeetingAudioSpan> MeetingAudioLedger::settleBelow(const QString &meetingId, qint64 savedMs)
{
    return settle([&](const Frame &f) { return f.sent && f.meetingId == meetingId && f.positionMs < savedMs; });
}

QList<MeetingReturnedAudio> MeetingAudioLedger::markAtRisk()
{
    QList<MeetingReturnedAudio> runs;
    for (Frame &f : m_frames) {
        // Frames copied by an earlier call are skipped, so a second loss returns only what was
        // sent since.
        if (!f.sent || f.atRisk)
            continue;
        f.atRisk = true;
        if (runs.isEmpty() || runs.last().meetingId != f.meetingId
            || runs.last().frames.last().positionMs + kMeetingFrameMs != f.positionMs)
            runs.append(MeetingReturnedAudio{f.meetingId, {}});
        runs.last().frames.append(MeetingAudioFrame{f.positionMs, f.pcm});
    }
    return runs;
}

std::optional<qint64> MeetingAudioLedger::firstUnsettledMs(const QString &meetingId) const
{
    std::optional<qint64> first;
    for (const Frame &f : m_frames) {
        if (f.sent && f.meetingId == meetingId && (!first || f.positionMs < *first))
            first = f.positionMs;
    }
    return first;
}

std::optional<qint64> MeetingAudioLedger::firstHeldMs() const
{
    for (const Frame &f : m_frames) {
        if (!f.sent)
            return f.positionMs;
    }
    return std::nullopt;
}

int MeetingAudioLedger::unsettledCount() const
{
    return int(std::count_if(m_frames.begin(), m_frames.end(), [](const Frame &f) { return f.sent; }));
}

QList<MeetingReturnedAudio> MeetingAudioLedger::takeUnsettled()
{
    return take(true, false, QString());
}

QList<MeetingReturnedAudio> MeetingAudioLedger::takeHeld(const QString &heldMeetingId)
{
    return take(false, true, heldMeetingId);
}

QList<MeetingReturnedAudio> MeetingAudioLedger::takeAll(const QString &heldMeetingId)
{
    return take(true, true, heldMeetingId);
}

QList<MeetingReturnedAudio> MeetingAudioLedger::take(bool sent, bool held, const QString &heldMeetingId)
{
    QList<Frame> taken;
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        if (it->sent ? sent : held) {
            Frame f = std::move(*it);
            if (!f.sent)
                f.meetingId = heldMeetingId;
            taken.append(std::move(f));
            it = m_frames.erase(it);
        } else {
            ++it;
        }
    }
    // The two groups may overlap in time, so they are merged by position. At equal positions the
    // sent frame stays first and the held one opens a new run.
    std::stable_sort(taken.begin(), taken.end(), [](const Frame &a, const Frame &b) { return a.positionMs < b.positionMs; });
    QList<MeetingReturnedAudio> runs;
    for (Frame &f : taken) {
        if (runs.isEmpty() || runs.last().meetingId != f.meetingId
            || runs.last().frames.last().positionMs + kMeetingFrameMs != f.positionMs)
            runs.append(MeetingReturnedAudio{f.meetingId, {}});
        runs.last().frames.append(MeetingAudioFrame{f.positionMs, std::move(f.pcm)});
    }
    return runs;
}

} // namespace vexo
