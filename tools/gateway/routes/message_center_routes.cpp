/*
 * Serves a message center where each user has an inbox in memory that clients page through, mark
 * as read and clear, and that control routes fill, dump or push to. A client request passes
 * forSignedInUser, which checks the session and the named user, then forUser, which looks up the
 * inbox and calls the route's lambda; control requests enter at forUser directly. The routes share
 * one MessageCenterState, so a pushed message shows up in the next list. Nothing sorts an inbox:
 * list order is insertion order, so code that adds messages has to put the newest first.
 */
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/demo_cloud_usage.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/meeting_state.h"
#include "tools/gateway/push_state.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vexo::gateway {

namespace {

const QString kMessageCenterBase = QStringLiteral("/quarnasst-management/api/v0/message-center/");
const QString kControl = QStringLiteral("/__control/message-center/");

QString serverTime(const QDateTime &at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Each user's messages, newest first, in the server's JSON form.
struct MessageCenterState
{
    struct Inbox
    {
        QList<QJsonObject> items;
        // Set on the first access, seeded or not, and not reset later. It tells an inbox that was
        // emptied from one not filled yet; testing items.isEmpty() instead would bring the demo
        // messages back after a clear.
        bool prepared = false;
    };

    QHash<QString, Inbox> byUser;
    int serial = 0;

    // The counter is shared by all users and goes up before use: the first id is msg-00001, the
    // twelfth msg-00012. Past 99999 the number just grows wider.
    QString nextId() { return QStringLiteral("msg-%1").arg(++serial, 5, 10, QLatin1Char('0')); }

    // Creates the inbox on first sight and returns a reference into byUser, so handlers edit the
    // stored list directly. Inserting another user can move the hash's entries, so don't keep the
    // reference beyond the request.
    QList<QJsonObject> &itemsOf(const QString &userId, bool seeded)
    {
        Inbox &inbox = byUser[userId];
        if (!inbox.prepared) {
            inbox.prepared = true;
            if (seeded)
                inbox.items = demoItems(QDateTime::currentDateTime());
        }
        return inbox.items;
    }

    // Builds an unread message whose type follows from index % 3. Index 0 gives a meeting message
    // titled Message 1 with relatedId m1 and landingPage meeting:m1; index 1 gives a system
    // message and index 2 a translation, both without a link.
    QJsonObject generated(int index, const QDateTime &createdAt)
    {
        QJsonObject item{{"messageId", nextId()},
                         {"type", index % 3 == 0 ? "meeting" : (index % 3 == 1 ? "system" : "translation")},
                         {"title", QStringLiteral("Message %1").arg(index + 1)},
                         {"body", QStringLiteral("Body of message %1").arg(index + 1)},
                         {"createdAt", serverTime(createdAt)}};
        if (index % 3 == 0) {
            item.insert("relatedId", QStringLiteral("m%1").arg(index + 1));
            item.insert("landingPage", QStringLiteral("meeting:m%1").arg(index + 1));
        }
        return item;
    }

    // A month of a plausible inbox: finished minutes, translations, notices; the older ones read.
    QList<QJsonObject> demoItems(const QDateTime &now)
    {
        struct Demo
        {
            const char *type;
            QString title;
            QString body;
            const char *related;
            QString relatedTitle;
            // The rows of demos run from the smallest age to the largest, because they are
            // appended as they stand and the inbox has to be newest first.
            qint64 minutesAgo;
        };
        // The notices about meetings name the seeded meetings, so each opens one that exists.
        const QList<MeetingState::DemoMeeting> &meetings = MeetingState::demoMeetings();
        // The rows below read meetings 0 to 3 through at(), so demoMeetings has to hold at least
        // four entries.
        const auto meetingTitle = [&](int i) { return QString::fromUtf8(meetings.at(i).title); };
        const QList<Demo> demos{
            {"meeting", QStringLiteral("会议纪要已生成"), QStringLiteral("「%1」的纪要、待办和要点已整理完成，点击查看。").arg(meetingTitle(0)),
             meetings.at(0).meetingId, meetingTitle(0), 3},
            {"translation", QStringLiteral("翻译已完成"), QStringLiteral("「%1 · 英文」的全文翻译已就绪。").arg(meetingTitle(3)), nullptr, {}, 42},
            {"meeting", QStringLiteral("录音转写完成"), QStringLiteral("「%1」共 45 分钟，转写已完成。").arg(meetingTitle(1)),
             meetings.at(1).meetingId, meetingTitle(1), 130},
            {"system", QStringLiteral("云空间即将用完"),
             QStringLiteral("你的云空间已使用 %1%，可在设置中清理或扩容。").arg(kDemoCloudUsedPercent), nullptr, {}, 60 * 20},
            {"meeting", QStringLiteral("会议纪要已生成"), QStringLiteral("「%1」的纪要已整理完成。").arg(meetingTitle(2)),
             meetings.at(2).meetingId, meetingTitle(2), 60 * 26},
            {"system", QStringLiteral("新功能：面对面互译"), QStringLiteral("现在可以在桌面端与对方实时双向互译。"), nullptr, {}, 60 * 30},
        };
        QList<QJsonObject> items;
        for (const Demo &demo : demos) {
            QJsonObject item{{"messageId", nextId()},
                             {"type", demo.type},
                             {"title", demo.title},
                             {"body", demo.body},
                             {"createdAt", serverTime(now.addSecs(-60 * demo.minutesAgo))}};
            if (demo.related) {
                item.insert("relatedId", QString::fromLatin1(demo.related));
                item.insert("relatedTitle", demo.relatedTitle);
                item.insert("landingPage", QStringLiteral("meeting:") + QString::fromLatin1(demo.related));
            }
            // Messages older than 1440 minutes are marked as read five minutes after they arrived.
            // The one from 60 * 26 = 1560 minutes ago gets a readAt 1555 minutes back; the one
            // from 1200 minutes ago stays unread.
            if (demo.minutesAgo > 60 * 24)
                item.insert("readAt", serverTime(now.addSecs(-60 * (demo.minutesAgo - 5))));
            items.append(item);
        }
        // Enough older ones that the list pages; those about a meeting open a seeded one.
        for (int i = 0; i < 20; ++i) {
            // Starts two days back, behind the oldest row above at 1800 minutes, and goes one day
            // further per step, which keeps the order. With the six rows above this makes 26
            // messages, so at 20 a page the second page holds six.
            QJsonObject item = generated(i, now.addDays(-2 - i));
            if (item.contains("relatedId")) {
                // Meeting messages sit at i = 0, 3, 6 and so on, so i / 3 counts them 0, 1, 2 and
                // the remainder wraps round the seeded meetings. The inserts replace the m1-style
                // link that generated made up.
                const MeetingState::DemoMeeting &meeting = meetings.at(i / 3 % meetings.size());
                item.insert("relatedId", QString::fromLatin1(meeting.meetingId));
                item.insert("relatedTitle", QString::fromUtf8(meeting.title));
                item.insert("landingPage", QStringLiteral("meeting:") + QString::fromLatin1(meeting.meetingId));
            }
            // This split by i % 3 has to match the one in generated, or the title would contradict
            // the type set there.
            item.insert("title", i % 3 == 0 ? QStringLiteral("会议纪要已生成") : (i % 3 == 1 ? QStringLiteral("系统通知")
                                                                                               : QStringLiteral("翻译已完成")));
            item.insert("body", QStringLiteral("第 %1 条较早的通知。").arg(i + 1));
            item.insert("readAt", serverTime(now.addDays(-1 - i)));
            items.append(item);
        }
        return items;
    }
};

QString userIdOf(const QJsonObject &body)
{
    const QJsonValue value = body.value(QStringLiteral("userId"));
    // Takes the id as a JSON number or as text, so 42 and "42" name the same inbox. A missing id
    // gives an empty string, which forUser refuses.
    return (value.isDouble() ? QString::number(value.toInteger()) : value.toString()).trimmed();
}

// Runs the handler for a request whose body names a user; refuses it otherwise.
template<class Handler>
GatewayServer::RouteHandler forUser(GatewayServer &server, Handler handler)
{
    return [&server, handler](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const QJsonObject body = request.bodyObject();
        const QString userId = userIdOf(body);
        if (userId.isEmpty()) {
            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("userId required"));
            return;
        }
        MessageCenterState &state = server.areaState<MessageCenterState>();
        // The demo messages link to seeded meetings, so this user's meetings are seeded before
        // itemsOf builds the inbox.
        if (server.isSeeded())
            server.areaState<MeetingState>().seedDemo(userId);
        handler(state, state.itemsOf(userId, server.isSeeded()), body, responder);
    };
}

// The client's routes: the session comes first, as on every signed-in route of the real gateway.
template<class Handler>
GatewayServer::RouteHandler forSignedInUser(GatewayServer &server, Handler handler)
{
    return [&server, inner = forUser(server, std::move(handler))](const GatewayRequest &request,
                                                                  QHttpServerResponder &&responder) {
        // Checked before the body is read, so a caller without a session is not told about bad
        // parameters.
        const std::optional<QString> user = requireSession(server, request, responder);
        if (!user)
            return;
        // The body's user must be the caller; the real gateway refuses another user's id.
        const QString named = userIdOf(request.bodyObject());
        // An empty id goes on to inner, which answers PARAM_INVALID; FORBIDDEN is kept for an id
        // that differs from the session's. Naming the user in the body is therefore required even
        // with a session.
        if (!named.isEmpty() && named != *user) {
            writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("userId does not match the session"));
            return;
        }
        inner(request, std::move(responder));
    };
}

} // namespace

// The message center: paged list, read marks and clearing, with controls to fill an inbox and to
// deliver a new message (which also goes out on the silent-push stream).
void register_message_center_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    using Items = QList<QJsonObject>;

    server.addRoute(Method::Post, kMessageCenterBase + QStringLiteral("list"),
                    forSignedInUser(server, [](MessageCenterState &, Items &items, const QJsonObject &body,
                                       QHttpServerResponder &responder) {
                        const int pageId = bodyInt(body.value(QStringLiteral("pageId")), 1);
                        const int pageSize = bodyInt(body.value(QStringLiteral("pageSize")), 20);
                        // The loop below relies on this check: a pageId of 0 would make its start
                        // negative and index before the list.
                        if (pageId < 1 || pageSize < 1 || pageSize > 100) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("bad page"));
                            return;
                        }
                        QJsonArray content;
                        // Widened before the multiplication, so that on a 64-bit build a large
                        // pageId can't overflow int. With 26 messages and 20 a page, page 2 covers
                        // indexes 20 to 25; a page past the end returns no content but still
                        // reports totalCount.
                        const qsizetype from = qsizetype(pageId - 1) * pageSize;
                        for (qsizetype i = from; i < items.size() && i < from + pageSize; ++i)
                            content.append(items[i]);
                        writeOk(responder, QJsonObject{{"pageContent", content},
                                                       {"pageId", pageId},
                                                       {"pageSize", pageSize},
                                                       {"totalCount", int(items.size())}});
                    }));

    server.addRoute(Method::Post, kMessageCenterBase + QStringLiteral("read"),
                    forSignedInUser(server, [](MessageCenterState &, Items &items, const QJsonObject &body,
                                       QHttpServerResponder &responder) {
                        const QString messageId = body.value(QStringLiteral("messageId")).toString().trimmed();
                        for (QJsonObject &item : items) {
                            if (item.value(QStringLiteral("messageId")).toString() != messageId)
                                continue;
                            // A message read before keeps its first readAt and the call still
                            // succeeds, so a client may repeat it.
                            if (item.value(QStringLiteral("readAt")).toString().isEmpty())
                                item.insert(QStringLiteral("readAt"), serverTime(QDateTime::currentDateTime()));
                            writeOk(responder);
                            return;
                        }
                        writeFailure(responder, QStringLiteral("MESSAGE_NOT_FOUND"), QStringLiteral("no such message"));
                    }));

    server.addRoute(Method::Post, kMessageCenterBase + QStringLiteral("read-all"),
                    forSignedInUser(server, [](MessageCenterState &, Items &items, const QJsonObject &,
                                       QHttpServerResponder &responder) {
                        const QString now = serverTime(QDateTime::currentDateTime());
                        for (QJsonObject &item : items) {
                            if (item.value(QStringLiteral("readAt")).toString().isEmpty())
                                item.insert(QStringLiteral("readAt"), now);
                        }
                        writeOk(responder);
                    }));

    server.addRoute(Method::Post, kMessageCenterBase + QStringLiteral("clear"),
                    forSignedInUser(server, [](MessageCenterState &, Items &items, const QJsonObject &,
                                       QHttpServerResponder &responder) {
                        // Read and unread messages go alike. The inbox stays prepared, so a seeded
                        // gateway does not refill it on the next request.
                        items.clear();
                        writeOk(responder);
                    }));

    // {"userId", "items": [...]} replaces the inbox as given; {"userId", "count": n} fills it with n
    // generated messages, newest first, one hour apart.
    server.addRoute(Method::Post, kControl + QStringLiteral("items"),
                    forUser(server, [](MessageCenterState &state, Items &items, const QJsonObject &body,
                                       QHttpServerResponder &responder) {
                        // By now itemsOf has built the demo messages of a new user on a seeded
                        // gateway, and those used up 26 ids. For the gateway's first user the
                        // first generated message is then msg-00027. An items array wins over
                        // count when both are given.
                        items.clear();
                        if (body.value(QStringLiteral("items")).isArray()) {
                            // Nothing is filled in or sorted here: the sender has to give ids and
                            // times, newest first. An element that is not an object is stored as
                            // an empty one.
                            for (const QJsonValue &value : body.value(QStringLiteral("items")).toArray())
                                items.append(value.toObject());
                        } else {
                            const QDateTime now = QDateTime::currentDateTime();
                            const int count = bodyInt(body.value(QStringLiteral("count")), 0);
                            // Index 0 gets the latest time: a count of 3 gives messages from now,
                            // one hour ago and two hours ago. A count of 0 or less adds none.
                            for (int i = 0; i < count; ++i)
                                items.append(state.generated(i, now.addSecs(-3600LL * i)));
                        }
                        writeOk(responder, QJsonObject{{"totalCount", int(items.size())}});
                    }));

    // {"userId"}: the inbox as stored.
    server.addRoute(Method::Post, kControl + QStringLiteral("state"),
                    forUser(server, [](MessageCenterState &, Items &items, const QJsonObject &,
                                       QHttpServerResponder &responder) {
                        QJsonArray all;
                        for (const QJsonObject &item : std::as_const(items))
                            all.append(item);
                        writeOk(responder, QJsonObject{{"items", all}});
                    }));

    // {"userId", "item": {type, title, body?, relatedId?, relatedTitle?, landingPage?}}: a new
    // message at the top, sent on the user's silent-push streams as a "message" event.
    server.addRoute(Method::Post, kControl + QStringLiteral("push"),
                    forUser(server, [&server](MessageCenterState &state, Items &items, const QJsonObject &body,
                                              QHttpServerResponder &responder) {
                        const QString userId = userIdOf(body);
                        QJsonObject item = body.value(QStringLiteral("item")).toObject();
                        if (item.value(QStringLiteral("messageId")).toString().isEmpty())
                            item.insert(QStringLiteral("messageId"), state.nextId());
                        if (item.value(QStringLiteral("type")).toString().isEmpty())
                            item.insert(QStringLiteral("type"), QStringLiteral("system"));
                        if (item.value(QStringLiteral("createdAt")).toString().isEmpty())
                            item.insert(QStringLiteral("createdAt"), serverTime(QDateTime::currentDateTime()));
                        item.remove(QStringLiteral("readAt"));
                        // Goes first whatever its createdAt says. It is stored before the
                        // broadcast, so the list shows it even when no stream receives the event.
                        items.prepend(item);
                        // The event has an id of its own, so msg-00027 becomes push-msg-00027. The
                        // read route needs the plain id inside item.
                        QJsonObject event{{"messageId", QStringLiteral("push-") + item.value("messageId").toString()},
                                          {"kind", "message"},
                                          {"action", "created"},
                                          {"params", QJsonObject{}},
                                          {"item", item}};
                        if (item.contains(QStringLiteral("landingPage")))
                            event.insert(QStringLiteral("landingPage"), item.value(QStringLiteral("landingPage")));
                        // A blank line ends a server-sent event, and the JSON has to fit on its
                        // single data line. The compact form has no line breaks; indented JSON
                        // would break the frame.
                        const QByteArray frame =
                            "event: message\ndata: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
                        const int reached = server.areaState<PushState>().broadcast(frame, userId);
                        writeOk(responder, QJsonObject{{"item", item}, {"reached", reached}});
                    }));
}

} // namespace vexo::gateway
