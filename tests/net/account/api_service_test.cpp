/*
 * Sends account calls through the fixture's HTTP manager to its gateway and checks both the parsed
 * ApiResponse and the request the gateway logged. Most tests make a call with run() and read
 * lastRequest() right after it, so a request slipped in between would change what is checked.
 * AccountState plays the user's part: it hands out the phone code and confirms a web login. The
 * last two tests need no gateway, as they give built results to ApiService::readResult and pairs
 * to orderedJsonObject.
 */
#include "common/json_read.h"
#include "network/api_service.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_envelope.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace vexo;
using vexo::gateway::AccountState;
using vexo::gateway::GatewayFault;

class ApiServiceTest : public vexo::test::HttpManagerFixture
{
protected:
    // Created at the first call and kept, so the calls of one test share one service. The test
    // framework makes a new fixture object for each test, so nothing carries over.
    ApiService &api()
    {
        if (!m_api)
            m_api = std::make_unique<ApiService>(http(), AppEnvironment::pro);
        return *m_api;
    }
    AccountState &accounts() { return gateway().areaState<AccountState>(); }
    // Returns a copy, which stays valid while the log grows. The log must not be empty here,
    // because constLast() on an empty list is not allowed.
    vexo::gateway::GatewayRequest lastRequest() { return gateway().requestLog().constLast(); }

    // Signs in through the phone code, as the sign-in page does.
    ApiResponse signIn(const QString &phone)
    {
        // Sending comes first: it makes the gateway hold a code for this phone, and the next line
        // reads that code in place of a text message.
        EXPECT_TRUE(run(api().sendMobileCaptcha(phone)).isSuccess());
        const auto code = accounts().pendingCaptcha(phone);
        EXPECT_TRUE(code.has_value());
        // ASSERT cannot be used in a function that returns a value, so a missing code does not
        // stop the helper. value_or then passes an empty string instead of dereferencing an empty
        // optional.
        ApiResponse login = run(api().loginWithCaptcha(code.value_or(QString()), phone));
        EXPECT_TRUE(login.isSuccess()) << login.resMessage.toStdString();
        return login;
    }

private:
    std::unique_ptr<ApiService> m_api;
};

TEST_F(ApiServiceTest, PhoneCodeSignInVerifyAndLogout)
{
    const ApiResponse login = signIn(QStringLiteral("+8613800000000"));
    // signIn() returns even after a failed login, so the content may be absent. The empty fallback
    // lets the lookups run, and the ASSERTs below then stop the test.
    const json::WireValue session = login.resContent.value_or(json::WireValue());
    const QString userId = json::at(session, "userId").toString();
    const QString token = json::at(session, "userToken").toString();
    ASSERT_FALSE(userId.isEmpty());
    ASSERT_FALSE(token.isEmpty());
    // The phone travels in the query and the body holds just the platform type. The leading plus
    // is the delicate part, since form-style decoding turns an unescaped one into a space.
    EXPECT_EQ(lastRequest().queryValue("userMobile"), QStringLiteral("+8613800000000"));
    EXPECT_EQ(lastRequest().body(), QByteArray(R"({"platformType":5})"));

    const ApiResponse verified = run(api().verifyToken(5, userId, token));
    EXPECT_TRUE(verified.isSuccess());
    // The verdict is a bare true or false, so it is read from rawContent. resContent is for
    // objects and stays empty for other kinds, as the array in OddBodies shows.
    EXPECT_TRUE(verified.rawContent.isTrue());
    EXPECT_EQ(lastRequest().queryValue("platformType"), QStringLiteral("5"));

    const ApiResponse logout = run(api().logout(5, userId));
    EXPECT_TRUE(logout.isSuccess());
    EXPECT_EQ(lastRequest().methodName(), QStringLiteral("DELETE"));
    EXPECT_EQ(lastRequest().path(), QStringLiteral("/quarnasst-account/tokens"));

    // A revoked token still gives a successful call: the answer's code is fine and its content is
    // false. A caller that looks at isSuccess() alone would take the token for valid.
    const ApiResponse revoked = run(api().verifyToken(5, userId, token));
    EXPECT_TRUE(revoked.isSuccess());
    EXPECT_TRUE(revoked.rawContent.isFalse());
}

TEST_F(ApiServiceTest, CaptchaBodyKeepsItsKeyOrderAndIsAcceptedOnce)
{
    run(api().sendMobileCaptcha(QStringLiteral("13900000000")));
    // Compared as bytes, so the key order counts. A QJsonObject sorts its keys and would put
    // mobileCaptchaType before userMobile.
    EXPECT_EQ(lastRequest().body(), QByteArray(R"({"userMobile":"13900000000","mobileCaptchaType":"CREATE_USER_TOKEN"})"));
    const QString code = *accounts().pendingCaptcha(QStringLiteral("13900000000"));
    EXPECT_TRUE(run(api().loginWithCaptcha(code, QStringLiteral("13900000000"))).isSuccess());
    // The first login used the code up, so the same code and phone are refused now and the answer
    // has no content.
    const ApiResponse again = run(api().loginWithCaptcha(code, QStringLiteral("13900000000")));
    EXPECT_EQ(again.resCode, QStringLiteral("CAPTCHA_INVALID"));
    EXPECT_FALSE(again.resContent);
}

TEST_F(ApiServiceTest, WrongCodeIsTheServersFailure)
{
    // A code is pending for this phone, so the refusal below is about the wrong value and not
    // about a code that was never sent.
    run(api().sendMobileCaptcha(QStringLiteral("13700000000")));
    const ApiResponse login = run(api().loginWithCaptcha(QStringLiteral("000000"), QStringLiteral("13700000000")));
    EXPECT_EQ(login.resCode, QStringLiteral("CAPTCHA_INVALID"));
    EXPECT_FALSE(login.resMessage.isEmpty());
}

TEST_F(ApiServiceTest, MagicLinkFlow)
{
    const ApiResponse sent = run(api().sendEmailMagicLink(QStringLiteral("a@example.com")));
    ASSERT_TRUE(sent.isSuccess());
    EXPECT_EQ(lastRequest().body(), QByteArray(R"({"email":"a@example.com","platformType":5})"));
    // The login token links the start of the flow to the later status questions, so it is taken
    // from the first answer and used for both.
    const QString loginToken = json::at(*sent.resContent, "loginToken").toString();
    EXPECT_EQ(json::at(*run(api().getMagicLinkStatus(loginToken)).resContent, "status").toString(), QStringLiteral("PENDING"));
    // Stands for the user opening the link. Before it the token answers PENDING; after it the same
    // token answers SUCCESS and brings a user token.
    ASSERT_TRUE(accounts().confirmWebLogin(loginToken));
    const ApiResponse done = run(api().getMagicLinkStatus(loginToken));
    EXPECT_EQ(json::at(*done.resContent, "status").toString(), QStringLiteral("SUCCESS"));
    EXPECT_FALSE(json::at(*done.resContent, "userToken").toString().isEmpty());
    // An unknown token and a malformed address each come back with a code of their own, not as
    // NETWORK_ERROR.
    EXPECT_EQ(run(api().getMagicLinkStatus(QStringLiteral("nope"))).resCode, QStringLiteral("LOGIN_TOKEN_INVALID"));
    EXPECT_EQ(run(api().sendEmailMagicLink(QStringLiteral("not-an-address"))).resCode, QStringLiteral("EMAIL_INVALID"));
}

TEST_F(ApiServiceTest, GoogleAndAppleWebFlows)
{
    const ApiResponse google = run(api().startDesktopGoogleOAuth(QStringLiteral("vexo")));
    ASSERT_TRUE(google.isSuccess());
    EXPECT_EQ(lastRequest().body(), QByteArray(R"({"platformType":5,"scheme":"vexo"})"));
    const QString googleToken = json::at(*google.resContent, "loginToken").toString();
    accounts().confirmWebLogin(googleToken);
    EXPECT_EQ(json::at(*run(api().getDesktopGoogleOAuthStatus(googleToken)).resContent, "status").toString(),
              QStringLiteral("SUCCESS"));

    const ApiResponse apple = run(api().startDesktopAppleOAuth(QStringLiteral("vexo")));
    ASSERT_TRUE(apple.isSuccess());
    EXPECT_EQ(lastRequest().path(), QStringLiteral("/quarnasst-account/auth/apple/web/start"));
    const QString appleToken = json::at(*apple.resContent, "loginToken").toString();
    // This login is left unconfirmed, so it also shows that confirming the Google token did not
    // complete another one.
    EXPECT_EQ(json::at(*run(api().getDesktopAppleOAuthStatus(appleToken)).resContent, "status").toString(),
              QStringLiteral("PENDING"));
    // A scheme made of blanks is refused like a bad parameter.
    EXPECT_EQ(run(api().startDesktopAppleOAuth(QStringLiteral(" "))).resCode, QStringLiteral("PARAM_INVALID"));
}

TEST_F(ApiServiceTest, AppleLoginSendsOnlyNonEmptyOptionalFields)
{
    // The blank first argument is left out of the body, and " Ann Lee " is trimmed to "Ann Lee".
    // Optional fields come after the two fixed ones, and nullopt below has the same effect as
    // blank text.
    EXPECT_TRUE(run(api().loginWithApple(QStringLiteral("   "), QStringLiteral(" Ann Lee "), QStringLiteral("id-1"))).isSuccess());
    EXPECT_EQ(lastRequest().body(), QByteArray(R"({"identityToken":"id-1","platformType":5,"fullName":"Ann Lee"})"));
    run(api().loginWithApple(std::nullopt, std::nullopt, QStringLiteral("id-2")));
    EXPECT_EQ(lastRequest().body(), QByteArray(R"({"identityToken":"id-2","platformType":5})"));
    EXPECT_EQ(run(api().loginWithApple(std::nullopt, std::nullopt, QString())).resCode,
              QStringLiteral("IDENTITY_TOKEN_INVALID"));
}

TEST_F(ApiServiceTest, AccountCallsNeedNoSignedInUser)
{
    // No credentials at all: the account paths still go out.
    http().refreshHeaderCache();
    EXPECT_TRUE(run(api().sendMobileCaptcha(QStringLiteral("1"))).isSuccess());
    EXPECT_FALSE(lastRequest().hasHeader("x-user-token"));
}

TEST_F(ApiServiceTest, ServerErrorStatusIsNetworkErrorWithTheClientsMessage)
{
    // An HTTP error status gives NETWORK_ERROR whatever the number is; the 500 itself is found in
    // the message alone.
    gateway().addFault(GatewayFault{.path = QStringLiteral("/quarnasst-account/tokens"), .status = 500});
    const ApiResponse answer = run(api().verifyToken(5, QStringLiteral("1"), QStringLiteral("t")));
    EXPECT_EQ(answer.resCode, QStringLiteral("NETWORK_ERROR"));
    EXPECT_EQ(answer.resMessage, QStringLiteral("The server answered with HTTP status 500"));
}

TEST_F(ApiServiceTest, TimeoutIsNetworkError)
{
    // The client gives up after 200 ms while the gateway waits 1500 ms, a gap wide enough for a
    // slow machine.
    timeoutMs = 200;
    gateway().addFault(GatewayFault{.path = QStringLiteral("/quarnasst-account/mobile-captchas"), .delayMs = 1500});
    const ApiResponse answer = run(api().sendMobileCaptcha(QStringLiteral("1")));
    EXPECT_EQ(answer.resCode, QStringLiteral("NETWORK_ERROR"));
    EXPECT_TRUE(answer.resMessage.contains("timed out"));
}

TEST_F(ApiServiceTest, ServerCodesPassThroughUntrimmed)
{
    gateway().addFault(GatewayFault{.path = QStringLiteral("/quarnasst-account/mobile-captchas"),
                                    .resCode = QStringLiteral(" ok "), .resMessage = QStringLiteral(" m ")});
    // The blanks around the code are kept, and because of them " ok " does not count as success.
    const ApiResponse answer = run(api().sendMobileCaptcha(QStringLiteral("1")));
    EXPECT_EQ(answer.resCode, QStringLiteral(" ok "));
    EXPECT_EQ(answer.resMessage, QStringLiteral(" m "));
    EXPECT_FALSE(answer.isSuccess());
}

// Odd bodies, read through the same path every call uses.
TEST(ApiServiceRead, OddBodies)
{
    // Builds an answer that succeeded as HTTP with status 200, so the body alone decides the
    // outcome. nullopt means no body at all, which is reported differently from a body of the
    // wrong kind.
    const auto withBody = [](std::optional<QJsonValue> data) {
        HttpResponse response;
        response.statusCode = 200;
        response.data = std::move(data);
        return HttpResult::success(response);
    };
    const ApiResponse empty = ApiService::readResult(withBody(std::nullopt));
    EXPECT_EQ(empty.resCode, QStringLiteral("NETWORK_ERROR"));
    EXPECT_EQ(empty.resMessage, QStringLiteral("Empty response"));

    const ApiResponse text = ApiService::readResult(withBody(QJsonValue(QStringLiteral("<html>"))));
    EXPECT_EQ(text.resCode, QStringLiteral("NETWORK_ERROR"));
    EXPECT_FALSE(text.resMessage.isEmpty());

    // The number 200 becomes the text "200", which is no success here. AppUpdateRepository
    // differs: it accepts a numeric 0 or 200.
    const ApiResponse numeric = ApiService::readResult(withBody(QJsonObject{{"resCode", 200}, {"resMessage", "fine"}}));
    EXPECT_EQ(numeric.resCode, QStringLiteral("200"));
    EXPECT_FALSE(numeric.isSuccess());

    // Content that is an array does not fail the answer. It is dropped from resContent, while the
    // code and message are kept.
    const ApiResponse list = ApiService::readResult(
        withBody(QJsonObject{{"resCode", "OK"}, {"resMessage", "m"}, {"resContent", QJsonArray{1}}}));
    EXPECT_TRUE(list.isSuccess());
    EXPECT_FALSE(list.resContent);
    EXPECT_EQ(list.resMessage, QStringLiteral("m"));

    // A failed result passes its own message on. If that is empty, as in the next case, the name
    // of the error kind takes its place.
    const ApiResponse cancelled = ApiService::readResult(
        HttpResult::failure(HttpError{HttpErrorKind::cancelled, QStringLiteral("Missing user session"), {}, {}}));
    EXPECT_EQ(cancelled.resMessage, QStringLiteral("Missing user session"));
    const ApiResponse unnamed =
        ApiService::readResult(HttpResult::failure(HttpError{HttpErrorKind::connectionError, {}, {}, {}}));
    EXPECT_EQ(unnamed.resMessage, QStringLiteral("connectionError"));
}

TEST(OrderedJsonObject, EscapesKeysAndValues)
{
    // The keys come out as b", a, c, the order they went in. The quote in the first key and the
    // line break in its value are escaped, and parsing the text again shows that it is still valid
    // JSON.
    const QString text = orderedJsonObject({{"b\"", QStringLiteral("x\ny")}, {"a", 1}, {"c", true}});
    EXPECT_EQ(text, QStringLiteral(R"({"b\"":"x\ny","a":1,"c":true})"));
    EXPECT_TRUE(QJsonDocument::fromJson(text.toUtf8()).isObject());
}
