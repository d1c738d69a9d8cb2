#pragma once

#include "services/speech/chat_tts_service.h"
#include "services/speech/common_tts_ws_client.h"
#include "services/speech/general_tts_playback_bridge.h"
#include "services/speech/tts_serial_queue.h"

#include <QObject>

#include <memory>

namespace vexo {

class Clock;
class PcmStreamPlayer;

// The my-voice preview of the sound settings: synthesises a sample in the user's own voice over its
// own socket and streams it while it arrives on the shared PCM player. A play with the key under way
// stops it; another key stops the first and starts the second. Publishes a ChatTtsState whose
// message id is the preview key. Main thread only.
class WsTtsStreamPreviewPlayer : public QObject, private CommonTtsWsListener
{
    Q_OBJECT

public:
    static inline const QString keyPrefix = QStringLiteral("settings-my-voice-");
    // The user's own voices are always synthesised on this platform.
    static constexpr int myVoicePlatform = 3;
    static constexpr qint64 settleBeforeConnectMs = 100;

    WsTtsStreamPreviewPlayer(std::unique_ptr<CommonTtsWsClient> client, PcmStreamPlayer &player, Clock &clock, QObject *parent = nullptr);
    ~WsTtsStreamPreviewPlayer() override;

    // The preview key of one of the user's voices.
    [[nodiscard]] static QString keyFor(const QString &voiceId) { return keyPrefix + voiceId; }

    // Completes once the request is out or refused; empty texts start nothing.
    QCoro::Task<> play(QString key, QString text, QString voiceId);
    // Completes once silent and disconnected.
    QCoro::Task<> stop();

    [[nodiscard]] bool isActive(const QString &key) const { return !key.isEmpty() && key == m_key; }
    [[nodiscard]] const ChatTtsState &state() const { return m_state; }

signals:
    void changed();

private:
    QCoro::Task<> runPreview(QString key, QString text, QString voiceId, quint64 generation);
    QCoro::Task<> stopWork();
    void setState(ChatTtsPhase phase);
    void onBinaryPcm(const QByteArray &pcm) override;
    void onTtsFlag(const CommonTtsFlagData &flag) override;
    void onError(const QString &message) override;

    std::unique_ptr<CommonTtsWsClient> m_client;
    PcmStreamPlayer &m_player;
    Clock &m_clock;
    GeneralTtsPlaybackBridge m_bridge;
    TtsSerialQueue m_queue;
    ChatTtsState m_state;
    QString m_key;
    int m_bridgeGeneration = -1;
    quint64 m_stopGeneration = 0;
};

} // namespace vexo
