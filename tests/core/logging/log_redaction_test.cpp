/*
 * Checks that secret values in log text are replaced by *** while the names, quotes and text
 * around them stay. The same cases run through the QString form and the form that appends UTF-8 to
 * a buffer, so the two cannot drift apart unnoticed. A cheaper yes-or-no check is then compared
 * with what masking really changes.
 */
#include "services/core/log_redaction.h"

#include <gtest/gtest.h>

using vexo::LogRedaction;

TEST(LogRedaction, MasksSecretValuesAndKeepsTheRest)
{
    // The name must match as a whole, in either case: tokens and tokenizer stay untouched. A value
    // ends at a delimiter such as &, ; or the closing quote, so part=2 survives after the
    // signature. Bearer is kept when a credential follows it, but is itself masked when it stands
    // alone as the value. An empty quoted value has nothing to hide and is left as it is.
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
        // Qt's debug print of header pairs.
        {"QList(std::pair(\"x-user-token\",\"tok-1\"), std::pair(\"Content-Type\",\"application/json\"))",
         "QList(std::pair(\"x-user-token\",\"***\"), std::pair(\"Content-Type\",\"application/json\"))"},
        {"QMap((\"authorization\", \"Bearer eyJ.x\"))", "QMap((\"authorization\", \"Bearer ***\"))"},
        // Cookies go whole: every pair and attribute.
        {"Cookie: sid=abc; theme=dark", "Cookie: ***"},
        {"Set-Cookie: sid=abc; Path=/; HttpOnly\nnext line", "Set-Cookie: ***\nnext line"},
        {"{\"cookie\":\"sid=abc; x=1\",\"n\":2}", "{\"cookie\":\"***\",\"n\":2}"},
        {"std::pair(\"Set-Cookie\",\"sid=abc; Path=/\")", "std::pair(\"Set-Cookie\",\"***\")"},
        // A bare "token <value>", and a lone bearer word.
        {"renewed with token abc123 ok", "renewed with token *** ok"},
        {"x-user-token\tabc123", "x-user-token\t***"},
        {"sent bearer eyJ.z", "sent bearer ***"},
        // JSON inside a JSON string, and API keys with a prefix.
        {"body \"{\\\"token\\\":\\\"abc\\\"}\"", "body \"{\\\"token\\\":\\\"***\\\"}\""},
        {"x-api-key: K3", "x-api-key: ***"},
        // Separators and case.
        {"TOKEN = abc", "TOKEN = ***"},
        {"Authorization: Bearer", "Authorization: ***"},
        {"\"token\": \"\"", "\"token\": \"\""},
        {"plain line without secrets", "plain line without secrets"},
        {"tokens, tokenizer and cookies: 3", "tokens, tokenizer and cookies: 3"},
        {"design: blue, tokens: 5", "design: blue, tokens: 5"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LogRedaction::mask(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
        // The log file's form: the same masking, written as UTF-8 after what the buffer holds.
        QByteArray bytes("before|");
        LogRedaction::appendMaskedUtf8(bytes, QString::fromUtf8(c.text));
        // The before| prefix must survive, which shows that the call appends and does not
        // overwrite the buffer.
        EXPECT_EQ(bytes, QByteArray("before|") + c.expected) << c.text;
    }
}

TEST(LogRedaction, MaskedUtf8KeepsTextOutsideAsciiWhole)
{
    // An emoji takes two UTF-16 units but four UTF-8 bytes, so positions in the text and in the
    // output differ. In the third row the emoji before the name stays, while the one after x
    // belongs to the value and goes with it.
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"会议 token abc 结束", "会议 token *** 结束"},
        {"名前 password=秘密のこと; ok 🎉", "名前 password=***; ok 🎉"},
        {"🎉token=x🎉", "🎉token=***"},
        {"نص بلا أسرار", "نص بلا أسرار"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QByteArray bytes;
        LogRedaction::appendMaskedUtf8(bytes, text);
        EXPECT_EQ(bytes, LogRedaction::mask(text).toUtf8()) << c.text;
    }
    // The loop above only shows that both forms agree; comparing with the literal bytes catches an
    // error they share.
    for (const auto &c : cases) {
        QByteArray bytes;
        LogRedaction::appendMaskedUtf8(bytes, QString::fromUtf8(c.text));
        EXPECT_EQ(bytes, QByteArray(c.expected)) << c.text;
    }
}

TEST(LogRedaction, PreCheckNeverMissesWhatMaskWouldChange)
{
    // Name and value pairs alone do not trigger the check; the name has to be a secret one.
    EXPECT_FALSE(LogRedaction::mayHoldSecret(QStringLiteral("[RuntimeDiag] reason=periodic pid=1")));
    EXPECT_TRUE(LogRedaction::mayHoldSecret(QStringLiteral("X-USER-TOKEN: a")));
    for (const char *text : {"Cookie: a=b", "token abc", "std::pair(\"sign\",\"s\")", "plain", "tokens: 4"}) {
        const QString line = QString::fromUtf8(text);
        // Equality tests both directions: a false no would let a caller that relies on this check
        // skip needed masking, and a false yes would cost a pointless pass. For example, "tokens:
        // 4" must give no because masking leaves it unchanged.
        EXPECT_EQ(LogRedaction::mayHoldSecret(line), LogRedaction::mask(line) != line) << text;
    }
}
