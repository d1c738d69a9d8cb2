#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vexo::gateway {

class GatewayServer;
struct UpgradeRequest;

// The stand-in's speech synthesis behind "/quarnasst-voice/common/tts": each "REQ_TTS_TEXT" is
// answered with the START flag, PCM16 LE 24 kHz mono audio (spoken by espeak-ng where it is
// installed, else a short tone per character; sent in frames of odd length) and the FINISH flag; heartbeats are answered. Handshakes need a session the
// gateway issued. Faults: an error instead of audio, a held FINISH, closed sockets. Gateway thread.
class SpeechSynthesisHub : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype bytesPerCharacter = 1920; // 40 ms
    static constexpr qsizetype frameBytes = 3001;

    explicit SpeechSynthesisHub(GatewayServer &gateway);
    ~SpeechSynthesisHub() override;

    void handleUpgrade(const UpgradeRequest &request, QTcpSocket *socket);

    static constexpr int sampleRate = 24000;

    // The audio the hub speaks for a text: espeak-ng's speech when it is installed, else the tone.
    [[nodiscard]] static QByteArray pcmForText(const QString &text);
    // The generated tone, bytesPerCharacter for each character.
    [[nodiscard]] static QByteArray toneForText(const QString &text);
    // Whether espeak-ng was found on the PATH.
    [[nodiscard]] static bool hasSpeechProgram();
    // The PCM16 mono WAV espeak-ng writes, brought to sampleRate; empty when it is not such a WAV.
    [[nodiscard]] static QByteArray pcmFromSpeechWav(const QByteArray &wav);

    // Faults.
    // The next requests get "BACK_ERROR" with this text instead of audio (empty clears).
    void setRequestError(const QString &message) { m_requestError = message; }
    // Audio is sent but the FINISH flag is held until released.
    void setHoldFinish(bool hold);
    // Answers with START and FINISH but no audio.
    void setSilent(bool silent) { m_silent = silent; }
    // Speaks the tone even where espeak-ng is installed (for tests that count its bytes).
    void setToneOnly(bool tone) { m_toneOnly = tone; }
    // Closes every socket from the server's side, cleanly.
    void closeAll();

    [[nodiscard]] int openConnectionCount() const { return int(m_connections.size()); }
    [[nodiscard]] int handshakeCount() const { return m_handshakes; }
    // The request target of every accepted handshake.
    [[nodiscard]] const QList<QByteArray> &acceptedTargets() const { return m_targets; }
    [[nodiscard]] const QList<QByteArray> &acceptedDeviceHeaders() const { return m_deviceHeaders; }
    // When the last synthesis sent its first audio frame (steady clock, ns); 0 before any.
    [[nodiscard]] qint64 firstAudioSentNs() const { return m_firstAudioSentNs; }
    // Every text frame received, as it came.
    [[nodiscard]] const QStringList &rawLog() const { return m_rawLog; }

private:
    void onNewSocket();
    void onText(QWebSocket *socket, const QString &text);
    void speak(QWebSocket *socket, const QString &text);
    void closeConnection(QWebSocket *socket);

    GatewayServer &m_gateway;
    std::unique_ptr<QWebSocketServer> m_server;
    QList<QWebSocket *> m_connections; // owned; deleted on close
    QList<QWebSocket *> m_heldFinish;
    int m_handshakes = 0;
    QList<QByteArray> m_targets;
    QList<QByteArray> m_deviceHeaders;
    QStringList m_rawLog;
    QString m_requestError;
    bool m_holdFinish = false;
    bool m_silent = false;
    bool m_toneOnly = false;
    qint64 m_firstAudioSentNs = 0;
};

} // namespace vexo::gateway
