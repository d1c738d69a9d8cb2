/*
 * Checks that session data and request headers can be turned into JSON text for display or copying
 * without exposing the whole user token. maskSecret shortens the token, and sessionJson and
 * headersJson place that shortened form in compact or indented text. Expected texts are built from
 * maskSecret's own result, so the exact shape of the mask is pinned by its table alone. The order
 * of keys is part of the contract, which is why whole strings are compared.
 */
#include "services/dev/feature_test_secrets.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using vexo::FeatureTestSecrets;
using Layout = vexo::FeatureTestSecrets::Layout;

namespace {

// Longer than twelve characters, so its mask keeps both ends; a shorter token would turn into
// plain bullets and the tests would no longer cover that branch.
const QString kToken = QStringLiteral("tok_ABCDEFGHIJKLMNOPQRSTUVWXYZ_9876");

// The nickname contains double quotes so that the JSON writers have something to escape.
vexo::UserSession session()
{
    vexo::UserSession s;
    s.userId = QStringLiteral("u-42");
    s.businessType = 1;
    s.platformType = 5;
    s.userToken = kToken;
    s.userNickname = QStringLiteral("Ann \"A\"");
    return s;
}

} // namespace

TEST(FeatureTestSecrets, MaskKeepsOnlyTheEndsOfLongSecrets)
{
    // The count is fixed at eight, whether the secret has one character or twelve, so the mask
    // does not give away the length of a short secret.
    const QString bullets(8, QChar(0x2022));
    // The length is measured after trimming: twelve letters with two spaces on either side still
    // give bullets. From thirteen characters on, the first six and last four are kept around an
    // ellipsis, so "abcdefghijklm" loses just "ghi".
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("a"), bullets},
        {QStringLiteral("abcdefghijkl"), bullets},
        {QStringLiteral("  abcdefghijkl  "), bullets},
        {QStringLiteral("abcdefghijklm"), QStringLiteral("abcdef") + QChar(0x2026) + QStringLiteral("jklm")},
        {kToken, QStringLiteral("tok_AB") + QChar(0x2026) + QStringLiteral("9876")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FeatureTestSecrets::maskSecret(c.in), c.out) << c.in.toStdString();
}

// The copied session (compact) and the shown one (indented) keep the key order and never carry
// the token whole.
TEST(FeatureTestSecrets, SessionTextsKeepTheOrderAndNeverTheWholeToken)
{
    const QString masked = FeatureTestSecrets::maskSecret(kToken);
    const QString compact = FeatureTestSecrets::sessionJson(session(), Layout::compact);
    // Compared as text because a parsed QJsonObject sorts its keys, which would hide a change in
    // their order.
    EXPECT_EQ(compact, QStringLiteral("{\"userId\":\"u-42\",\"businessType\":1,\"platformType\":5,\"userToken\":\"")
                           + masked + QStringLiteral("\",\"userNickname\":\"Ann \\\"A\\\"\"}"));
    const QString indented = FeatureTestSecrets::sessionJson(session(), Layout::indented);
    EXPECT_EQ(indented, QStringLiteral("{\n  \"userId\": \"u-42\",\n  \"businessType\": 1,\n  \"platformType\": 5,\n"
                                       "  \"userToken\": \"")
                            + masked + QStringLiteral("\",\n  \"userNickname\": \"Ann \\\"A\\\"\"\n}"));
    // Parsing both layouts back shows that they are valid JSON and that the quotes in the nickname
    // survive escaping.
    for (const QString &text : {compact, indented}) {
        EXPECT_FALSE(text.contains(kToken)) << text.toStdString();
        const QJsonObject parsed = QJsonDocument::fromJson(text.toUtf8()).object();
        EXPECT_EQ(parsed.value(QStringLiteral("userToken")).toString(), masked);
        EXPECT_EQ(parsed.value(QStringLiteral("userNickname")).toString(), QStringLiteral("Ann \"A\""));
    }
    vexo::UserSession anonymous = session();
    // With no nickname the key stays and its value becomes null, so the set of keys does not
    // depend on the session.
    anonymous.userNickname.reset();
    EXPECT_TRUE(FeatureTestSecrets::sessionJson(anonymous, Layout::compact).endsWith(QStringLiteral("\"userNickname\":null}")));
}

TEST(FeatureTestSecrets, HeadersMaskOnlyTheTokenAndKeepTheirOrder)
{
    // The mixed-case name is last on purpose: sorting by character code would move it to the
    // front, since a capital X comes before a small one. Its place in the result shows that the
    // given order is kept.
    const vexo::HttpHeaders headers{{QStringLiteral("x-platform-type"), QStringLiteral("5")},
                                    {QStringLiteral("x-user-id"), QStringLiteral("u-42")},
                                    {QStringLiteral("x-user-token"), kToken},
                                    {QStringLiteral("X-Environment-Region"), QStringLiteral("domestic")}};
    const QString masked = FeatureTestSecrets::maskSecret(kToken);
    EXPECT_EQ(FeatureTestSecrets::headersJson(headers, Layout::compact),
              QStringLiteral("{\"x-platform-type\":\"5\",\"x-user-id\":\"u-42\",\"x-user-token\":\"") + masked
                  + QStringLiteral("\",\"X-Environment-Region\":\"domestic\"}"));
    const QString indented = FeatureTestSecrets::headersJson(headers, Layout::indented);
    EXPECT_FALSE(indented.contains(kToken));
    EXPECT_TRUE(indented.contains(QStringLiteral("  \"x-user-token\": \"") + masked + QLatin1Char('"')));
    // An empty set gives the same two characters in both layouts, with no line break inside the
    // braces when indented.
    EXPECT_EQ(FeatureTestSecrets::headersJson({}, Layout::compact), QStringLiteral("{}"));
    EXPECT_EQ(FeatureTestSecrets::headersJson({}, Layout::indented), QStringLiteral("{}"));
}
