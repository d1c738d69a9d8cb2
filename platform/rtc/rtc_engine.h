#pragma once

#include <QString>

#include <functional>

namespace vexo::rtc {

// Credentials of one channel join.
struct RtcJoinParams
{
    QString channelId;
    QString userId;
    QString appId;
    QString token; // never logged
};

// The engine's events; each member may be empty. Delivered on the engine's thread.
struct RtcEngineEvents
{
    std::function<void(int result, const QString &channel, const QString &userId, int elapsedMs)> joinResult;
    std::function<void(int code, const QString &message)> error;
    std::function<void()> connectionLost;
};

// A real-time audio engine: one channel at a time, the microphone published into it and its remote
// audio played. Results: 0 for success, negative for a refusal. UI thread only.
class RtcEngine
{
public:
    virtual ~RtcEngine() = default;

    virtual void setEvents(RtcEngineEvents events) = 0;
    virtual void initEngine() = 0;
    virtual void destroyEngine() = 0;
    [[nodiscard]] virtual bool isInCall() const = 0;
    // Zero or more: the outcome follows as a join result or an error event.
    virtual int joinChannel(const RtcJoinParams &params) = 0;
    virtual int leaveChannel() = 0;
    virtual int publishLocalAudio(bool enabled) = 0;
    virtual int subscribeRemoteAudio(bool subscribe) = 0;
};

} // namespace vexo::rtc
