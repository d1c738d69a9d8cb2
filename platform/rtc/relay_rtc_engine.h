#pragma once

#include "platform/audio/audio_system.h"
#include "platform/media/media_plugin_entries.h"
#include "platform/rtc/rtc_engine.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class QWebSocket;

namespace vexo::audio {
class MicrophoneCapture;
}

namespace vexo::rtc {

class RemoteAudioPlayout;

// The RTC engine on this machine: the channel is a websocket to the gateway's audio relay
// ("/rtc/relay" with the join credentials in the query), the microphone a PulseAudio record stream
// (PCM16 16 kHz mono, sent while published) and the remote audio (PCM16 24 kHz mono) goes to the
// default output through Qt Multimedia while subscribed, the output running on silence between
// bursts as a call's playout does. A relay that goes away while joined is a
// lost connection. UI thread only; the capture thread only posts.
class RelayRtcEngine final : public QObject, public RtcEngine
{
    Q_OBJECT

public:
    using AudioSystemFactory = std::function<std::unique_ptr<audio::AudioSystem>()>;
    static constexpr int micSampleRate = 16000;
    static constexpr int remoteSampleRate = 24000;

    // relayBase: the gateway's base URL; empty makes every join fail.
    explicit RelayRtcEngine(QUrl relayBase, AudioSystemFactory factory = {}, QObject *parent = nullptr);
    ~RelayRtcEngine() override;

    void setEvents(RtcEngineEvents events) override { m_events = std::move(events); }
    void initEngine() override;
    void destroyEngine() override;
    [[nodiscard]] bool isInCall() const override { return m_socket != nullptr; }
    int joinChannel(const RtcJoinParams &params) override;
    int leaveChannel() override;
    int publishLocalAudio(bool enabled) override;
    int subscribeRemoteAudio(bool subscribe) override;

    [[nodiscard]] qint64 micBytesSent() const { return m_micBytesSent; }
    [[nodiscard]] qint64 remoteBytesPlayed() const { return m_remoteBytes; }

private:
    void onText(const QString &text);
    void onRemoteAudio(const QByteArray &pcm);
    void onSocketGone();
    void startMicrophone();
    void stopMicrophone();
    void closeSocket();

    QUrl m_relayBase;
    AudioSystemFactory m_factory;
    RtcEngineEvents m_events;
    std::unique_ptr<QWebSocket> m_socket;
    std::unique_ptr<audio::MicrophoneCapture> m_microphone;
    std::unique_ptr<RemoteAudioPlayout> m_playout;
    std::unique_ptr<media_plugin::PullAudioOutput> m_sink; // from the media plug-in; none without it
    QString m_channelId;
    QString m_userId;
    bool m_initialised = false;
    bool m_joined = false;
    bool m_subscribed = true;
    qint64 m_micBytesSent = 0;
    qint64 m_remoteBytes = 0;
    quint64 m_generation = 0;
};

} // namespace vexo::rtc
