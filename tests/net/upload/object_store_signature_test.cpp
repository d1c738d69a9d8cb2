/*
 * Sends small puts to the local object store and checks which are stored and with which error code
 * the others are refused; a last test checks that credentials are withheld from an unknown
 * session. Each put gets new credentials, lets the test alter them, signs, may alter the request
 * again and then sends. An alteration before signing is covered by the signature, while one after
 * it makes the signature disagree with what arrives.
 */
#include "tests/net/upload/upload_test_support.h"

#include <QDateTime>

using namespace vexo;
using vexo::gateway::ObjectStoreState;

namespace {

// Requests signed by hand, then spoilt one way each: the stand-in must refuse them as the store does.
class ObjectStoreSignatureTest : public test::UploadFixture
{
protected:
    // spoil works on copies, so a changed secret or token differs from what the store issued.
    // Credentials are issued anew for each call, so one case cannot affect the next.
    HttpResult put(const std::function<void(OssRequest &, OssCredentialRecord &, qint64 &)> &spoil,
                   const std::function<void(OssRequest &)> &afterSigning = {})
    {
        const auto issued = store().issue("u-up", QDateTime::currentMSecsSinceEpoch());
        OssCredentialRecord record{issued.accessKeyId, issued.accessKeySecret, issued.securityToken, issued.expirationMs};
        OssRequest request{"PUT", ObjectStoreState::kBucket, QStringLiteral("checks/a.bin"), {},
                           {{QStringLiteral("content-type"), QStringLiteral("text/plain")}}};
        qint64 at = QDateTime::currentMSecsSinceEpoch();
        spoil(request, record, at);
        oss_v1::sign(request, record, at);
        if (afterSigning)
            afterSigning(request);
        return run(objectStore->send({}, request, "hello", CancelToken::create()));
    }
    // Empty on success or without a response. In "<Error><Code>AccessDenied</Code>" the tag is
    // found at 7, so the text starts at 13 and runs for 25 - 13 = 12 characters.
    static QString code(const HttpResult &result)
    {
        if (!result.error || !result.error->response)
            return {};
        const QByteArray body = result.error->response->rawBody;
        const qsizetype start = body.indexOf("<Code>") + 6;
        return QString::fromUtf8(body.mid(start, body.indexOf("</Code>") - start));
    }
};

} // namespace

TEST_F(ObjectStoreSignatureTest, OnlyExactlySignedRequestsWithLiveCredentialsAreStored)
{
    // The unaltered request must pass first; otherwise the refusals below could have some other
    // cause.
    const HttpResult good = put([](OssRequest &, OssCredentialRecord &, qint64 &) {});
    ASSERT_TRUE(good.ok()) << (good.error ? good.error->describe().toStdString() : "");
    EXPECT_EQ(store().objects.value("checks/a.bin").bytes(), "hello");

    struct Case
    {
        const char *name;
        std::function<void(OssRequest &, OssCredentialRecord &, qint64 &)> spoil;
        QString code;
        std::function<void(OssRequest &)> afterSigning = {};
    };
    const auto keep = [](OssRequest &, OssCredentialRecord &, qint64 &) {};
    // The first four cases alter values before signing. The stale date is moved back 1,200,000 ms
    // and signed as such, so its age is what gets refused. The last two sign correctly and then
    // change the request.
    const Case cases[] = {
        {"wrong secret", [](OssRequest &, OssCredentialRecord &r, qint64 &) { r.accessKeySecret += "x"; },
         "SignatureDoesNotMatch"},
        {"unknown key id", [](OssRequest &, OssCredentialRecord &r, qint64 &) { r.accessKeyId = "STS.nobody"; },
         "InvalidAccessKeyId"},
        {"another token", [](OssRequest &, OssCredentialRecord &r, qint64 &) { r.securityToken = "forged"; },
         "InvalidSecurityToken"},
        {"a stale date", [](OssRequest &, OssCredentialRecord &, qint64 &at) { at -= 20 * 60 * 1000; },
         "RequestTimeTooSkewed"},
        // Signed for one object or type, sent for another.
        {"another resource", keep, "SignatureDoesNotMatch", [](OssRequest &r) { r.objectKey = "checks/b.bin"; }},
        {"another content type", keep, "SignatureDoesNotMatch",
         [](OssRequest &r) { r.headers[0].second = QStringLiteral("text/html"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult refused = put(c.spoil, c.afterSigning);
        ASSERT_FALSE(refused.ok());
        // A put without any response counts as status 0 and fails the check instead of
        // dereferencing nothing.
        EXPECT_EQ(refused.error->response ? refused.error->response->statusCode : 0, 403);
        EXPECT_EQ(code(refused), c.code);
    }

    // Carries no signature at all, which has its own code, distinct from a wrong one.
    const HttpResult unsignedPut =
        run(objectStore->send({}, OssRequest{"PUT", ObjectStoreState::kBucket, "checks/c.bin", {}, {}}, "x", CancelToken::create()));
    EXPECT_EQ(code(unsignedPut), "AccessDenied");

    // Good credentials that the store has since expired.
    const HttpResult expired = put([this](OssRequest &, OssCredentialRecord &, qint64 &) {
        // Runs inside put(), after issuing and before signing, so the signature is right and only
        // the lifetime has ended.
        store().expireAll(QDateTime::currentMSecsSinceEpoch());
    });
    EXPECT_EQ(code(expired), "SecurityTokenExpired");
}

TEST_F(ObjectStoreSignatureTest, CredentialRoutesNeedTheSessionTheGatewayIssued)
{
    userToken = QStringLiteral("not-issued");
    // Makes the changed token the one that is sent.
    http().refreshHeaderCache();
    const UploadStep<OssStsCredentials> refused = run(credentials->fetch("u-up", true));
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure.status(), 401);
    // This test issues nothing itself, so zero shows that the refusal came before any credentials
    // were made.
    EXPECT_EQ(store().issuedCount(), 0);
}
