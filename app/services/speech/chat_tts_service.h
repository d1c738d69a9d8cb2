#pragma once

#include "models/model_settings_data.h"
#include "services/chat/chat_session_host.h"
#include "services/speech/common_tts_ws_client.h"
#include "services/speech/general_tts_playback_bridge.h"
#include "services/speech/tts_serial_queue.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class Clock;
class PcmStreamPlayer;

enum class ChatTtsPhase
{
    idle,
    loading,
    playing,
};

struct ChatTtsState
{
    ChatTtsPhase phase = ChatTtsPhase::idle;
    std::optional<QString> messageId;

    [[nodiscard]] bool isActiveFor(const QString &id) const { return phase != ChatTtsPhase::idle && messageId == id; }
    friend bool operator==(const ChatTtsState &, const ChatTtsState &) = default;
};

// Reads assistant replies aloud, one at a time: synthesises the copy text over its own socket and
// plays the audio while it arrives. Asking again for the reply being read stops it; asking for
// another stops the first. Publishes which reply is read and in which phase. Main thread only.
class ChatTtsService : public QObject, public ChatReadAloud, private CommonTtsWsListener
{
    Q_OBJECT

public:
    // The user's default voice; none when the settings cannot be had. Must not throw.
    using DefaultVoiceLoader = std::function<QCoro::Task<std::optional<TtsVoiceSelection>>()>;
    static constexpr qint64 settleBeforeConnectMs = 100;

    ChatTtsService(std::unique_ptr<CommonTtsWsClient> client, PcmStreamPlayer &player, Clock &clock,
        DefaultVoiceLoader loadDefaultVoice, QObject *parent = nullptr);
    ~ChatTtsService() override;

    // Completes once the read-out was requested from the server (or turned off); not the audio.
    QCoro::Task<> playText(QString messageId, QString text);
    // Completes once the reading is silenced and the socket closed.
    QCoro::Task<> stop() override;
    // The reply being read or loaded, if any.
    [[nodiscard]] std::optional<QString> readingMessageId() const override;
    // An id of only spaces keeps the previous voice.
    void applyDefaultVoice(int platform, const QString &voiceId);
    // The settings' selected speech voice, when they name one.
    void syncFromModelSettings(const ModelSettingsData &settings);

    [[nodiscard]] const ChatTtsState &state() const { return m_state; }
    [[nodiscard]] const QString &defaultVoiceId() const { return m_voiceId; }
    [[nodiscard]] int playbackFailures() const { return m_playbackFailures; }

    // The text without its source-icon tags, trimmed.
    [[nodiscard]] static QString speakableText(const QString &text);

signals:
    void changed();
    // The sound device would not play a reading; the reading has been stopped.
    void playbackFailed(const QString &messageId);

private:
    void onBinaryPcm(const QByteArray &pcm) override;
    void onTtsFlag(const CommonTtsFlagData &flag) override;
    void onError(const QString &message) override;
    void onConnectionStateChanged(CommonTtsWsState state) override;

    QCoro::Task<> stopWork();
    QCoro::Task<> readOut(QString messageId, quint64 generation, QString text);
    QCoro::Task<> ensureDefaultVoice();
    void queueStop();
    void setState(ChatTtsState state);

    std::unique_ptr<CommonTtsWsClient> m_client;
    PcmStreamPlayer &m_player;
    Clock &m_clock;
    GeneralTtsPlaybackBridge m_bridge;
    TtsSerialQueue m_queue;
    DefaultVoiceLoader m_loadDefaultVoice;
    ChatTtsState m_state;
    quint64 m_stopGeneration = 0;
    int m_bridgeGeneration = 0;
    bool m_heardAudio = false; // in the current read-out
    bool m_heardFinish = false; // in the current read-out
    int m_playbackFailures = 0;
    QString m_voiceId;
    int m_voicePlatform = 0;
    std::optional<Completion<Done>> m_voiceLoad;
};

} // namespace vexo
