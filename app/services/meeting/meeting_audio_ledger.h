#pragma once

#include "services/meeting/meeting_ws_listener.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <optional>

namespace vexo {

// What became of the audio offered to the meeting stream, without any socket: frames sent and
// not yet known to be saved by the server (unsettled), frames held while a connection opens,
// and the position of the next frame. Positions are ms on the recording's audio timeline.
//
// The protocol tells what the server saved only at a few moments: the stop acknowledgement
// (everything sent before the stop) and a refused resume (the saved position). Between them the
// ledger keeps the last maxUnsettledFrames sent; older frames count as saved, their connection
// having stayed alive long after them. Main thread only.
class MeetingAudioLedger
{
public:
    // 120 s and 60 s of 320 ms frames.
    static constexpr int maxUnsettledFrames = 375;
    static constexpr int maxHeldFrames = 188;

    struct Frame
    {
        qint64 positionMs = 0;
        QByteArray pcm;
        QString meetingId; // the meeting it was sent into; empty while held
        bool sent = false;
        bool atRisk = false; // its connection was lost; the owner holds a copy
    };

    void noteOffered(qint64 positionMs) { m_nextOfferMs = positionMs + kMeetingFrameMs; }
    // Position after the last frame offered; none before the first.
    [[nodiscard]] std::optional<qint64> nextOfferMs() const { return m_nextOfferMs; }

    void recordSent(qint64 positionMs, const QByteArray &pcm, const QString &meetingId);
    // Keeps a frame for the opening connection when it continues the held run (or starts at
    // expectedStartMs, when given); false when it does not fit or the hold is full.
    bool hold(qint64 positionMs, const QByteArray &pcm, std::optional<qint64> expectedStartMs);
    // Marks the held frames from the front as sent, while send(frame) succeeds and each lands at
    // the stream position; returns the position after the last one sent.
    template <typename Send>
    qint64 sendHeld(qint64 streamPositionMs, const QString &meetingId, Send &&send)
    {
        for (Frame &f : m_frames) {
            if (f.sent)
                continue;
            if (f.positionMs != streamPositionMs || !send(f))
                break;
            f.sent = true;
            f.meetingId = meetingId;
            streamPositionMs += kMeetingFrameMs;
        }
        return streamPositionMs;
    }

    // The server has every frame sent into this meeting (the stop was acknowledged). Both return
    // the settled frames that were at risk, as contiguous spans in position order.
    QList<MeetingAudioSpan> settleAllSent(const QString &meetingId);
    // The server has this meeting's audio up to savedMs.
    QList<MeetingAudioSpan> settleBelow(const QString &meetingId, qint64 savedMs);
    // Copies of the unsettled frames not at risk yet, as contiguous runs, now marked at risk.
    [[nodiscard]] QList<MeetingReturnedAudio> markAtRisk();

    [[nodiscard]] std::optional<qint64> firstUnsettledMs(const QString &meetingId) const;
    [[nodiscard]] std::optional<qint64> firstHeldMs() const;
    [[nodiscard]] int unsettledCount() const;
    [[nodiscard]] int heldCount() const { return int(m_frames.size()) - unsettledCount(); }

    // Removes and returns, as contiguous runs in position order: unsettled frames, held frames
    // (filed under heldMeetingId), or both.
    [[nodiscard]] QList<MeetingReturnedAudio> takeUnsettled();
    [[nodiscard]] QList<MeetingReturnedAudio> takeHeld(const QString &heldMeetingId);
    [[nodiscard]] QList<MeetingReturnedAudio> takeAll(const QString &heldMeetingId);

private:
    [[nodiscard]] QList<MeetingReturnedAudio> take(bool sent, bool held, const QString &heldMeetingId);
    template <typename Pred>
    QList<MeetingAudioSpan> settle(Pred &&settles);

    std::deque<Frame> m_frames; // unsettled then held, each in position order
    std::optional<qint64> m_nextOfferMs;
};

} // namespace vexo
