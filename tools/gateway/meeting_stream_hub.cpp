/*
 * Plays the server end of a meeting recording websocket: it takes upgrade requests, admits or
 * refuses them, stores audio frames by their position on the recording's timeline, and turns loud
 * audio into numbered transcript segments. A request passes from handleUpgrade through the
 * websocket server to accept, which starts or resumes a meeting, and onText then handles its
 * messages. The hub's own meeting entries hold frames, marks and counters and outlive a
 * connection, while MeetingState holds the segments and speakers. backfill fills gaps through the
 * same storeFrame as live audio. Switches for silence, refusals, stalls and delays change the
 * answers until restart clears them.
 */
#include "tools/gateway/meeting_stream_hub.h"

#include "tools/gateway/object_store_state.h"

#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/gateway_state_folder.h"
#include "tools/gateway/meeting_state.h"
#include "tools/gateway/socket_front.h"

#include <QDataStream>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cmath>

namespace vexo::gateway {

namespace {

// A status without a case still gives a valid line: 429 becomes "429 Refused".
QByteArray statusLine(int status)
{
    switch (status) {
    case 401: return "401 Unauthorized";
    case 403: return "403 Forbidden";
    case 404: return "404 Not Found";
    case 500: return "500 Internal Server Error";
    case 502: return "502 Bad Gateway";
    case 503: return "503 Service Unavailable";
    default: return QByteArray::number(status) + " Refused";
    }
}

void refuse(QTcpSocket *socket, int status)
{
    // Written by hand because the websocket server has not taken this socket yet.
    // disconnectFromHost lets the queued bytes go out before it closes, which abort would not.
    socket->write("HTTP/1.1 " + statusLine(status) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

// The highest n of the "<meeting>-seg-<n>" ids among `segments`; at least their number, in case one
// was named otherwise.
int highestSegmentNumber(const QString &meetingId, const QList<QJsonObject> &segments)
{
    const QString prefix = meetingId + QStringLiteral("-seg-");
    // Starting from the size covers ids that do not parse, as toInt gives 0 for them. Two segments
    // numbered 2 and 7 give 7; two with foreign names give 2.
    int highest = int(segments.size());
    for (const QJsonObject &segment : segments) {
        const QString id = segment.value(QStringLiteral("segmentId")).toString();
        if (id.startsWith(prefix))
            highest = qMax(highest, QStringView(id).mid(prefix.size()).toInt());
    }
    return highest;
}

// Mean absolute sample level; speech in tests is loud, silence is zero.
bool isSpeechLevel(const QByteArray &pcm)
{
    // Samples are 16 bits wide, so an odd last byte is ignored. An empty frame returns early,
    // which also keeps the division below from dividing by zero.
    const qsizetype samples = pcm.size() / 2;
    if (samples == 0)
        return false;
    qint64 sum = 0;
    const auto *data = reinterpret_cast<const uchar *>(pcm.constData());
    // Bytes are joined low byte first whatever the host's order, and the cast to qint16 restores
    // the sign: 0x18 0xFC becomes 0xFC18, which is -1000 and adds 1000 to the sum.
    for (qsizetype i = 0; i < samples; ++i)
        sum += std::abs(qint16(data[2 * i] | (data[2 * i + 1] << 8)));
    return sum / samples >= 500;
}

// Minutes are not carried into hours: 65250 gives "01:05.250" and 3600000 gives "60:00.000".
QString clockText(qint64 ms)
{
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

// The websocket server is not told to listen here; its sockets come from handleUpgrade, and
// newConnection reports each one whose handshake it has completed.
MeetingStreamHub::MeetingStreamHub(GatewayServer &gateway)
    : QObject(&gateway)
    , m_gateway(gateway)
    , m_server(std::make_unique<QWebSocketServer>(QStringLiteral("vexo-meeting"), QWebSocketServer::NonSecureMode))
{
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &MeetingStreamHub::onNewSocket);
}

MeetingStreamHub::~MeetingStreamHub()
{
    // Signals are cut before abort, since a disconnected signal would run closeConnection and
    // change the list during this loop. The list holds plain pointers that it owns, so each is
    // wrapped here to be freed.
    for (Connection *c : std::as_const(m_connections)) {
        c->socket->disconnect(this);
        c->socket->abort();
        std::unique_ptr<Connection> owned(c);
    }
}

// The checks run in a fixed order: stall, forced refusal, session, then the handover. A stalled or
// refused request therefore does not reach the session check, though it is counted as a handshake.
void MeetingStreamHub::handleUpgrade(const UpgradeRequest &request, QTcpSocket *socket)
{
    ++m_handshakes;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A stalled socket gets no answer at all, so the client is left waiting until
    // setStallHandshakes(false) aborts it.
    if (m_stall) {
        m_stalled.append(socket);
        return;
    }
    // A positive count is used up, a negative one refuses without end, and 0 refuses nothing. With
    // status 503 and count 2, two requests get 503 and the third goes on to the session check.
    if (m_refuseStatus != 0 && m_refuseCount != 0) {
        if (m_refuseCount > 0)
            --m_refuseCount;
        refuse(socket, m_refuseStatus);
        return;
    }
    const std::optional<QString> user = sessionUser(m_gateway, request);
    if (!user) {
        refuse(socket, 401);
        return;
    }
    // The session is resolved here, but the connection is built later in accept; the peer port is
    // the key that carries the user across.
    m_handshakeUsers.insert(socket->peerPort(), *user);
    m_acceptedHeaders.append(request.headers);
    // The websocket server reads the still unread handshake itself and owns the socket from here.
    socket->disconnect();
    // The disconnect above also removed the deleteLater hook set at the top, so the socket is not
    // deleted behind its new owner's back.
    m_server->handleConnection(socket);
    // The request's bytes have already arrived, so the socket may not signal again by itself;
    // without this the handshake could wait forever.
    emit socket->readyRead();
}

void MeetingStreamHub::onNewSocket()
{
    // One signal may stand for several finished handshakes, so the queue is emptied each time.
    while (m_server->hasPendingConnections())
        accept(std::unique_ptr<QWebSocket>(m_server->nextPendingConnection()));
}

void MeetingStreamHub::accept(std::unique_ptr<QWebSocket> socket)
{
    auto owned = std::make_unique<Connection>();
    Connection *connection = owned.get();
    connection->socket = std::move(socket);
    QWebSocket *ws = connection->socket.get();
    // From here the list owns the connection; closeConnection or the destructor frees it.
    m_connections.append(owned.release());
    const QUrl url = ws->requestUrl();
    m_acceptedUrls.append(url);
    // take also removes the entry, so a later connection from a reused port cannot inherit this
    // user.
    connection->userId = m_handshakeUsers.take(ws->peerPort());
    // The handlers capture the plain pointer. That holds because the socket is disconnected from
    // the hub before its connection is freed.
    connect(ws, &QWebSocket::textMessageReceived, this,
            [this, connection](const QString &text) { onText(connection, text); });
    connect(ws, &QWebSocket::disconnected, this, [this, connection] { closeConnection(connection); });

    // A connection made during silence stays listed but has no meeting. It does not survive the
    // silence, because both ways of ending it drop the open connections.
    if (m_silent)
        return;
    const QUrlQuery query(url);
    const QString meetingId = query.queryItemValue(QStringLiteral("meetingId"), QUrl::FullyDecoded);
    if (meetingId.isEmpty()) {
        // The run's tag keeps ids of a restarted stand-in apart from those it issued before.
        connection->meetingId = QStringLiteral("mtg-%1-%2").arg(m_gateway.idTag()).arg(m_nextMeeting++);
        // The meeting is entered here and in MeetingState before its id is sent, so a client that
        // knows the id can already resume or query it. With tag "a1" and counter 3 the id is
        // "mtg-a1-3".
        m_meetings.insert(connection->meetingId, Meeting{});
        keepAudioFile(connection->meetingId);
        m_gateway.areaState<MeetingState>().startLive(connection->userId, connection->meetingId);
        send(connection, "BACK_MEETING_ID", {{QStringLiteral("meetingId"), connection->meetingId}}, true);
        return;
    }
    const auto it = m_meetings.find(meetingId);
    if (it == m_meetings.end()) {
        // Sent without the ack flag, so a configured ack delay cannot push the error past the
        // close that follows.
        send(connection, "BACK_ERROR", {{QStringLiteral("code"), QStringLiteral("MEETING_NOT_FOUND")},
                                        {QStringLiteral("message"), QStringLiteral("No such meeting")}});
        ws->close();
        return;
    }
    // A resuming client must not be behind the audio held. With 5000 ms saved, an elapsed time of
    // 4200 is refused and 5000 is reported back; 5600 is accepted and leaves 5000 to 5600 as a gap
    // for backfill.
    const qint64 saved = it->endMs();
    bool ok = false;
    const qint64 elapsed = query.queryItemValue(QStringLiteral("clientRecordElapsedMs")).toLongLong(&ok);
    if (ok && elapsed < saved) {
        send(connection, "BACK_ERROR",
             {{QStringLiteral("code"), QStringLiteral("RESUME_CLIENT_BEHIND_SERVER")},
              {QStringLiteral("message"), QStringLiteral("The server holds later audio of this meeting")},
              {QStringLiteral("serverSavedAudioMs"), saved}});
        ws->close();
        return;
    }
    connection->meetingId = meetingId;
    // A missing or unreadable elapsed time resumes exactly at the end of the saved audio.
    connection->cursorMs = ok ? elapsed : saved;
    send(connection, "BACK_MEETING_ID", {{QStringLiteral("meetingId"), meetingId}}, true);
}

void MeetingStreamHub::onText(Connection *connection, const QString &text)
{
    if (m_silent)
        return; // lost on the way
    // Text that is not a JSON object yields an empty event name, which matches no branch below and
    // gets no answer.
    const QJsonObject envelope = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = envelope.value(QStringLiteral("event")).toString();
    const QJsonObject pdata = envelope.value(QStringLiteral("payload")).toObject().value(QStringLiteral("pdata")).toObject();
    // Audio frames are kept out of the log, where they would bury the control requests.
    if (event != QLatin1String("REQ_MEETING_AUDIO_DATA"))
        m_requestLog.append(event);
    // Heartbeats are handled before the meeting check, so a connection without a meeting is
    // answered too.
    if (event == QLatin1String("REQ_HEARTBEAT")) {
        if (m_answerHeartbeats)
            send(connection, "BACK_HEARTBEAT", {}); // the answer carries no fields
        return;
    }
    // Needed before the lookup below, which would otherwise create a meeting under an empty id.
    if (connection->meetingId.isEmpty())
        return;
    Meeting &meeting = m_meetings[connection->meetingId];
    if (event == QLatin1String("REQ_MEETING_AUDIO_DATA")) {
        const QByteArray pcm = QByteArray::fromBase64(pdata.value(QStringLiteral("audioData")).toString().toLatin1());
        // Frames carry no position of their own: each takes the cursor's value and moves it on by
        // frameMs, whatever its byte count. After a resume at 4000 the first frame lands at 4000
        // and the next at 4000 + frameMs.
        const qint64 position = connection->cursorMs;
        connection->cursorMs += frameMs;
        storeFrame(connection->meetingId, meeting, position, pcm, false);
        speechTick(connection, meeting, position, pcm);
    } else if (event == QLatin1String("REQ_MEETING_PAUSE")) {
        send(connection, "BACK_MEETING_PAUSE_ACK", {}, true);
    } else if (event == QLatin1String("REQ_MEETING_RESUME")) {
        send(connection, "BACK_MEETING_RESUME_ACK", {}, true);
    } else if (event == QLatin1String("REQ_MEETING_STOP")) {
        // A missing needSave counts as 1, so the recording is kept unless 0 is sent. MeetingState
        // is finished before the ack goes out, and the hub's own entry stays, so a gap can still
        // be backfilled after the stop.
        m_gateway.areaState<MeetingState>().finishLive(connection->meetingId,
                                                       pdata.value(QStringLiteral("needSave")).toInt(1) != 0, meeting.endMs());
        send(connection, "BACK_MEETING_STOP_ACK",
             {{QStringLiteral("status"), QStringLiteral("success")},
              {QStringLiteral("meetingId"), connection->meetingId},
              {QStringLiteral("segmentCount"), meeting.segmentCount}},
             true);
    } else if (event == QLatin1String("REQ_MEETING_MARK")) {
        markMoment(connection, meeting, pdata);
    } else if (event == QLatin1String("REQ_MEETING_SPEAKER_RENAME")) {
        renameSpeaker(connection, pdata);
    } else if (event == QLatin1String("REQ_MEETING_TRANSLATE")) {
        QJsonObject ack{{QStringLiteral("enabled"), pdata.value(QStringLiteral("enabled")).toBool()},
                        {QStringLiteral("status"), QStringLiteral("success")}};
        // The language is echoed only if the client sent one, so a request that just switches
        // translation off gets no such field back.
        if (pdata.contains(QStringLiteral("targetLanguage")))
            ack.insert(QStringLiteral("targetLanguage"), pdata.value(QStringLiteral("targetLanguage")));
        meeting.insights.setTranslation(pdata.value(QStringLiteral("enabled")).toBool(),
                                        pdata.value(QStringLiteral("targetLanguage")).toString());
        send(connection, "BACK_MEETING_TRANSLATE_ACK", ack, true);
    } else if (event == QLatin1String("REQ_MEETING_REALTIME_INTERPRET")) {
        meeting.insights.setInterpretation(pdata.value(QStringLiteral("enabled")).toBool());
        send(connection, "BACK_MEETING_REALTIME_INTERPRET_ACK",
             {{QStringLiteral("enabled"), pdata.value(QStringLiteral("enabled")).toBool()},
              {QStringLiteral("status"), QStringLiteral("success")}},
             true);
    }
}

// Keeps a mark at its recording offset; an offset that is not a whole non-negative number of ms is
// refused, as the server does.
void MeetingStreamHub::markMoment(Connection *connection, Meeting &meeting, const QJsonObject &pdata)
{
    const QJsonValue offset = pdata.value(QStringLiteral("offsetMs"));
    const double value = offset.toDouble(-1);
    const auto refuse = [&](const QString &code, const QString &message) {
        send(connection, "BACK_MEETING_MARK_ACK",
             {{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("code"), code},
              {QStringLiteral("message"), message}},
             true);
    };
    // 1500 passes; 1500.5 differs from its floor and is refused, as are negative numbers, strings
    // and a missing field.
    if (!offset.isDouble() || value < 0 || value != std::floor(value)) {
        refuse(QStringLiteral("PARAM_INVALID"), QStringLiteral("offsetMs 无效"));
        return;
    }
    // Comes after validation, so a malformed offset does not use up one of the planned refusals.
    if (m_refuseMarks > 0) {
        --m_refuseMarks;
        refuse(QStringLiteral("MARK_FAILED"), m_refuseMarkMessage);
        return;
    }
    // The mark is kept even if answers are switched off: the client hears nothing, yet markOffsets
    // shows it. The id is the list's size after the append, so the first mark is "mark-1".
    meeting.marks.append(qint64(value));
    if (!m_answerMarks)
        return;
    send(connection, "BACK_MEETING_MARK_ACK",
         {{QStringLiteral("status"), QStringLiteral("success")},
          {QStringLiteral("markId"), QStringLiteral("mark-%1").arg(meeting.marks.size())}},
         true);
}

// An unknown meeting gives an empty list, the same as a known one without marks.
QList<qint64> MeetingStreamHub::markOffsets(const QString &meetingId) const
{
    const auto it = m_meetings.constFind(meetingId);
    return it == m_meetings.constEnd() ? QList<qint64>() : it->marks;
}

// Names the speaker of a stored segment: the identity sent, or the meeting's speaker of that name,
// or a new speaker of the meeting. A segment not stored (yet) is refused so the client may retry.
void MeetingStreamHub::renameSpeaker(Connection *connection, const QJsonObject &pdata)
{
    const QString segmentId = pdata.value(QStringLiteral("segmentId")).toString();
    const QString name = pdata.value(QStringLiteral("speakerName")).toString().trimmed();
    QString speakerId = pdata.value(QStringLiteral("speakerId")).toString().trimmed();
    const QJsonObject ids{{QStringLiteral("meetingId"), connection->meetingId}, {QStringLiteral("segmentId"), segmentId}};
    // Each refusal starts from the shared ids, so the client can match it to the segment it asked
    // about.
    const auto refuse = [&](const QString &code, const QString &message) {
        QJsonObject ack = ids;
        ack.insert(QStringLiteral("status"), QStringLiteral("error"));
        ack.insert(QStringLiteral("code"), code);
        ack.insert(QStringLiteral("message"), message);
        send(connection, "BACK_MEETING_SPEAKER_RENAME_ACK", ack, true);
    };
    MeetingState &state = m_gateway.areaState<MeetingState>();
    // Works on MeetingState's meeting, not the hub's entry of the same id. It is null once the
    // recording has ended, and the rename is then refused as not persisted.
    MeetingState::Meeting *meeting = state.liveMeeting(connection->meetingId);
    QJsonObject *segment = nullptr;
    if (meeting) {
        // The pointer refers into the segment list itself so that the new name is written in
        // place; nothing may be added to that list before those writes.
        for (QJsonObject &stored : meeting->segments)
            if (stored.value(QStringLiteral("segmentId")).toString() == segmentId)
                segment = &stored;
    }
    // A planned refusal applies even when the segment exists, and a really missing segment uses
    // one up as well. qMax keeps the counter from going below 0.
    if (m_renameNotPersisted > 0 || !segment) {
        m_renameNotPersisted = qMax(0, m_renameNotPersisted - 1);
        refuse(QStringLiteral("SEGMENT_NOT_PERSISTED"), QStringLiteral("片段尚未保存，请稍后重试"));
        return;
    }
    if (name.isEmpty()) {
        refuse(QStringLiteral("PARAM_INVALID"), QStringLiteral("名称不能为空"));
        return;
    }
    // If several speakers share the name, the last one in the list is taken, as the loop does not
    // stop at a match.
    if (speakerId.isEmpty()) {
        for (const QJsonObject &speaker : std::as_const(meeting->speakers))
            if (speaker.value(QStringLiteral("speakerName")).toString() == name)
                speakerId = speaker.value(QStringLiteral("speakerId")).toString();
    }
    if (speakerId.isEmpty()) {
        speakerId = state.nextId(QStringLiteral("spk"));
        meeting->speakers.append(QJsonObject{{QStringLiteral("speakerId"), speakerId},
                                             {QStringLiteral("speakerName"), name},
                                             {QStringLiteral("kind"), QStringLiteral("CUSTOM_IN_RECORDING")}});
    }
    // Only this segment is changed; others already credited to the same earlier speaker keep their
    // name.
    segment->insert(QStringLiteral("speakerId"), speakerId);
    segment->insert(QStringLiteral("speakerName"), name);
    QJsonObject ack = ids;
    ack.insert(QStringLiteral("status"), QStringLiteral("success"));
    ack.insert(QStringLiteral("speakerId"), speakerId);
    ack.insert(QStringLiteral("speakerName"), name);
    send(connection, "BACK_MEETING_SPEAKER_RENAME_ACK", ack, true);
}

void MeetingStreamHub::storeFrame(const QString &meetingId, Meeting &meeting, qint64 positionMs, const QByteArray &pcm,
                                  bool backfilled)
{
    // A frame is placed by its position on the recording's timeline: one sent again (live or in a
    // backfilled gap) takes the place of the one held.
    if (const auto held = meeting.frames.constFind(positionMs); held != meeting.frames.constEnd()) {
        // duplicates counts every repeat and conflicts those whose bytes differ. The same frame
        // sent three times gives 2 and 0. An identical repeat returns early, so it keeps its first
        // live or backfilled mark and adds nothing to the file.
        ++meeting.duplicates;
        if (*held == pcm)
            return;
        ++meeting.conflicts;
    }
    meeting.frames.insert(positionMs, pcm);
    meeting.backfilled.insert(positionMs, backfilled);
    if (const GatewayStateFolder *state = m_gateway.stateFolder()) {
        // Appended at once, so a stand-in that is killed keeps every frame it had taken.
        QFile file(state->meetingAudioPath(meetingId));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QDataStream out(&file);
            // restoreFrom reads these fields in this order, so both must change together. A
            // replaced frame leaves two records for one position in the file, and the later one
            // wins on reading.
            out << positionMs << backfilled << pcm;
        }
    }
}

// Opening for append creates the file without touching existing content, so a meeting has one
// before its first frame arrives.
void MeetingStreamHub::keepAudioFile(const QString &meetingId)
{
    if (const GatewayStateFolder *state = m_gateway.stateFolder()) {
        QFile file(state->meetingAudioPath(meetingId));
        (void)file.open(QIODevice::WriteOnly | QIODevice::Append);
    }
}

// Rebuilds the frames from the audio files after a start. MeetingState must be restored first,
// because the segment numbering is taken from its live meetings. Marks and the duplicate and
// conflict counts are not in the file and start afresh.
void MeetingStreamHub::restoreFrom(const GatewayStateFolder &state)
{
    for (const QString &meetingId : state.meetingsWithAudio()) {
        // The entry is made before the file is opened, so the meeting can be resumed even if its
        // audio cannot be read.
        Meeting &meeting = m_meetings[meetingId];
        QFile file(state.meetingAudioPath(meetingId));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QDataStream in(&file);
        while (!in.atEnd()) {
            qint64 position = 0;
            bool backfilled = false;
            QByteArray pcm;
            in >> position >> backfilled >> pcm;
            // A record cut short by a kill ends what can be read.
            if (in.status() != QDataStream::Ok)
                break;
            // Inserted directly, since storeFrame would append each record again to the file being
            // read.
            meeting.frames.insert(position, pcm);
            meeting.backfilled.insert(position, backfilled);
        }
        // The segments a live meeting already had go on being counted, so the next run names no
        // segment or interpretation block again: a client would take it for the earlier one and
        // write the new text over it.
        if (const MeetingState::Meeting *live = m_gateway.areaState<MeetingState>().liveMeeting(meetingId)) {
            // speechTick increments before it names, so a highest number of 3 makes the next
            // segment "-seg-4".
            meeting.segmentCount = highestSegmentNumber(meetingId, live->segments);
            meeting.insights.continueAfter(meeting.segmentCount);
        }
    }
}

// Collects loud frames until they add up to segmentSpeechMs, then announces and stores one
// segment. Quiet frames return early without resetting anything, so a pause lengthens a segment's
// span but not its speech time.
void MeetingStreamHub::speechTick(Connection *connection, Meeting &meeting, qint64 positionMs, const QByteArray &pcm)
{
    if (!isSpeechLevel(pcm))
        return;
    if (!meeting.segmentStartMs)
        meeting.segmentStartMs = positionMs;
    meeting.speechMs += frameMs;
    meeting.lastSpeechEndMs = positionMs + frameMs;
    if (meeting.speechMs < segmentSpeechMs)
        return;
    // The span runs from the first loud frame to the end of the last: 0 to 3000 reads "Speech
    // 00:00.000 to 00:03.000". The start sent to the client is in whole seconds, so 12750 becomes
    // "12", while MeetingState gets milliseconds.
    const qint64 start = *meeting.segmentStartMs;
    const QString id = QStringLiteral("%1-seg-%2").arg(connection->meetingId).arg(++meeting.segmentCount);
    const QString text = QStringLiteral("Speech %1 to %2").arg(clockText(start), clockText(meeting.lastSpeechEndMs));
    const QString startText = QString::number(start / 1000);
    send(connection, "BACK_MEETING_ASR_TEXT",
         {{QStringLiteral("segmentId"), id},
          {QStringLiteral("isEnd"), true},
          {QStringLiteral("segmentStartTime"), startText},
          {QStringLiteral("fixedText"), text},
          {QStringLiteral("tmpText"), QString()}});
    send(connection, "BACK_MEETING_SEGMENT_COMPLETE",
         {{QStringLiteral("segmentId"), id},
          {QStringLiteral("text"), text},
          {QStringLiteral("segmentStartTime"), startText},
          {QStringLiteral("speakerId"), QStringLiteral("spk-1")},
          {QStringLiteral("speakerName"), QStringLiteral("Speaker 1")}});
    // Stored within the same call as the announcement, so a rename the client sends on seeing this
    // id finds the segment.
    m_gateway.areaState<MeetingState>().addLiveSegment(connection->meetingId,
                                                       {{QStringLiteral("segmentId"), id},
                                                        {QStringLiteral("text"), text},
                                                        {QStringLiteral("speakerId"), QStringLiteral("spk-1")},
                                                        {QStringLiteral("speakerName"), QStringLiteral("Speaker 1")},
                                                        {QStringLiteral("startTime"), start},
                                                        {QStringLiteral("endTime"), meeting.lastSpeechEndMs}});
    // Insight packets follow the segment they refer to, so the client already knows its id.
    for (const MeetingLivePacket &packet : meeting.insights.onSegment({id, text, startText, start, meeting.lastSpeechEndMs}))
        send(connection, packet.event, packet.pdata);
    // Both are cleared together; a start left in place would make the next segment begin at this
    // one's start.
    meeting.speechMs = 0;
    meeting.segmentStartMs.reset();
}

void MeetingStreamHub::send(Connection *connection, const char *event, const QJsonObject &data, bool isAck)
{
    if (m_silent)
        return;
    const QString text = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("event"), QLatin1String(event)},
                                  {QStringLiteral("payload"), QJsonObject{{QStringLiteral("pdata"), data}}}})
            .toJson(QJsonDocument::Compact));
    QWebSocket *ws = connection->socket.get();
    // Only acks are delayed, so other messages can overtake them.
    if (isAck && m_ackDelayMs > 0) {
        QPointer<QWebSocket> guard(ws);
        // The socket may be gone when the timer fires, hence the guard; silence is checked again
        // because it may have begun in the meantime.
        QTimer::singleShot(m_ackDelayMs, this, [this, guard, text] {
            if (guard && !m_silent)
                guard->sendTextMessage(text);
        });
        return;
    }
    ws->sendTextMessage(text);
}

void MeetingStreamHub::closeConnection(Connection *connection)
{
    // Makes a second call harmless: the pointer is only compared with the list and not followed,
    // so it may already have been freed.
    if (!m_connections.removeOne(connection))
        return;
    connection->socket->disconnect(this);
    // The socket is inside its own signal; let it finish before it goes.
    connection->socket.release()->deleteLater();
    // Frees the connection last, after its socket has been cut from the hub and released.
    std::unique_ptr<Connection> owned(connection);
}

void MeetingStreamHub::dropAll()
{
    // Iterates over a copy because closeConnection removes entries from the list.
    const QList<Connection *> open = m_connections;
    for (Connection *c : open) {
        // abort may emit disconnected and so run closeConnection at once; the call after it then
        // finds nothing to remove.
        c->socket->abort();
        closeConnection(c);
    }
}

// Only the change from silent to not silent drops connections; repeating either setting does
// nothing more.
void MeetingStreamHub::setSilent(bool silent)
{
    const bool wasSilent = std::exchange(m_silent, silent);
    // A connection that lost data on the way cannot carry on as if nothing happened.
    if (wasSilent && !silent)
        dropAll();
}

void MeetingStreamHub::refuseHandshakes(int status, int count)
{
    m_refuseStatus = status;
    // Status 0 switches refusals off and clears the count as well.
    m_refuseCount = status == 0 ? 0 : count;
}

void MeetingStreamHub::setStallHandshakes(bool stall)
{
    m_stall = stall;
    if (!stall) {
        // Held handshakes are aborted rather than completed, so those clients must connect again.
        // Some may have left already and been deleted, which the QPointer shows as null.
        for (const QPointer<QTcpSocket> &s : std::as_const(m_stalled))
            if (s)
                s->abort();
        m_stalled.clear();
    }
}

void MeetingStreamHub::setAckDelayMs(int ms)
{
    // Applies to acks sent from now on; those already waiting keep their old delay. Negative
    // values count as 0.
    m_ackDelayMs = qMax(0, ms);
}

// Clears the injected faults and drops the connections as a server restart would. Meetings,
// objects and logs are kept, so a client can resume its meeting afterwards.
void MeetingStreamHub::restart()
{
    m_silent = false;
    m_ackDelayMs = 0;
    m_renameNotPersisted = 0;
    m_answerHeartbeats = true;
    m_answerMarks = true;
    m_refuseMarks = 0;
    refuseHandshakes(0);
    setStallHandshakes(false);
    dropAll();
}

// The returned text is the key that backfill looks up as fileOSSURL; the counter keeps two uploads
// of equal bytes apart.
QString MeetingStreamHub::putObject(const QByteArray &bytes)
{
    const QString url = QStringLiteral("https://oss.standin.local/quarnasst/zelt/meeting/object-%1.pcm").arg(m_nextObject++);
    m_objects.insert(url, bytes);
    return url;
}

bool MeetingStreamHub::backfill(const QString &meetingId, const QJsonArray &audioList, QString *error)
{
    const auto it = m_meetings.find(meetingId);
    if (it == m_meetings.end()) {
        *error = QStringLiteral("MEETING_NOT_FOUND");
        return false;
    }
    // Entries are all checked before any is stored, so one bad entry leaves the meeting unchanged.
    QList<std::tuple<qint64, QByteArray>> ranges;
    for (const QJsonValue &value : audioList) {
        const QJsonObject entry = value.toObject();
        const qint64 start = entry.value(QStringLiteral("startTime")).toInteger(-1);
        const qint64 end = entry.value(QStringLiteral("endTime")).toInteger(-1);
        const QString reference = entry.value(QStringLiteral("fileOSSURL")).toString();
        const auto placed = m_objects.constFind(reference);
        // Gap files the client put into the object store itself, or ones placed by a test.
        const std::optional<QByteArray> object = placed != m_objects.constEnd()
            ? std::optional(*placed)
            : m_gateway.areaState<ObjectStoreState>().objectForReference(reference);
        if (!object) {
            *error = QStringLiteral("OBJECT_NOT_FOUND");
            return false;
        }
        // A range must be whole frames and match the object's size exactly. Were frameMs 100, the
        // range 2000 to 2300 would need three frames of bytes, placed at 2000, 2100 and 2200.
        // Missing times read as -1 and fail here.
        if (start < 0 || end <= start || (end - start) % frameMs != 0 || object->size() % frameBytes != 0
            || object->size() / frameBytes != (end - start) / frameMs) {
            *error = QStringLiteral("BAD_RANGE");
            return false;
        }
        ranges.append({start, *object});
    }
    for (const auto &[start, bytes] : ranges) {
        for (qint64 i = 0; i * frameBytes < bytes.size(); ++i)
            storeFrame(meetingId, *it, start + i * frameMs, bytes.mid(i * frameBytes, frameBytes), true);
    }
    // The end may have moved past what the stop reported, so MeetingState is told the new length.
    m_gateway.areaState<MeetingState>().noteRecordedLength(meetingId, it->endMs());
    return true;
}

MeetingStreamHub::AudioReport MeetingStreamHub::audioReport(const QString &meetingId) const
{
    AudioReport report;
    const auto it = m_meetings.constFind(meetingId);
    if (it == m_meetings.constEnd())
        return report;
    report.duplicates = it->duplicates;
    report.conflicts = it->conflicts;
    report.endMs = it->endMs();
    qint64 expected = 0;
    // Finding holes relies on visiting positions in ascending order. Were frameMs 100, frames at
    // 0, 100 and 300 would give one hole from 200 to 300. The joined audio leaves holes out, so
    // after one a byte offset no longer equals a time.
    for (auto f = it->frames.constBegin(); f != it->frames.constEnd(); ++f) {
        if (f.key() != expected)
            report.holes.append({expected, f.key()});
        report.pcm += f.value();
        expected = f.key() + frameMs;
        if (it->backfilled.value(f.key()))
            ++report.backfilledFrames;
        else
            ++report.liveFrames;
    }
    return report;
}

// Counts distinct positions, so a frame sent again does not raise it; an unknown meeting gives 0.
int MeetingStreamHub::frameCount(const QString &meetingId) const
{
    const auto it = m_meetings.constFind(meetingId);
    return it == m_meetings.constEnd() ? 0 : int(it->frames.size());
}

int MeetingStreamHub::openConnectionCount() const
{
    return int(m_connections.size());
}

} // namespace vexo::gateway
