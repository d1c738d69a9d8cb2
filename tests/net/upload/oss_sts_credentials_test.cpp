/*
 * Tests how temporary upload credentials are cached and refused, how signed addresses are read
 * from differing answers, and that the log keeps secrets out. Caching is judged by counting the
 * requests that reached the gateway and by comparing key ids. Answers are shaped through injected
 * faults, replaced routes or JSON given straight to the parser. The last test runs whole uploads
 * with refused requests and then searches the log file they leave.
 */
#include "mock/manual_clock.h"
#include "services/core/desktop_log_session.h"
#include "services/upload/oss_signed_url_service.h"
#include "tests/net/upload/upload_test_support.h"
#include "tools/gateway/gateway_envelope.h"

#include <QDateTime>
#include <QJsonArray>

using namespace vexo;
using vexo::gateway::GatewayFault;

namespace {

class StsCredentialsTest : public test::UploadFixture
{
protected:
    UploadStep<OssStsCredentials> fetch(OssStsCredentialsService &service, const QString &user, bool force = false)
    {
        return run(service.fetch(user, force));
    }
};

} // namespace

TEST_F(StsCredentialsTest, CachedCredentialsAreReusedOnlyWithMoreThanAMinuteLeft)
{
    // The clock starts at the present and afterwards moves only when advanced, so the time left
    // can be set to the millisecond. The fixture's own credentials service is not used here, since
    // this one needs that clock.
    ManualClock manual(QDateTime::currentMSecsSinceEpoch());
    OssStsCredentialsService service(http(), manual);
    const auto first = fetch(service, "u-up");
    ASSERT_TRUE(first.ok()) << first.failure.message.toStdString();
    EXPECT_EQ(first.value->bucket, gateway::ObjectStoreState::kBucket);
    const qint64 expiry = first.value->expiration;

    // Moves the clock to expiry - 60,001, whatever the lifetime is. With an expiry 3,600,000 ms
    // ahead the step is 3,539,999 ms. With 60,001 ms left the cached key is still reused; exactly
    // 60,000 is not tried.
    manual.advanceBy(expiry - 60'001 - manual.nowMs());
    EXPECT_EQ(fetch(service, "u-up").value->accessKeyId, first.value->accessKeyId);
    EXPECT_EQ(stsRequests(), 1);
    manual.advanceBy(2); // 59,999 ms left
    const auto second = fetch(service, "u-up");
    EXPECT_EQ(stsRequests(), 2);
    EXPECT_NE(second.value->accessKeyId, first.value->accessKeyId);
    // The second key is fresh at this point, so only the force flag can cause the third request.
    fetch(service, "u-up", true);
    EXPECT_EQ(stsRequests(), 3) << "a forced refresh always asks";
}

TEST_F(StsCredentialsTest, TheCacheBelongsToOneUserAndGoesAtSignOut)
{
    const auto mine = fetch(*credentials, "u-up");
    ASSERT_TRUE(mine.ok());
    signIn("u-other");
    const auto theirs = fetch(*credentials, "u-other");
    ASSERT_TRUE(theirs.ok());
    EXPECT_EQ(stsRequests(), 2) << "another user never gets the first user's key";
    EXPECT_NE(theirs.value->accessKeyId, mine.value->accessKeyId);
    // The second user's key is cached in turn, so the count stays at 2 until clear() empties the
    // cache.
    fetch(*credentials, "u-other");
    EXPECT_EQ(stsRequests(), 2);
    credentials->clear();
    fetch(*credentials, "u-other");
    EXPECT_EQ(stsRequests(), 3);
}

TEST_F(StsCredentialsTest, RefusedAndIncompleteAnswersAreNamedFailures)
{
    struct Case
    {
        const char *name;
        QString resCode;
        QString resMessage;
        int status;
        QString failure;
    };
    // Each case sets either a business code or an HTTP status. Lower-case "ok" is a failure for
    // credentials, while the signed-address answers further down accept it.
    const Case cases[] = {
        {"business code", "ok", "", 0, "ok: injected fault"}, // "OK" only, exactly
        {"code and message", "NO_PERMISSION", "denied", 0, "NO_PERMISSION: denied"},
        {"http status", "", "", 500, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GatewayFault fault;
        fault.path = OssStsCredentialsService::kPath;
        fault.resCode = c.resCode;
        fault.resMessage = c.resMessage;
        fault.status = c.status;
        gateway().addFault(fault);
        // Forced, so that a cached key cannot answer in place of the fault.
        const auto result = fetch(*credentials, "u-up", true);
        EXPECT_FALSE(result.ok());
        // A case without an expected text is judged by its HTTP status instead.
        if (!c.failure.isEmpty())
            EXPECT_EQ(result.failure.message, c.failure);
        else
            EXPECT_EQ(result.failure.status(), c.status);
    }

    const auto read = [](const char *json) {
        const auto tree = json::WireTree::parse(json);
        return OssStsCredentials::fromContent(tree->root()).failure.message;
    };
    // Text and an empty list hold no object to read, which is a different failure from an object
    // that lacks fields, as the one without endpoint and expiration does.
    EXPECT_EQ(read(R"("text")"), "sts_invalid_resContent");
    EXPECT_EQ(read(R"([])"), "sts_invalid_resContent");
    EXPECT_EQ(read(R"({"accessKeyId":"a","accessKeySecret":"s","stsToken":"t","bucket":"b"})"), "sts_incomplete_fields");
    // An object wrapped in a list is accepted, and so is an expiration written as a string of
    // digits.
    const auto tree = json::WireTree::parse(
        R"([{"accessKeyId":"a","accessKeySecret":"s","stsToken":"t","bucket":"b","endpoint":"e","expiration":"1700000000000"}])");
    const auto listed = OssStsCredentials::fromContent(tree->root());
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed.value->expiration, 1'700'000'000'000);
}

TEST_F(StsCredentialsTest, SignedUrlAnswersAreReadTolerantly)
{
    struct Case
    {
        const char *name;
        QJsonObject answer;
        QString signedUrl;
        std::optional<QString> resize;
    };
    // The cases fix the order of the sources: resObject wins over resContent, but a resObject list
    // holding only the number 1 is passed over. The codes "ok", "OK" and "200" all count as
    // success, and without a thumbUrl there is no resize address.
    const Case cases[] = {
        {"resContent url trimmed", QJsonObject{{"resCode", "ok"}, {"resContent", QJsonObject{{"url", " https://x/a "}}}},
         "https://x/a", std::nullopt},
        {"top level", QJsonObject{{"resCode", "OK"}, {"signedUrl", "https://x/b"}}, "https://x/b", std::nullopt},
        {"resObject list of a number falls through",
         QJsonObject{{"resCode", "200"}, {"resObject", QJsonArray{1}},
                     {"resContent", QJsonObject{{"accessUrl", "https://x/c"}, {"thumbUrl", "https://x/c?s"}}}},
         "https://x/c", QStringLiteral("https://x/c?s")},
        {"resObject first", QJsonObject{{"resCode", "OK"}, {"resObject", QJsonArray{QJsonObject{{"signedUrl", "https://x/d"}}}},
                                        {"resContent", QJsonObject{{"url", "https://x/other"}}}},
         "https://x/d", std::nullopt},
    };
    OssSignedUrlService service(http());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The route is added again for the same path in each pass, and the expectations hold only
        // if the newest one answers. The handler keeps its own copy of the answer.
        gateway().addRoute(gateway::GatewayServer::Method::Post, OssSignedUrlService::kPath,
                           [answer = c.answer](const gateway::GatewayRequest &, QHttpServerResponder &&responder) {
                               gateway::GatewayServer::writeJson(responder, answer);
                           });
        const auto item = run(service.fetchForOssUrl("https://b.h/k"));
        ASSERT_TRUE(item.ok()) << item.failure.message.toStdString();
        EXPECT_EQ(item.value->signedUrl, c.signedUrl);
        EXPECT_EQ(item.value->resizeUrl, c.resize);
    }
    gateway().addRoute(gateway::GatewayServer::Method::Post, OssSignedUrlService::kPath,
                       [](const gateway::GatewayRequest &, QHttpServerResponder &&responder) {
                           gateway::GatewayServer::writeJson(responder, QJsonObject{{"resCode", "OK"}, {"resContent", QJsonObject{}}});
                       });
    EXPECT_EQ(run(service.fetchForOssUrl("https://b.h/k")).failure.message, "presigned_access_empty_result");
    // The route still gives the empty result of the line before, so the different message shows
    // that a blank address is caught before the answer is looked at.
    EXPECT_EQ(run(service.fetchForOssUrl("  ")).failure.message, "presigned_access_empty_oss_url");
}

TEST_F(StsCredentialsTest, NoLogLineHoldsTheSignatureOrTheSecurityToken)
{
    QTemporaryDir support;
    DesktopLogFileSinkOptions options;
    options.supportFolder = support.path();
    options.documentsFolder = support.path() + QStringLiteral("/documents");
    DesktopLogSession logs(0, std::move(options));
    ASSERT_TRUE(run(logs.start()));

    // A refused part and a refused put go through the log lines of failures and refreshes.
    inject(Fault::Action::forbidden, Kind::part, 2);
    inject(Fault::Action::forbidden, Kind::put, 1);
    UploadService service = makeService();
    // The refused parts make the large file fail, while the small one gets over its single refused
    // put, so the log covers both a failure and a recovery.
    EXPECT_FALSE(run(service.uploadFile("application/octet-stream", "a.bin", writeFile("a.bin", 6'000'000), {.stableUploadKey = "a"})));
    EXPECT_TRUE(run(service.uploadFile("application/octet-stream", "b.bin", writeFile("b.bin", 100))));
    // Lines still waiting to be written would be missing from the file, and the checks for absent
    // text would then prove nothing.
    run(logs.sink().flush());

    QFile file(logs.sink().currentFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Shows that request lines did reach the file; an empty log would pass all the checks after
    // it.
    EXPECT_TRUE(text.contains("[OSS] PUT")) << text.toStdString();
    // The header names and the beginnings of their values are searched separately, so a value
    // logged without its name is found too.
    EXPECT_FALSE(text.contains("Authorization", Qt::CaseInsensitive));
    EXPECT_FALSE(text.contains("standin-token-"));
    EXPECT_FALSE(text.contains("OSS STS."));
    EXPECT_FALSE(text.contains("x-oss-security-token", Qt::CaseInsensitive));
}
