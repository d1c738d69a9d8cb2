/*
 * Pins which headers a request carries, which paths need a signed-in user and how much of a URL
 * may reach the logs. The checks call static or free functions on literal input without a gateway.
 * The client version test is the exception: it keeps one object, since the version returned
 * depends on the refreshes before it.
 */
#include "network/auth_session_requirement.h"
#include "network/common_request_headers.h"
#include "network/url_redaction.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {
// Keeps the order of the headers and drops their values, so a test can compare the order without
// knowing every value.
QStringList names(const HttpHeaders &headers)
{
    QStringList out;
    for (const auto &header : headers)
        out << header.first;
    return out;
}
} // namespace

TEST(CommonRequestHeaders, BuildSyncKeepsTheTableOrder)
{
    // The id and token are padded on purpose: " 42 " must be sent as "42" and " tok " as "tok".
    const HttpHeaders headers = CommonRequestHeaders::buildSync("zh-CN", "1.0.0", "Asia/Shanghai", " 42 ", " tok ");
    EXPECT_EQ(names(headers), (QStringList{"x-platform-type", "x-client-type", "x-client-ver", "accept-language",
                                           "x-user-id", "x-user-token", "x-user-timezone", "X-Environment-Region"}));
    EXPECT_EQ(headerValue(headers, "x-user-id"), QStringLiteral("42"));
    EXPECT_EQ(headerValue(headers, "x-user-token"), QStringLiteral("tok"));
}

TEST(CommonRequestHeaders, EmptyIdTokenAndZoneAreLeftOut)
{
    // Text made only of blanks counts as empty. Zone, id and token are all blank here, so three of
    // the eight headers go and five remain in their usual order.
    const HttpHeaders headers = CommonRequestHeaders::buildSync("en", "0.0.0", "  ", "   ", "");
    EXPECT_EQ(names(headers),
              (QStringList{"x-platform-type", "x-client-type", "x-client-ver", "accept-language", "X-Environment-Region"}));
}

TEST(CommonRequestHeaders, MergeDropsProtectedNamesWhateverTheirCase)
{
    const HttpHeaders common = CommonRequestHeaders::buildSync("en", "1", "", "1", "t");
    const HttpHeaders merged = CommonRequestHeaders::mergeExtra(
        common, {{"X-USER-TOKEN", "forged"}, {"Content-Type", "application/json"}, {"x-user-id", "2"},
                 {"ACCEPT-LANGUAGE", "fr"}, {"x-environment-region", "intl"}, {"X-Trace", "1"}});
    // The common headers stay untouched at the front and the accepted extras follow in the order
    // given. Of the six extras, four repeat a protected name in some case and are dropped, which
    // leaves Content-Type and X-Trace.
    EXPECT_EQ(merged.mid(0, common.size()), common);
    EXPECT_EQ(merged.mid(common.size()), (HttpHeaders{{"Content-Type", "application/json"}, {"X-Trace", "1"}}));
    EXPECT_EQ(CommonRequestHeaders::mergeExtra(common, {}), common);
}

TEST(CommonRequestHeaders, ClientVersionKeepsLastKnownOnEmptyAnswer)
{
    QString answer = " 2.3.4 ";
    // The callback captures answer by reference, so a later change to it shows at the next
    // refresh.
    CommonRequestHeaders headers({.appVersion = [&] { return answer; }});
    // Until the first refresh the version is the placeholder 0.0.0.
    EXPECT_EQ(headers.clientVer(), QStringLiteral("0.0.0"));
    headers.refreshClientVersionCache();
    EXPECT_EQ(headers.clientVer(), QStringLiteral("2.3.4"));
    answer = "  ";
    // A blank answer must not replace the known version, or later requests would lose it.
    headers.refreshClientVersionCache();
    EXPECT_EQ(headers.clientVer(), QStringLiteral("2.3.4"));
}

TEST(AuthSessionRequirement, PathsThatNeedAUser)
{
    // Only the part before the question mark decides. A tokens path is exempt with or without a
    // query, but the same text inside the query of a meeting path exempts nothing, so the last
    // case still needs a user. An unknown path or a full URL to another host needs none.
    const struct
    {
        const char *path;
        bool needsUser;
    } cases[] = {
        {"/quarnasst-account/tokens", false},
        {"/quarnasst-account/tokens?userId=1", false},
        {"/quarnasst-account/mobile-captchas", false},
        {"/quarnasst-account/auth/magic/status", false},
        {"/quarnasst-account/profile", true},
        {"/quarnasst-meeting/v0/list", true},
        {"/x/grpc-central-provider/api/sse/subscribe", true},
        {"/other", false},
        {"https://oss.example.com/bucket/a.png", false},
        {"/other?next=/quarnasst-account/tokens", false},
        {"/quarnasst-meeting/a?x=/quarnasst-account/tokens", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AuthSessionRequirement::requiresUserSession(c.path), c.needsUser) << c.path;
}

TEST(AuthSessionRequirement, CredentialsNeedBothValues)
{
    EXPECT_TRUE(AuthSessionRequirement::hasUserCredentials({{"X-User-Id", "1"}, {"x-user-token", " t "}}));
    // A token of blanks counts as missing. The header names are matched in any case, as the line
    // above shows.
    EXPECT_FALSE(AuthSessionRequirement::hasUserCredentials({{"x-user-id", "1"}, {"x-user-token", "  "}}));
    EXPECT_FALSE(AuthSessionRequirement::hasUserCredentials({{"x-user-token", "t"}}));
}

TEST(UrlRedaction, QueriesNeverReachLogs)
{
    // Scheme, host, port and path are kept; the user info, the query and the fragment are cut, as
    // each can carry a secret.
    EXPECT_EQ(redactUrlForLog(QUrl("https://u:p@gw.example.com:8443/quarnasst-account/tokens?userToken=s#f")),
              QStringLiteral("https://gw.example.com:8443/quarnasst-account/tokens"));
    EXPECT_EQ(pathForLog("/quarnasst-account/tokens?userMobile=138"), QStringLiteral("/quarnasst-account/tokens"));
    EXPECT_EQ(pathForLog("/plain"), QStringLiteral("/plain"));
}
