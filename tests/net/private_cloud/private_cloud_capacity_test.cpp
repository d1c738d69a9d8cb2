#include "services/private_cloud/private_cloud_repository.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using vexo::PrivateCloudCapacity;
using vexo::PrivateCloudRepository;

namespace {
QJsonObject capacityJson(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

TEST(PrivateCloudCapacity, PercentComesFromTheServerOrTheByteFigures)
{
    const struct
    {
        const char *content;
        double percent;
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
    EXPECT_TRUE(PrivateCloudRepository::readAnswer(capacityJson(R"({"resCode":"ok ","resContent":{"usedPercent":1}})")).ok());
    EXPECT_TRUE(PrivateCloudRepository::readAnswer(capacityJson(R"({"resCode":0,"resContent":{}})")).ok());
    EXPECT_TRUE(PrivateCloudRepository::readAnswer(capacityJson(R"({"resCode":200,"resContent":{}})")).ok());

    const auto list = PrivateCloudRepository::readAnswer(capacityJson(R"({"resCode":"OK","resContent":[1]})"));
    ASSERT_TRUE(list.apiError.has_value());
    EXPECT_EQ(list.apiError->resCode, "EMPTY");
    EXPECT_EQ(list.apiError->toString(), QStringLiteral("PrivateCloudApiException(EMPTY, 云空间容量响应为空)"));

    const auto refused = PrivateCloudRepository::readAnswer(capacityJson(R"({"resCode":"QUOTA_DENIED","resMessage":"no"})"));
    ASSERT_TRUE(refused.apiError.has_value());
    EXPECT_EQ(refused.apiError->toString(), "PrivateCloudApiException(QUOTA_DENIED, no)");

    const auto bare = PrivateCloudRepository::readAnswer(capacityJson(R"({"resContent":{"usedPercent":1}})"));
    ASSERT_TRUE(bare.apiError.has_value());
    EXPECT_EQ(bare.apiError->resCode, "UNKNOWN");
    EXPECT_FALSE(bare.apiError->resMessage.has_value());
}
