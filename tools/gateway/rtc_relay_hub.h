#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vexo::gateway {

class GatewayServer;
class TranslationHub;
struct UpgradeRequest;

// The stand-in's RTC audio relay on "/rtc/relay": the RTC engine joins the channel of an open
// translation chat with the credentials the chat id came with ("channelId", "userId", "token" in
// the query), then sends microphone audio (PCM16 LE 16 kHz mono, binary frames). The relay tells a
// spoken stretch from silence by its level; each one becomes interim results while it lasts and a
// final result when it ends, and is answered on the channel with synthesised remote audio (PCM16 LE
// 24 kHz mono). Text frames: {"type":"joined"} once the join is accepted, {"type":"error","code",
// "message"} when it is refused. Gateway thread.
class RtcRelayHub : public QObject
{
    Q_OBJECT

public:
    static constexpr int micSampleRate = 16000;
    // 20 ms blocks above this RMS level count as speech.
    static constexpr double speechLevel = 500.0;
    static constexpr qint64 silenceEndsMs = 500;
    static constexpr qint64 interimEveryMs = 800;

    RtcRelayHub(GatewayServer &gateway, TranslationHub &translation);
    ~RtcRelayHub() override;

    void handleUpgrade(const UpgradeRequest &request, QTcpSocket *socket);

    // Faults.
    // The next joins are refused with this engine error code (0 clears).
    void setRefuseJoin(int code) { m_refuseCode = code; }
    // The next joins are accepted but never confirmed.
    void setSilentJoin(bool silent) { m_silentJoin = silent; }
    // Cuts every channel connection at once, as a network loss.
    void dropAll();

    [[nodiscard]] int joinedCount() const { return int(m_members.size()); }
    [[nodiscard]] qint64 micBytesReceived() const { return m_micBytes; }
    [[nodiscard]] int utteranceCount() const { return m_utterances; }

private:
    struct Member
    {
        QString chatId;
        qint64 heardMs = 0; // speech in the current stretch
        qint64 quietMs = 0;
        qint64 sinceInterimMs = 0;
        bool speaking = false;
        QByteArray carry;
    };

    void onNewSocket();
    void onAudio(QWebSocket *socket, const QByteArray &pcm);
    void endUtterance(QWebSocket *socket, Member &member);
    void closeConnection(QWebSocket *socket);

    GatewayServer &m_gateway;
    TranslationHub &m_translation;
    std::unique_ptr<QWebSocketServer> m_server;
    QList<QWebSocket *> m_connections; // owned; deleted on close
    QList<QString> m_pendingChats;
    QHash<QWebSocket *, Member> m_members;
    int m_refuseCode = 0;
    bool m_silentJoin = false;
    qint64 m_micBytes = 0;
    int m_utterances = 0;
};

} // namespace vexo::gateway
