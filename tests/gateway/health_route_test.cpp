/*
 * Asks the health route for its answer twice over: from a gateway inside the test process, and
 * from the gateway executable started as a child process. The child's address is learned from the
 * first line it prints, so that line is a contract for scripts as well.
 */
#include "tests/support/gateway_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

using vexo::test::GatewayFixture;
using vexo::test::waitUntil;

namespace {

struct HealthAnswer
{
    int status = 0;
    QByteArray body;
};

HealthAnswer getNow(const QUrl &url)
{
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(url)));
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

} // namespace

class GatewayHealth : public GatewayFixture
{
};

TEST_F(GatewayHealth, AnswersOkOnLoopback)
{
    EXPECT_EQ(baseUrl().host(), QStringLiteral("127.0.0.1"));
    const HealthAnswer answer = getNow(baseUrl().resolved(QUrl(QStringLiteral("/__control/health"))));
    EXPECT_EQ(answer.status, 200);
    // Whole objects are compared, so an extra key in the answer fails too.
    EXPECT_EQ(QJsonDocument::fromJson(answer.body).object(), (QJsonObject{{"ok", true}}));
}

TEST_F(GatewayHealth, UnknownRouteIs404)
{
    const HealthAnswer answer = getNow(baseUrl().resolved(QUrl(QStringLiteral("/no/such/route"))));
    EXPECT_EQ(answer.status, 404);
}

TEST(GatewayExecutable, PrintsListeningLineFirstAndServes)
{
    QProcess gateway;
    // Port 0 lets the system pick a free port, so parallel runs do not collide.
    gateway.start(QStringLiteral(VEXO_BIN_DIR "/vexo-gateway"), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(gateway.waitForStarted());
    // True only once a whole line is there, so the address is not read half-written.
    ASSERT_TRUE(waitUntil([&] { return gateway.canReadLine(); }));
    const QString line = QString::fromUtf8(gateway.readLine()).trimmed();
    ASSERT_TRUE(line.startsWith(QStringLiteral("listening on http://127.0.0.1:"))) << line.toStdString();
    const QUrl base(line.mid(QStringLiteral("listening on ").size()));
    EXPECT_GT(base.port(), 0);
    EXPECT_EQ(getNow(base.resolved(QUrl(QStringLiteral("/__control/health")))).status, 200);
    // The wait lets the child end before its QProcess is destroyed.
    gateway.kill();
    gateway.waitForFinished();
}

TEST(GatewayExecutable, RejectsBadPort)
{
    QProcess gateway;
    // Above 65535, the highest TCP port.
    gateway.start(QStringLiteral(VEXO_BIN_DIR "/vexo-gateway"), {QStringLiteral("--port"), QStringLiteral("99999")});
    ASSERT_TRUE(gateway.waitForFinished(10000));
    EXPECT_EQ(gateway.exitCode(), 2);
}
