#pragma once

#include "network/websocket_connector.h"
#include "services/meeting/meeting_ws_protocol.h"

#include <QByteArray>
#include <QList>

namespace vexo {

enum class MeetingWsConnectionState
{
    disconnected,
    connecting,
    connected,
    closed,
    error,
};

[[nodiscard]] const char *meetingWsStateName(MeetingWsConnectionState state);

// One captured frame at its place on the recording's audio timeline.
struct MeetingAudioFrame
{
    qint64 positionMs = 0;
    QByteArray pcm;
};

// Audio the client could not deliver, for the owner's gap store: contiguous, in order.
struct MeetingReturnedAudio
{
    QString meetingId; // the meeting the frames were meant for; empty before the first meeting id
    QList<MeetingAudioFrame> frames;
    [[nodiscard]] qint64 startMs() const { return frames.isEmpty() ? 0 : frames.first().positionMs; }
};

// Frames [startMs, endMs) of a meeting on the audio timeline.
struct MeetingAudioSpan
{
    QString meetingId;
    qint64 startMs = 0;
    qint64 endMs = 0;
    friend bool operator==(const MeetingAudioSpan &, const MeetingAudioSpan &) = default;
};

struct MeetingWsError
{
    enum class Kind
    {
        connect,
        send,
        stream,
        unreadable,
        watchdog,
    };
    Kind kind = Kind::stream;
    QString message;
    std::optional<WebSocketConnectError> connectError; // set for Kind::connect
};

// Receives everything the meeting websocket client reports; called synchronously on the event loop.
class MeetingWsListener
{
public:
    virtual ~MeetingWsListener() = default;
    virtual void onMeetingId(const BackMeetingIdData &) {}
    virtual void onAsrText(const BackMeetingAsrTextData &) {}
    virtual void onSegmentComplete(const BackMeetingSegmentCompleteData &) {}
    virtual void onStopAck(const BackMeetingStopAckData &) {}
    virtual void onPauseAck() {}
    virtual void onResumeAck() {}
    virtual void onMarkAck(const BackMeetingMarkAckData &) {}
    virtual void onInterpretAck(const BackMeetingRealtimeInterpretAckData &) {}
    virtual void onInterpretPacket(const BackMeetingRealtimeInterpretData &) {}
    virtual void onTranslateAck(const BackMeetingTranslateAckData &) {}
    virtual void onSegmentTranslate(const BackMeetingSegmentTranslateData &) {}
    virtual void onSpeakerRenameAck(const BackMeetingSpeakerRenameAckData &) {}
    virtual void onBackError(const BackMeetingErrorData &) {}
    virtual void onError(const MeetingWsError &) {}
    virtual void onConnectionStateChanged(MeetingWsConnectionState) {}
    // Frames the client accepted earlier but the server never got; they belong in the gap store.
    virtual void onAudioReturned(const MeetingReturnedAudio &) {}
    // Frames sent on a connection that was then lost, not known yet to be held by the server: the
    // owner keeps a copy, since only the next resume tells and the window may die before it. The
    // resume then hands the missing ones back (onAudioReturned) and names the held ones
    // (onAudioHeldByServer); each frame is at risk once.
    virtual void onAudioAtRisk(const MeetingReturnedAudio &) {}
    virtual void onAudioHeldByServer(const MeetingAudioSpan &) {}
};

} // namespace vexo
