/*
 * Exercises the gateway's message center over HTTP: listing, paging, clearing, pushing, session
 * checks, and whether seeded notices agree with the seeded meetings and storage figures. Requests
 * have two layers: post signs in as the user named in the body, while postAs takes body, user and
 * token separately so that a test can make them disagree. Tokens come straight from the gateway's
 * account state instead of a login call.
 */
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/account_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using vexo::test::waitUntil;

namespace {

class MessageCenterRoutes : public vexo::test::GatewayFixture
{
protected:
    // Signed in as the body's user (controls need no session).
    QJsonObject post(const QString &path, const QJsonObject &body)
    {
        const QString userId = body.value("userId").toString();
        // An empty id sends no session at all. A client route called through here without userId
        // in the body would therefore meet a missing session before a missing parameter.
        return postAs(path, body, userId, userId.isEmpty() ? QString() : tokenOf(userId));
    }
    // An empty userId or token leaves its header out, which is how a test sends a request with no
    // session. The HTTP status is written only when a pointer is given.
    QJsonObject postAs(const QString &path, const QJsonObject &body, const QString &userId, const QString &token,
                       int *status = nullptr)
    {
        QNetworkAccessManager nam;
        QNetworkRequest request(baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("x-platform-type", "5");
        if (!userId.isEmpty())
            request.setRawHeader("x-user-id", userId.toUtf8());
        if (!token.isEmpty())
            request.setRawHeader("x-user-token", token.toUtf8());
        // Declared after nam, so the reply is deleted before the manager that is its parent.
        std::unique_ptr<QNetworkReply> reply(nam.post(request, QJsonDocument(body).toJson()));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    QString tokenOf(const QString &userId)
    {
        auto &accounts = gateway().areaState<vexo::gateway::AccountState>();
        // Issues one token per user and reuses it for the rest of the test, with the same 5 that
        // the requests send as x-platform-type.
        if (!tokens.contains(userId))
            tokens.insert(userId, accounts.issueToken(userId, 5));
        return tokens.value(userId);
    }
    QJsonObject getAs(const QString &path, const QString &userId)
    {
        QNetworkAccessManager nam;
        QNetworkRequest request(baseUrl().resolved(QUrl(path)));
        request.setRawHeader("x-platform-type", "5");
        request.setRawHeader("x-user-id", userId.toUtf8());
        request.setRawHeader("x-user-token", tokenOf(userId).toUtf8());
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    QHash<QString, QString> tokens;
    QJsonObject list(const QString &userId, int pageId = 1)
    {
        return post(QStringLiteral("/quarnasst-management/api/v0/message-center/list"),
                    {{"userId", userId}, {"pageId", pageId}, {"pageSize", 20}})
            .value("resContent")
            .toObject();
    }
};

} // namespace

TEST_F(MessageCenterRoutes, InboxesStartEmptyUnlessSeededAndStayPerUser)
{
    // Listing u1 now settles its inbox while the flag is off; the later check on u1 depends on
    // this order.
    EXPECT_EQ(list("u1").value("totalCount").toInt(), 0);
    gateway().setSeeded(true);
    const QJsonObject seeded = list("u2");
    EXPECT_GT(seeded.value("totalCount").toInt(), 20); // enough to page
    const QJsonArray first = seeded.value("pageContent").toArray();
    ASSERT_EQ(first.size(), 20);
    int unreadMeetings = 0;
    for (const QJsonValue &v : first) {
        const QJsonObject item = v.toObject();
        EXPECT_FALSE(item.value("messageId").toString().isEmpty());
        EXPECT_FALSE(item.value("createdAt").toString().isEmpty());
        // Unread is shown by the absence of readAt, so the key itself is tested and not its value.
        if (item.value("type") == "meeting" && !item.contains("readAt")) {
            ++unreadMeetings;
            EXPECT_TRUE(item.value("landingPage").toString().startsWith("meeting:"));
        }
    }
    EXPECT_GT(unreadMeetings, 0);
    // u1 was seen before the flag: it keeps its empty inbox.
    EXPECT_EQ(list("u1").value("totalCount").toInt(), 0);

    post("/quarnasst-management/api/v0/message-center/clear", {{"userId", "u2"}});
    EXPECT_EQ(list("u2").value("totalCount").toInt(), 0);
}

TEST_F(MessageCenterRoutes, RefusesCallsWithoutAUserOrWithABadPage)
{
    // postAs keeps the session valid, so the missing userId in the body is the only thing wrong.
    EXPECT_EQ(postAs("/quarnasst-management/api/v0/message-center/list", {{"pageId", 1}}, "u", tokenOf("u")).value("resCode"),
              "PARAM_INVALID");
    // Pages count from 1, so 0 is out of range.
    EXPECT_EQ(post("/quarnasst-management/api/v0/message-center/list", {{"userId", "u"}, {"pageId", 0}})
                  .value("resCode"),
              "PARAM_INVALID");
    EXPECT_EQ(post("/quarnasst-management/api/v0/message-center/read", {{"userId", "u"}, {"messageId", "x"}})
                  .value("resCode"),
              "MESSAGE_NOT_FOUND");
}

TEST_F(MessageCenterRoutes, APushedMessageLeadsTheListUnread)
{
    post("/__control/message-center/items", {{"userId", "u3"}, {"count", 2}});
    const QJsonObject pushed = post("/__control/message-center/push",
                                    {{"userId", "u3"}, {"item", QJsonObject{{"title", "新消息"}, {"readAt", "x"}}}});
    EXPECT_EQ(pushed.value("resContent").toObject().value("reached").toInt(), 0); // no stream open
    const QJsonArray items = list("u3").value("pageContent").toArray();
    ASSERT_EQ(items.size(), 3);
    const QJsonObject top = items[0].toObject();
    EXPECT_EQ(top.value("title"), "新消息");
    // The pushed item names no type and brings its own readAt. It comes back as system and without
    // readAt, so a push can't arrive already read.
    EXPECT_EQ(top.value("type"), "system");
    EXPECT_FALSE(top.contains("readAt"));
}

// Every client route of the message center wants a session the gateway issued, as the real one does.
TEST_F(MessageCenterRoutes, AnswersSessionExpiredToMissingForgedAndRevokedTokens)
{
    const QString good = tokenOf("u4");
    auto &accounts = gateway().areaState<vexo::gateway::AccountState>();
    // Issued directly and not through tokenOf, which would cache the revoked token and hand it out
    // again.
    const QString revoked = accounts.issueToken("u5", 5);
    accounts.revokeTokens("u5", 5);
    const struct
    {
        const char *name;
        QString userId;
        QString token;
    } sessions[] = {
        {"no session", {}, {}},
        {"forged token", "u4", "made-up"},
        {"another user's token", "u5", good},
        {"revoked token", "u5", revoked},
    };
    for (const char *route : {"list", "read", "read-all", "clear"}) {
        const QString path = QStringLiteral("/quarnasst-management/api/v0/message-center/") + route;
        for (const auto &session : sessions) {
            SCOPED_TRACE(std::string(route) + ": " + session.name);
            int status = 0;
            // One body serves all four routes: pageId is there for list and messageId for read.
            const QJsonObject answer = postAs(path, {{"userId", session.userId}, {"pageId", 1}, {"messageId", "x"}},
                                              session.userId, session.token, &status);
            EXPECT_EQ(status, 401);
            EXPECT_EQ(answer.value("resCode"), "UNAUTHORIZED");
        }
        int status = 0;
        // The same routes accept a good session, so the 401s above come from the session alone.
        // The messageId is unknown, yet read must still answer 200: that kind of refusal is told
        // by resCode, not by the HTTP status.
        postAs(path, {{"userId", "u4"}, {"pageId", 1}, {"pageSize", 20}, {"messageId", "x"}}, "u4", good, &status);
        EXPECT_EQ(status, 200) << route;
    }
}

// A seeded gateway tells one story: every notice about a meeting opens a meeting the user has, and
// the cloud usage in the notice is the one the capacity and the storage summary report.
TEST_F(MessageCenterRoutes, SeededNoticesAgreeWithTheSeededMeetingsAndCloudUsage)
{
    gateway().setSeeded(true);
    QJsonArray all;
    // At 20 a page this gathers up to 60 notices, and a short or empty page just adds fewer.
    for (int page = 1; page <= 3; ++page) {
        for (const QJsonValue &v : list("u7", page).value("pageContent").toArray())
            all.append(v);
    }
    ASSERT_GT(all.size(), 20);
    int meetingNotices = 0;
    QString usageNotice;
    for (const QJsonValue &v : all) {
        const QJsonObject item = v.toObject();
        if (item.value("title") == QStringLiteral("云空间即将用完"))
            usageNotice = item.value("body").toString();
        const QString landing = item.value("landingPage").toString();
        if (!landing.startsWith("meeting:"))
            continue;
        ++meetingNotices;
        // Drops the eight characters of the prefix, so meeting:abc gives abc.
        const QString id = landing.mid(8);
        EXPECT_EQ(item.value("relatedId").toString(), id);
        const QJsonObject detail = getAs("/quarnasst-meeting/v0/meeting/" + id, "u7");
        EXPECT_EQ(detail.value("resCode").toString(), "OK") << id.toStdString();
        EXPECT_EQ(detail.value("resContent").toObject().value("meetingId").toString(), id);
        EXPECT_EQ(detail.value("resContent").toObject().value("title").toString(), item.value("relatedTitle").toString())
            << id.toStdString();
    }
    // Without this floor the loop would pass even if no notice pointed at a meeting.
    EXPECT_GT(meetingNotices, 3);

    const QJsonObject capacity =
        getAs("/quarnasst-management/api/v0/private-cloud/space/capacity/info?userId=u7", "u7").value("resContent").toObject();
    const QJsonObject summary =
        getAs("/quarnasst-management/api/v0/private-cloud/space/home/storage-summary", "u7").value("resContent").toObject();
    const int percent = capacity.value("usedPercent").toInt();
    // An absent field reads as 0 through toInt(), so this keeps two missing percentages from
    // passing as agreement.
    EXPECT_GT(percent, 0);
    EXPECT_EQ(summary.value("usedPercent").toInt(), percent);
    // Compared as doubles because toInt() gives 0 for a number beyond the int range, and two large
    // sizes would then match by accident.
    EXPECT_EQ(summary.value("usedBytes").toDouble(), capacity.value("usedBytes").toDouble());
    // A percent of 93 makes the search text 93%. If no notice had the expected title, usageNotice
    // is still empty and this fails.
    EXPECT_TRUE(usageNotice.contains(QStringLiteral("%1%").arg(percent))) << usageNotice.toStdString();
}

// Another user's id in the body or query is refused, as the real gateway does.
TEST_F(MessageCenterRoutes, AnotherUsersIdIsRefused)
{
    // The session of u8 is valid and only the body names someone else, so the answer is FORBIDDEN
    // and not UNAUTHORIZED.
    EXPECT_EQ(postAs("/quarnasst-management/api/v0/message-center/list", {{"userId", "u9"}, {"pageId", 1}}, "u8", tokenOf("u8"))
                  .value("resCode"),
              "FORBIDDEN");
    // The same rule holds for an id in a GET's query string, on a route outside the message
    // center.
    EXPECT_EQ(getAs("/quarnasst-management/api/v0/private-cloud/space/capacity/info?userId=u9", "u8").value("resCode"),
              "FORBIDDEN");
}
