#pragma once

#include <QByteArray>
#include <QHash>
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

// The stand-in's streaming speech recognition behind "/quarnasst-voice/asr/v1/overseas": it
// acknowledges the configuration, turns the energy pattern of the received PCM into synthetic
// text (one character per speech-level frame, a run of silence settles what came before),
// answers heartbeats, gives the final result on the end marker, and carries the faults tests
// inject. Handshakes need a session the gateway issued. Runs on the gateway's thread.
class SpeechRecognitionHub : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype frameBytes = 10'240;
    // Mean absolute sample level from which a frame counts as speech.
    static constexpr int speechLevel = 500;

    explicit SpeechRecognitionHub(GatewayServer &gateway);
    ~SpeechRecognitionHub() override;

    void handleUpgrade(const UpgradeRequest &request, QTcpSocket *socket);

    // The synthetic text for a run of frames, as the hub builds it.
    [[nodiscard]] static QString textForFrames(const QList<QByteArray> &frames);

    // Faults.
    // The next `count` handshakes (negative: all until cleared; status 0 clears) answer `status`.
    void refuseHandshakes(int status, int count = -1);
    // Acknowledgements are held back until released (or answered at once again when cleared).
    void setHoldAcks(bool hold);
    void releaseHeldAcks();
    // The acknowledgement's status ("success" unless set).
    void setAckStatus(const QString &status) { m_ackStatus = status; }
    // A BACK_ERROR with this text answers the configuration instead of an acknowledgement.
    void setConfigError(const QString &message) { m_configError = message; }
    // The final result is held back until released.
    void setHoldFinal(bool hold) { m_holdFinal = hold; }
    void releaseHeldFinals();
    // Sends to every open connection now.
    void sendVadTimeout();
    void sendError(const QString &message);
    void sendRaw(const QString &text);
    void dropAll();

    [[nodiscard]] int openConnectionCount() const { return int(m_connections.size()); }
    [[nodiscard]] int handshakeCount() const { return m_handshakes; }
    [[nodiscard]] const QList<QHash<QByteArray, QByteArray>> &acceptedHeaders() const { return m_acceptedHeaders; }
    // Every event received, in order (audio as "REQ_ASR_AUDIO_DATA").
    [[nodiscard]] const QStringList &requestLog() const { return m_requestLog; }
    // Every frame received as it came, in order (config, audio, heartbeat).
    [[nodiscard]] const QStringList &rawLog() const { return m_rawLog; }
    [[nodiscard]] int audioFrameCount() const { return m_audioFrames; }

private:
    struct Connection
    {
        std::unique_ptr<QWebSocket> socket;
        bool configured = false;
        bool vadEnabled = false;
        QString settled;
        QString pending;
        int silentRun = 0;
        int produced = 0;
        bool finalHeld = false;
    };

    void onNewSocket();
    void onText(Connection *connection, const QString &text);
    void onAudio(Connection *connection, const QByteArray &pcm, bool isEnd);
    void sendFinal(Connection *connection);
    void acknowledge(Connection *connection);
    void send(Connection *connection, const char *event, const QString &pdataJson);
    void closeConnection(Connection *connection);

    GatewayServer &m_gateway;
    std::unique_ptr<QWebSocketServer> m_server;
    QList<Connection *> m_connections;
    QList<Connection *> m_heldAcks;
    QList<QHash<QByteArray, QByteArray>> m_acceptedHeaders;
    QStringList m_requestLog;
    QStringList m_rawLog;
    QString m_ackStatus = QStringLiteral("success");
    QString m_configError;
    int m_handshakes = 0;
    int m_refuseStatus = 0;
    int m_refuseCount = 0;
    int m_audioFrames = 0;
    bool m_holdAcks = false;
    bool m_holdFinal = false;
};

} // namespace vexo::gateway
