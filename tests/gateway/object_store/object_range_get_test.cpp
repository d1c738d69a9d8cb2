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

const QByteArray kBody = "0123456789abcdefghij"; // 20 bytes

} // namespace

class ObjectRangeGet : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        gateway().areaState<ObjectStoreState>().objects.insert(
            QStringLiteral("rec/one.m4a"), {kBody, QByteArray("audio/mp4"), QStringLiteral("\"e1\"")});
    }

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
        if (c.status == 416) {
            EXPECT_TRUE(body.contains("<Code>InvalidRange</Code>")) << body.toStdString();
            continue;
        }
        EXPECT_EQ(body, c.body);
        EXPECT_EQ(reply->rawHeader("Content-Length"), QByteArray::number(c.body.size()));
        EXPECT_EQ(reply->rawHeader("Accept-Ranges"), QByteArray("bytes"));
    }
}
