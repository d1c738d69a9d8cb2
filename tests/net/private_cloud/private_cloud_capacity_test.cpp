/*
 * Feeds literal JSON answers to the capacity parser and to the answer reader and checks what comes
 * out. The first test covers the used percent and its label, the other two cover which codes count
 * as success and which error is built otherwise. Each text passes through a helper that parses it
 * and hands over the root value, so the tests need neither a server nor an event loop.
 */
#include "services/private_cloud/private_cloud_repository.h"


#include <gtest/gtest.h>

using vexo::PrivateCloudCapacity;
using vexo::PrivateCloudRepository;

namespace {
// A parsed answer that lives as long as the expression it is read in.
struct CapacityJson
{
    vexo::json::WireTree tree;
    operator vexo::json::WireValue() const { return tree.root(); }
};
// Returned by value, so in a call argument the temporary lives until the full expression ends,
// which covers the whole fromJson or readAnswer call.
CapacityJson capacityJson(const char *text)
{
    return {vexo::json::WireTree::parse(QByteArrayView(text)).value()};
}
} // namespace

TEST(PrivateCloudCapacity, PercentComesFromTheServerOrTheByteFigures)
{
    // Usable byte figures beat usedPercent: 2048 of 1024 gives 200 although the server says 12.5,
    // and the result is not capped at 100. A quota of 0 with 10 bytes used reads as 100 instead of
    // a division by zero. Without byte figures the server's percent counts, a negative one raised
    // to 0. Numbers may come as text, so "256" of "1024" is 25, but true and "abc" are no percent.
    const struct
    {
        const char *content;
        double percent;
        // A whole percent with halves rounded up: 2.5 shows as "3%" and 37.6 as "38%".
        const char *label;
    } cases[] = {
        {R"({"usedPercent":0,"usedBytes":512,"totalQuotaBytes":1024})", 50, "50%"},
        {R"({"usedPercent":12.5,"usedBytes":2048,"totalQuotaBytes":1024})", 200, "200%"},
        {R"({"usedPercent":0,"usedBytes":10,"totalQuotaBytes":0})", 100, "100%"},
        {R"({"usedPercent":"37.6"})", 37.6, "38%"},
        {R"({"usedPercent":-5})", 0, "0%"},
        {R"({"usedPercent":2.5})", 2.5, "3%"},
        {R"({"usedPercent":"abc","usedBytes":"256","totalQuotaBytes":"1024"})", 25, "25%"},
        {R"({"usedPercent":true})", 0, "0%"},
        {R"({})", 0, "0%"},
    };
    for (const auto &c : cases) {
        const PrivateCloudCapacity capacity = PrivateCloudCapacity::fromJson(capacityJson(c.content));
        EXPECT_DOUBLE_EQ(capacity.usedPercent, c.percent) << c.content;
        EXPECT_EQ(capacity.usedPercentLabel(), QString::fromLatin1(c.label)) << c.content;
    }
}

TEST(PrivateCloudCapacity, AnswersAreReadByTheirCode)
{
    // The trailing blank is ignored, and so is case: "OK" below passes the code check too.
    EXPECT_TRUE(PrivateCloudRepository::readAnswer(capacityJson(R"({"resCode":"ok ","resContent":{"usedPercent":1}})")).ok());
    EXPECT_TRUE(PrivateCloudRepository::readAnswer(capacityJson(R"({"resCode":0,"resContent":{}})")).ok());
    EXPECT_TRUE(PrivateCloudRepository::readAnswer(capacityJson(R"({"resCode":200,"resContent":{}})")).ok());

    // The code is a success, but an array is no capacity content, so the answer still becomes an
    // error with the reader's own EMPTY code.
    const auto list = PrivateCloudRepository::readAnswer(capacityJson(R"({"resCode":"OK","resContent":[1]})"));
    ASSERT_TRUE(list.apiError.has_value());
    EXPECT_EQ(list.apiError->resCode, "EMPTY");
    EXPECT_EQ(list.apiError->toString(), QStringLiteral("PrivateCloudApiException(EMPTY, 云空间容量响应为空)"));

    const auto refused = PrivateCloudRepository::readAnswer(capacityJson(R"({"resCode":"QUOTA_DENIED","resMessage":"no"})"));
    ASSERT_TRUE(refused.apiError.has_value());
    EXPECT_EQ(refused.apiError->toString(), "PrivateCloudApiException(QUOTA_DENIED, no)");

    // Good content does not make up for a missing code, and the message stays unset rather than
    // empty.
    const auto bare = PrivateCloudRepository::readAnswer(capacityJson(R"({"resContent":{"usedPercent":1}})"));
    ASSERT_TRUE(bare.apiError.has_value());
    EXPECT_EQ(bare.apiError->resCode, "UNKNOWN");
    EXPECT_FALSE(bare.apiError->resMessage.has_value());
}

// The code's text form keeps its number kind: a real 200.0 is "200.0", which is no success.
TEST(PrivateCloudCapacity, ACodeIsComparedInItsTextForm)
{
    // The integer 200 turns into "200" and succeeds, and " 0 " is trimmed to "0". A null code
    // counts as missing, while false is kept as the text "false".
    const struct
    {
        const char *answer;
        bool ok;
        const char *code;
    } cases[] = {
        {R"({"resCode":200,"resContent":{}})", true, ""},
        {R"({"resCode":" 0 ","resContent":{}})", true, ""},
        {R"({"resCode":200.0,"resContent":{}})", false, "200.0"},
        {R"({"resCode":null,"resContent":{}})", false, "UNKNOWN"},
        {R"({"resCode":false})", false, "false"},
    };
    for (const auto &c : cases) {
        const auto answer = PrivateCloudRepository::readAnswer(capacityJson(c.answer));
        EXPECT_EQ(answer.ok(), c.ok) << c.answer;
        if (!c.ok) {
            // Stops here when there is no error, since the next line reads through it.
            ASSERT_TRUE(answer.apiError.has_value()) << c.answer;
            EXPECT_EQ(answer.apiError->resCode, QString::fromLatin1(c.code)) << c.answer;
        }
    }
    // A body that is not an object has no code.
    EXPECT_EQ(PrivateCloudRepository::readAnswer(capacityJson("[1]")).apiError->resCode, "UNKNOWN");
    EXPECT_EQ(PrivateCloudRepository::readAnswer(vexo::json::WireValue()).apiError->resCode, "UNKNOWN");
    // A message null reads as absent, a number as its text form.
    EXPECT_FALSE(PrivateCloudRepository::readAnswer(capacityJson(R"({"resCode":"E","resMessage":null})")).apiError->resMessage);
    EXPECT_EQ(PrivateCloudRepository::readAnswer(capacityJson(R"({"resCode":"E","resMessage":1.5})")).apiError->resMessage, "1.5");
}
