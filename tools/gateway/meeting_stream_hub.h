#pragma once

#include "tools/gateway/meeting_live_insights.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vexo::gateway {

class GatewayServer;
class GatewayStateFolder;
struct UpgradeRequest;

// The stand-in's live meeting service behind "/quarnasst-meeting/meeting": one timeline of
// received audio per meeting (frame positions in ms), synthetic transcript events, request
// acknowledgements, resume by id and position, backfill of gap audio, and the faults tests inject.
// Handshakes need a session the gateway issued. Runs on the gateway's thread.
class MeetingStreamHub : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 frameBytes = 10'240;
    static constexpr qint64 frameMs = 320;
    // Received speech-level audio after which a transcript segment is produced.
    static constexpr qint64 segmentSpeechMs = 3'200;

    struct AudioReport
    {
        QByteArray pcm;                       // frames from 0 to endMs in order, holes left out
        QList<QPair<qint64, qint64>> holes;   // [start, end) ranges with no frame
        int duplicates = 0;                   // frames received for a position already held
        int conflicts = 0;                    // of those, frames whose audio differs from the held one
        qint64 endMs = 0;
        int liveFrames = 0;
        int backfilledFrames = 0;
    };

    // A child of the gateway, whose sessions it checks.
    explicit MeetingStreamHub(GatewayServer &gateway);
    ~MeetingStreamHub() override;

    void handleUpgrade(const UpgradeRequest &request, QTcpSocket *socket);

    // Faults.
    void dropAll();
    // Silent: nothing is sent and whatever arrives is lost, like a dead route. Connections that
    // lived through the silence are cut when it ends.
    void setSilent(bool silent);
    // The next `count` handshakes (negative: all until cleared, status 0 clears) answer `status`.
    void refuseHandshakes(int status, int count = -1);
    // Handshakes get no answer at all while set.
    void setStallHandshakes(bool stall);
    void setAckDelayMs(int ms);
    // The next `count` speaker renames find their segment not stored yet, as while the server is
    // still writing it.
    void setRenameNotPersisted(int count) { m_renameNotPersisted = qMax(0, count); }
    // Marks go unanswered while off (the mark is still kept).
    void setAnswerMarks(bool answer) { m_answerMarks = answer; }
    // The next `count` marks are refused with an error acknowledgement carrying `message`.
    void refuseMarks(int count, const QString &message)
    {
        m_refuseMarks = qMax(0, count);
        m_refuseMarkMessage = message;
    }
    // Heartbeats go unanswered while off, as a server may leave them (other events still flow).
    void setAnswerHeartbeats(bool answer) { m_answerHeartbeats = answer; }
    // Drops every connection and pending handshake and clears the faults; meetings are kept.
    void restart();

    // A restarted stand-in takes up the meetings (and their received audio) of the state folder.
    void restoreFrom(const GatewayStateFolder &state);

    // Backfill: objects stand for uploaded gap files.
    [[nodiscard]] QString putObject(const QByteArray &bytes);
    // Files every entry {startTime, endTime, fileOSSURL} of a meeting; all or nothing.
    bool backfill(const QString &meetingId, const QJsonArray &audioList, QString *error);

    [[nodiscard]] AudioReport audioReport(const QString &meetingId) const;
    // How many frames the meeting holds, without building the report.
    [[nodiscard]] int frameCount(const QString &meetingId) const;
    [[nodiscard]] QStringList meetingIds() const { return m_meetings.keys(); }
    [[nodiscard]] int openConnectionCount() const;
    [[nodiscard]] int handshakeCount() const { return m_handshakes; }
    [[nodiscard]] const QList<QUrl> &acceptedUrls() const { return m_acceptedUrls; }
    [[nodiscard]] const QList<QHash<QByteArray, QByteArray>> &acceptedHeaders() const { return m_acceptedHeaders; }
    // Every request event name received, in order (audio frames excluded).
    [[nodiscard]] const QStringList &requestLog() const { return m_requestLog; }
    // The recording offsets of the marks the meeting accepted, in order.
    [[nodiscard]] QList<qint64> markOffsets(const QString &meetingId) const;

private:
    struct Meeting
    {
        QMap<qint64, QByteArray> frames;
        QMap<qint64, bool> backfilled;
        int duplicates = 0;
        int conflicts = 0;
        qint64 speechMs = 0;
        std::optional<qint64> segmentStartMs;
        qint64 lastSpeechEndMs = 0;
        int segmentCount = 0;
        QList<qint64> marks;
        MeetingLiveInsights insights;
        [[nodiscard]] qint64 endMs() const { return frames.isEmpty() ? 0 : frames.lastKey() + frameMs; }
    };
    struct Connection
    {
        std::unique_ptr<QWebSocket> socket;
        QString meetingId;
        QString userId;
        qint64 cursorMs = 0;
    };

    void onNewSocket();
    void accept(std::unique_ptr<QWebSocket> socket);
    void onText(Connection *connection, const QString &text);
    void storeFrame(const QString &meetingId, Meeting &meeting, qint64 positionMs, const QByteArray &pcm, bool backfilled);
    // With a state folder, a new meeting is known to the next run even before its first frame.
    void keepAudioFile(const QString &meetingId);
    void renameSpeaker(Connection *connection, const QJsonObject &pdata);
    void markMoment(Connection *connection, Meeting &meeting, const QJsonObject &pdata);
    void speechTick(Connection *connection, Meeting &meeting, qint64 positionMs, const QByteArray &pcm);
    void send(Connection *connection, const char *event, const QJsonObject &data, bool isAck = false);
    void closeConnection(Connection *connection);

    GatewayServer &m_gateway;
    std::unique_ptr<QWebSocketServer> m_server;
    QList<Connection *> m_connections;
    QList<QPointer<QTcpSocket>> m_stalled;
    QHash<QString, Meeting> m_meetings;
    QHash<QString, QByteArray> m_objects;
    QHash<quint16, QString> m_handshakeUsers; // peer port -> the handshake's signed-in user
    QList<QUrl> m_acceptedUrls;
    QList<QHash<QByteArray, QByteArray>> m_acceptedHeaders;
    QStringList m_requestLog;
    int m_nextMeeting = 1;
    int m_nextObject = 1;
    int m_handshakes = 0;
    int m_refuseStatus = 0;
    int m_refuseCount = 0;
    int m_ackDelayMs = 0;
    int m_renameNotPersisted = 0;
    int m_refuseMarks = 0;
    QString m_refuseMarkMessage;
    bool m_answerMarks = true;
    bool m_silent = false;
    bool m_stall = false;
    bool m_answerHeartbeats = true;
};

} // namespace vexo::gateway
