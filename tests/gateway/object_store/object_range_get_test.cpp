/*
 * Checks how the object store answers ranged downloads over real HTTP. The fixture puts one
 * 20-byte object straight into the store's state, and each request fetches it through a freshly
 * signed URL. One test walks a table of Range headers and compares status, headers and body. The
 * other first posts a fault to the control route, then shows that it affects just the counted
 * number of requests.
 */
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/object_store_state.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

using vexo::gateway::ObjectStoreState;
using vexo::test::GatewayFixture;
using vexo::test::waitUntil;

namespace {

struct RangeCase
{
    const char *name;
    QByteArray range; // empty: no Range header
    int status;
    QByteArray body;
    QByteArray contentRange; // empty: none expected
};

// No byte repeats, so a range that is off by one shows up in the body: offset 2 is '2' and offset
// 15 is 'f'.
const QByteArray kBody = "0123456789abcdefghij"; // 20 bytes

} // namespace

class ObjectRangeGet : public GatewayFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, since the next statement already works on the gateway.
        GatewayFixture::SetUp();
        gateway().areaState<ObjectStoreState>().objects.insert(
            QStringLiteral("rec/one.m4a"), {kBody, QByteArray("audio/mp4"), QStringLiteral("\"e1\"")});
    }

    // Signs the URL for 600 seconds from now, sends the request and returns once the reply has
    // finished. The manager is the reply's QObject parent, so it must outlive the returned
    // pointer; callers declare it first.
    std::unique_ptr<QNetworkReply> get(const QByteArray &range, QNetworkAccessManager &nam)
    {
        const qint64 expires = QDateTime::currentSecsSinceEpoch() + 600;
        QNetworkRequest request(ObjectStoreState::signedGetUrl(baseUrl(), QStringLiteral("rec/one.m4a"), expires));
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return reply;
    }
};

TEST_F(ObjectRangeGet, AnswersOneRangeAsTheStoreDoes)
{
    const RangeCase cases[] = {
        {"whole", {}, 200, kBody, {}},
        {"first-last", "bytes=2-5", 206, "2345", "bytes 2-5/20"},
        {"open end", "bytes=15-", 206, "fghij", "bytes 15-19/20"},
        {"last past the end is cut", "bytes=18-99", 206, "ij", "bytes 18-19/20"},
        {"suffix", "bytes=-3", 206, "hij", "bytes 17-19/20"},
        {"suffix longer than the object", "bytes=-50", 206, kBody, "bytes 0-19/20"},
        {"first past the end", "bytes=20-", 416, {}, "bytes */20"},
        {"empty suffix", "bytes=-0", 416, {}, "bytes */20"},
        {"malformed", "bytes=abc", 200, kBody, {}},
        {"reversed", "bytes=5-2", 200, kBody, {}},
        {"other unit", "items=0-3", 200, kBody, {}},
        {"several ranges", "bytes=0-1,4-5", 200, kBody, {}},
    };
    QNetworkAccessManager nam;
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = get(c.range, nam);
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
        EXPECT_EQ(reply->rawHeader("Content-Range"), c.contentRange);
        const QByteArray body = reply->readAll();
        // An unsatisfiable range is answered with an XML error, so the comparisons of object bytes
        // and their headers below don't apply.
        if (c.status == 416) {
            EXPECT_TRUE(body.contains("<Code>InvalidRange</Code>")) << body.toStdString();
            continue;
        }
        EXPECT_EQ(body, c.body);
        // The length is that of the part sent, 4 for bytes=2-5, not the object's 20.
        EXPECT_EQ(reply->rawHeader("Content-Length"), QByteArray::number(c.body.size()));
        EXPECT_EQ(reply->rawHeader("Accept-Ranges"), QByteArray("bytes"));
    }
}

// The control route's "ignoreRange": as many ranged GETs as it counts get the whole object with 200
// and no Accept-Ranges, as from a store that serves no ranges; the next is answered in part again.
TEST_F(ObjectRangeGet, AStoreThatIgnoresRangesIsPlayedThroughTheControlRoute)
{
    QNetworkAccessManager nam;
    QNetworkRequest control(baseUrl().resolved(QUrl(QStringLiteral("/__control/object-store/faults"))));
    control.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The count of 2 matches the two requests in the loop below. The post must have finished
    // before the first of them, or that one could still be answered in part.
    std::unique_ptr<QNetworkReply> set(nam.post(control, R"({"action": "ignoreRange", "kind": "get", "count": 2})"));
    ASSERT_TRUE(waitUntil([&] { return set->isFinished(); }));
    ASSERT_EQ(set->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    for (const QByteArray &range : {QByteArray("bytes=2-5"), QByteArray("bytes=-3")}) {
        SCOPED_TRACE(range.toStdString());
        const auto reply = get(range, nam);
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_TRUE(reply->rawHeader("Content-Range").isEmpty());
        EXPECT_TRUE(reply->rawHeader("Accept-Ranges").isEmpty());
        EXPECT_EQ(reply->readAll(), kBody);
    }
    const auto after = get("bytes=2-5", nam);
    EXPECT_EQ(after->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
    EXPECT_EQ(after->readAll(), QByteArray("2345"));
}
