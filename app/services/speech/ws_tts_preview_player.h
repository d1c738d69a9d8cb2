#pragma once

#include "services/speech/chat_tts_service.h"
#include "services/speech/common_tts_ws_client.h"
#include "services/speech/local_wav_preview_player.h"
#include "services/speech/tts_serial_queue.h"

#include <QObject>

#include <memory>

namespace vexo {

// The official-voice preview of the sound settings: synthesises a sample over its own socket,
// collects the whole answer and plays it as one WAV clip. A play while a preview is under way stops
// it. Publishes a ChatTtsState whose message id is the preview key. Main thread only.
class WsTtsPreviewPlayer : public QObject, private CommonTtsWsListener
{
    Q_OBJECT

public:
    static inline const QString previewKey = QStringLiteral("settings-timbre-preview");
    static constexpr qint64 idleWaitMs = 800;
    static constexpr qint64 idlePollMs = 40;

    WsTtsPreviewPlayer(std::unique_ptr<CommonTtsWsClient> client, std::unique_ptr<LocalWavPreviewPlayer> wav, Clock &clock,
        QObject *parent = nullptr);
    ~WsTtsPreviewPlayer() override;

    // Completes once the request is out or refused; empty texts start nothing.
    QCoro::Task<> play(int platform, QString text, QString voiceId);
    // Completes once silent and disconnected.
    QCoro::Task<> stop();
    // Completes when nothing is pending or sounding, or after 800 ms.
    QCoro::Task<> waitForOutputIdle();

    [[nodiscard]] bool isActive() const { return m_key == previewKey; }
    [[nodiscard]] const ChatTtsState &state() const { return m_state; }

signals:
    void changed();

private:
    QCoro::Task<> runPreview(int platform, QString text, QString voiceId, quint64 generation);
    QCoro::Task<> stopWork();
    QCoro::Task<> playCollected(qint64 generation);
    void onWavChanged();
    void setState(ChatTtsPhase phase);
    void onBinaryPcm(const QByteArray &pcm) override;
    void onTtsFlag(const CommonTtsFlagData &flag) override;
    void onError(const QString &message) override;

    std::unique_ptr<CommonTtsWsClient> m_client;
    std::unique_ptr<LocalWavPreviewPlayer> m_wav;
    Clock &m_clock;
    TtsSerialQueue m_queue;
    ChatTtsState m_state;
    QString m_key;
    bool m_awaiting = false;
    qint64 m_audioGeneration = -1;
    quint64 m_stopGeneration = 0;
    QByteArray m_pcm;
    QByteArray m_carry;
};

} // namespace vexo
