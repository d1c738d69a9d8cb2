#include "services/core/log_redaction.h"

#include <gtest/gtest.h>

using vexo::LogRedaction;

TEST(LogRedaction, MasksSecretValuesAndKeepsTheRest)
{
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"x-user-token: abc.DEF-123", "x-user-token: ***"},
        {"headers {\"x-user-token\":\"abc123\",\"x-user-id\":\"42\"}", "headers {\"x-user-token\":\"***\",\"x-user-id\":\"42\"}"},
        {"Authorization: Bearer eyJhbGciOi.x.y", "Authorization: Bearer ***"},
        {"GET /file?X-Amz-Signature=deadbeef&part=2", "GET /file?X-Amz-Signature=***&part=2"},
        {"refresh_token=r1;accessToken=a2", "refresh_token=***;accessToken=***"},
        {"{'password': 'hunter2'}", "{'password': '***'}"},
        {"api_key=K1 apiKey: K2", "api_key=*** apiKey: ***"},
        {"plain line without secrets", "plain line without secrets"},
        {"design: blue, tokens: 5", "design: blue, tokens: 5"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogRedaction::mask(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(LogRedaction, PreCheckNeverMissesWhatMaskWouldChange)
{
    EXPECT_FALSE(LogRedaction::mayHoldSecret(QStringLiteral("[RuntimeDiag] reason=periodic pid=1")));
    EXPECT_TRUE(LogRedaction::mayHoldSecret(QStringLiteral("X-USER-TOKEN: a")));
}
