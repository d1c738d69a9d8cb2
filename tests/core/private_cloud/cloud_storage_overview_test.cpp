/*
 * Checks the figures and labels of the cloud storage card and the rows of the cloud file list,
 * from parsed JSON to the text shown. A capacity answer and a summary answer are merged by
 * buildCloudStorageOverview(), whose result holds either an overview or, for a malformed figure,
 * an error. The first tests set amounts directly to pin down rounding, tones and bar widths; the
 * later ones go through the JSON. Texts come from a MessageFacility, and the expected labels are
 * its Chinese ones.
 */
#include "common/wire_tree.h"
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "services/private_cloud/cloud_file_list.h"
#include "services/private_cloud/cloud_storage_overview.h"

#include <QJsonValue>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// The parsed answers a case gives; "" stands for a missing answer.
struct OverviewAnswers
{
    // An unset tree means that the answer never came, which differs from an answer that came
    // without fields.
    std::optional<json::WireTree> capacity;
    std::optional<json::WireTree> summary;

    OverviewAnswers(const char *capacityJson, const char *summaryJson)
    {
        if (*capacityJson)
            capacity = json::WireTree::parse(QByteArray(capacityJson));
        if (*summaryJson)
            summary = json::WireTree::parse(QByteArray(summaryJson));
    }

    CloudStorageOverviewBuild build(const S &texts) const
    {
        // The values are named locals because their addresses are passed on and must stay valid
        // during the call. A missing answer is passed as nullptr, not as the address of an empty
        // value.
        const json::WireValue c = capacity ? capacity->root() : json::WireValue();
        const json::WireValue s = summary ? summary->root() : json::WireValue();
        return buildCloudStorageOverview(capacity ? &c : nullptr, summary ? &s : nullptr, texts);
    }
};

// The percent on the card, its share and its tone, from the amounts as the card sees them.
TEST(CloudStorageOverviewTest, ThePercentShownFollowsTheAmountsAndItsBounds)
{
    struct Case
    {
        const char *name;
        // The percent and the amounts are set separately, so a case can make them disagree, as
        // with 130 percent for 5 of 20 GB.
        double usedPercent;
        double usedGb;
        double totalGb;
        // The rounded percent, limited to 999999 but not to 100. A used-up quota lifts it to at
        // least 100: 20 of 20 GB shows 100 although the percent given is 80.
        int shown;
        // The share follows the rounded figure and stops at 1, so 59.2 gives 0.59 and 105 gives
        // 1.0.
        double ratio;
        // The tone also follows the rounded figure: warning starts at 60 and danger at 80, so 59.5
        // is already a warning.
        CloudUsageTone tone;
    };
    const Case cases[] = {
        {"99.5 of nearly full rounds up to 100", 99.5, 19.9, 20, 100, 1.0, CloudUsageTone::danger},
        {"0.4 rounds down to 0", 0.4, 0.08, 20, 0, 0.0, CloudUsageTone::success},
        {"over the quota shows above 100", 105, 21, 20, 105, 1.0, CloudUsageTone::danger},
        {"a huge percent stops at 999999", 2000000, 21, 20, 999999, 1.0, CloudUsageTone::danger},
        {"a use without a quota is full", 0, 1, 0, 100, 1.0, CloudUsageTone::danger},
        {"reaching the quota exactly is full", 80, 20, 20, 100, 1.0, CloudUsageTone::danger},
        {"a percent of 100 or more is full whatever the amounts", 130, 5, 20, 130, 1.0, CloudUsageTone::danger},
        {"59 is success", 59.2, 11.8, 20, 59, 0.59, CloudUsageTone::success},
        {"59.5 rounds to 60, warning", 59.5, 11.9, 20, 60, 0.6, CloudUsageTone::warning},
        {"79 is warning", 79, 15.8, 20, 79, 0.79, CloudUsageTone::warning},
        {"80 is danger", 80, 16, 20, 80, 0.8, CloudUsageTone::danger},
        {"nothing used", 0, 0, 0, 0, 0.0, CloudUsageTone::success},
    };
    for (const Case &c : cases) {
        CloudStorageOverview overview;
        overview.usedPercent = c.usedPercent;
        overview.usedGb = c.usedGb;
        overview.totalGb = c.totalGb;
        EXPECT_EQ(overview.displayPercentRounded(), c.shown) << c.name;
        EXPECT_DOUBLE_EQ(overview.usageRatio(), c.ratio) << c.name;
        EXPECT_EQ(overview.progressTone(), c.tone) << c.name;
    }
}

TEST(CloudStorageOverviewTest, TheBarsShareOfTheQuotaIsBudgetedToAThousand)
{
    const auto item = [](double percent, double used) {
        CloudUsageLegendItem legend;
        legend.percentOfQuota = percent;
        legend.usedGb = used;
        return legend;
    };
    struct Case
    {
        const char *name;
        QList<CloudUsageLegendItem> items;
        // Shares are granted in order until the whole is used up: 70, 50 and 10 percent become
        // 0.7, 0.3 and 0. If no item has a share, the used amounts are split instead, so 3 and 1
        // GB give 0.75 and 0.25.
        QList<double> fractions;
        // The weight of each part, then of the unused rest, in thousandths. A part above zero gets
        // at least 1, so 0.0004 becomes 1 and the rest is 1000 - 501 = 499. Rounding can pass the
        // total, as 334 + 334 + 333 = 1001 does, and the rest then stays at 0 instead of going
        // negative.
        CloudUsageBarWeights weights;
    };
    const Case cases[] = {
        {"a sliver still shows", {item(0.04, 0.01), item(0, 0), item(50, 10)}, {0.0004, 0, 0.5}, {{1, 0, 500}, 499}},
        {"the categories never pass the whole quota", {item(70, 14), item(50, 10), item(10, 2)}, {0.7, 0.3, 0}, {{700, 300, 0}, 0}},
        {"negative shares count as none", {item(-5, 0), item(20, 4), item(0, 0)}, {0, 0.2, 0}, {{0, 200, 0}, 800}},
        {"without shares, the use decides", {item(0, 3), item(0, 1), item(0, 0)}, {0.75, 0.25, 0}, {{750, 250, 0}, 0}},
        {"nothing at all", {item(0, 0), item(0, 0), item(0, 0)}, {0, 0, 0}, {{0, 0, 0}, 1000}},
        {"no categories", {}, {}, {{}, 1000}},
        {"rounding up past a thousand leaves no empty part", {item(33.36, 1), item(33.36, 1), item(33.28, 1)},
         {0.3336, 0.3336, 0.3328}, {{334, 334, 333}, 0}},
    };
    for (const Case &c : cases) {
        const QList<double> fractions = cloudUsageBarSegmentFractions(c.items);
        // The loop below indexes both lists, so a difference in length has to end the test here.
        ASSERT_EQ(fractions.size(), c.fractions.size()) << c.name;
        for (qsizetype i = 0; i < fractions.size(); ++i)
            EXPECT_NEAR(fractions[i], c.fractions[i], 1e-9) << c.name << " #" << i;
        // Weights are whole numbers and compared exactly; the fractions above need a tolerance
        // because 1 - 0.7 is not exactly 0.3 in a double.
        EXPECT_EQ(cloudUsageBarWeights(fractions), c.weights) << c.name;
    }
}

// The unit is judged by size: 1000000 is still taken as gigabytes, while 2147483648 is taken as
// bytes and divided by 1024^3 to give 2. Numeric text follows the same rule after trimming. A
// negative number becomes 0, but a value that is no number gives none, so a caller can tell
// "nothing used" from "not told".
TEST(CloudStorageOverviewTest, APushedAmountIsReadInGigabytes)
{
    struct Case
    {
        const char *name;
        QJsonValue value;
        std::optional<double> gb;
    };
    const Case cases[] = {
        {"absent", QJsonValue(QJsonValue::Undefined), std::nullopt},
        {"null", QJsonValue(QJsonValue::Null), std::nullopt},
        {"two GiB in bytes", QJsonValue(2147483648.0), 2.0},
        {"a small number is GB", QJsonValue(15), 15.0},
        {"a million is still GB", QJsonValue(1000000), 1000000.0},
        {"negative is 0", QJsonValue(-5), 0.0},
        {"a trimmed text", QJsonValue(QStringLiteral(" 7.5 ")), 7.5},
        {"a text in bytes", QJsonValue(QStringLiteral("1073741824")), 1.0},
        {"not a number", QJsonValue(QStringLiteral("lots")), std::nullopt},
        {"a flag", QJsonValue(true), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseCloudQuotaGbFromSilentWire(c.value), c.gb) << c.name;
}

} // namespace

TEST(CloudStorageOverviewRules, PercentageAndFullFollowTheAmounts)
{
    MessageFacility facility;
    const S texts = S::of(facility);
    const struct
    {
        // Despite their names, the byte fields hold amounts that are used as gigabytes; a
        // totalQuotaBytes of 19.96 is labelled "20 GB" in a later test.
        const char *capacity;
        const char *summary;
        // The amounts outrank a percent that contradicts them: 12 of 10 gives 120 although 50 was
        // sent, and 5 of 20 gives 25 when the percent sent is 0 or -4. Use without a quota counts
        // as 100. Where the summary says 0 used and the capacity says 1, the result is 0 and not
        // 5.
        double percent;
        // The capacity's own flag can mark 1 of 20 as full, but not 0 of 0. The summary's flag has
        // no such effect: 4 of 8 stays not full.
        bool full;
        // Uploads are allowed unless an answer forbids them, and a false in the summary overrides
        // a true in the capacity. Being full doesn't turn this off by itself.
        bool allowUpload;
    } cases[] = {
        {R"({"usedBytes":2,"totalQuotaBytes":0})", "", 100, true, true},
        {R"({"usedBytes":12,"totalQuotaBytes":10,"usedPercent":50})", "", 120, true, true},
        {R"({"usedBytes":0,"totalQuotaBytes":0,"allowUpload":false,"full":true})", "", 0, false, false},
        {R"({"usedBytes":5,"totalQuotaBytes":20,"usedPercent":0})", "", 25, false, true},
        {R"({"usedBytes":5,"totalQuotaBytes":20,"usedPercent":-4})", "", 25, false, true},
        {R"({"usedBytes":1,"totalQuotaBytes":20,"usedPercent":-4})", R"({"usedBytes":0})", 0, false, true},
        {R"({"usedBytes":1,"totalQuotaBytes":20,"full":true})", "", 5, true, true},
        {R"({"usedBytes":1,"totalQuotaBytes":20,"allowUpload":true})", R"({"allowUpload":false})", 5, true, false},
        {R"({"usedBytes":"7.5","totalQuotaBytes":" 10 "})", "", 75, false, true},
        {"", R"({"usedBytes":3,"totalQuotaBytes":3,"usedPercent":99.5})", 100, true, true},
        {"", R"({"usedBytes":4,"totalQuotaBytes":8,"full":true})", 50, false, true},
    };
    for (const auto &c : cases) {
        const CloudStorageOverviewBuild built = OverviewAnswers(c.capacity, c.summary).build(texts);
        ASSERT_TRUE(built.overview) << c.capacity << " | " << c.summary << " " << built.error.toStdString();
        EXPECT_DOUBLE_EQ(built.overview->usedPercent, c.percent) << c.capacity << " | " << c.summary;
        EXPECT_EQ(built.overview->isFull, c.full) << c.capacity << " | " << c.summary;
        EXPECT_EQ(built.overview->allowUpload, c.allowUpload) << c.capacity << " | " << c.summary;
    }
}

TEST(CloudStorageOverviewRules, MissingAnswersAndMalformedFigures)
{
    MessageFacility facility;
    const S texts = S::of(facility);
    const CloudStorageOverviewBuild none = OverviewAnswers("", "").build(texts);
    // With no answers there is neither an overview nor an error, so a caller must check both to
    // tell this from a malformed answer.
    EXPECT_FALSE(none.overview);
    EXPECT_TRUE(none.error.isEmpty()) << "nothing to read is no malformed figure";

    // The capacity answer is good each time, so the summary alone causes the failure. One
    // unreadable figure, even inside a category, voids the whole build instead of being skipped.
    for (const char *summary : {R"({"usedBytes":"12 GB"})", R"({"usedPercent":"half"})", R"({"allowUpload":"yes"})",
                                R"({"usageCategories":[{"category":"file","percentOfQuota":"x"}]})"}) {
        const CloudStorageOverviewBuild built = OverviewAnswers(R"({"usedBytes":1})", summary).build(texts);
        EXPECT_FALSE(built.overview) << summary;
        EXPECT_FALSE(built.error.isEmpty()) << summary;
    }
}

// Follows one pair of answers through to the labels. The list of categories holds repeated,
// unknown and non-object elements, none of which makes the build fail.
TEST(CloudStorageOverviewRules, PlanCategoriesAndLabels)
{
    MessageFacility facility;
    const S texts = S::of(facility);
    const CloudStorageOverviewBuild built =
        OverviewAnswers(R"({"planCode":"max","totalQuotaBytes":19.96})",
                        R"({"planCode":"pro","subscribeCode":" s2 ","usedBytes":0.00004,"usageCategories":[
                            {"category":" FILES ","usedGb":2.0},{"category":"document","usedGb":3},
                            {"category":"meeting","usedGb":1e-7},7,{"category":"video","usedGb":99}]})")
            .build(texts);
    ASSERT_TRUE(built.overview) << built.error.toStdString();
    const CloudStorageOverview &o = *built.overview;
    EXPECT_EQ(o.planCode, CloudPlanCode::max) << "only the capacity's plan code counts";
    EXPECT_TRUE(o.isMaxPlan);
    EXPECT_EQ(o.subscribeCode, "s2") << "without a capacity code the summary's is used";
    EXPECT_EQ(o.capacityLabel, QStringLiteral("/ 20 GB · Max 方案"));
    // 0.00004 rounds to nothing, and the header then shows a bare "0" without decimals.
    EXPECT_EQ(o.usedHeaderLabel, "0");
    // The three categories come in a fixed order, recordings, files, other, whatever order the
    // answer had. The number 7 and the unknown "video" are skipped, and the 99 GB of the latter
    // isn't added to "other".
    ASSERT_EQ(o.usageCategories.size(), 3);
    EXPECT_EQ(o.usageCategories[0].label, QStringLiteral("录音 1e-7 GB")) << "exponent form below 1e-6";
    // " FILES " and "document" both name the file category, so the 3 GB takes the place of the 2
    // GB; the two are not added up.
    EXPECT_EQ(o.usageCategories[1].label, QStringLiteral("文件 3.0 GB")) << "a later element replaces an earlier one";
    EXPECT_EQ(o.usageCategories[1].colorKey, CloudUsageColorKey::document);
    EXPECT_EQ(o.usageCategories[2].label, QStringLiteral("其他 0 GB"));
}

TEST(CloudStorageOverviewRules, GigabyteLabels)
{
    const struct
    {
        double gb;
        // One decimal, with halves rounded up and a trailing ".0" dropped: 19.96 becomes "20" and
        // 0.25 becomes "0.3". Negative amounts show as "0".
        const char *quota;
        // Below 1 GB the header keeps two decimals, so 0.04 stays visible where the quota form
        // shows "0"; from 1 GB up both forms agree in these cases.
        const char *header;
    } cases[] = {
        {19.96, "20", "20"}, {19.94, "19.9", "19.9"}, {20.0, "20", "20"},    {1.5, "1.5", "1.5"},
        {0.04, "0", "0.04"}, {0, "0", "0"},          {-3, "0", "0"},         {0.5, "0.5", "0.5"},
        {0.25, "0.3", "0.25"}, {0.00004, "0", "0"},  {2.0, "2", "2"},        {1.25, "1.3", "1.3"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(formatCloudQuotaGb(c.gb), c.quota) << c.gb;
        EXPECT_EQ(formatCloudUsedHeaderGb(c.gb), c.header) << c.gb;
    }
    // A missing plan name and an empty one both leave out the separator and the plan part.
    EXPECT_EQ(formatCloudCapacityLabelLtr(std::nullopt, 20), "/ 20 GB");
    EXPECT_EQ(formatCloudCapacityLabelLtr(QString(), 20), "/ 20 GB");
    EXPECT_EQ(parseCloudPlanCode(" plus "), CloudPlanCode::plus);
    // An unknown plan code falls back to the free plan instead of failing.
    EXPECT_EQ(parseCloudPlanCode("gold"), CloudPlanCode::free);
}

TEST(CloudFileListRows, KindTitleAndSubtitleFromTheRow)
{
    MessageFacility facility;
    const S texts = S::of(facility);
    const struct
    {
        const char *row;
        // The id is trimmed, and a blank groupId gives way to "id", as in the row that ends up as
        // "g7". A row with neither is dropped.
        const char *groupId; // "" when the row gives nothing
        // usageCategory outranks the other two fields: "FILE" beats the module "meeting", and
        // "misc" gives other. Without it, moduleCode or businessType decides in any case, and a
        // row with no hint at all is other.
        CloudTypeFilter kind;
        const char *title;
        // Kind, size and date, with absent parts left out along with their dot. Size and date are
        // wrapped in U+2068 and U+2069, which isolate their direction from the text around them.
        // The date is found inside longer text and cut to month and day; text without one, such as
        // "yesterday", is shown as it is.
        const char *subtitle;
    } cases[] = {
        {R"({"groupId":" g1 ","groupName":"周会","usageCategory":"FILE","moduleCode":"meeting","groupSize":"3 MB","createTime":"x 2026-03-07T10:00"})",
         "g1", CloudTypeFilter::file, "周会", "文件 · \u20683 MB\u2069 · \u206803/07\u2069"},
        {R"({"id":"g2","title":"t","moduleCode":"Meeting"})", "g2", CloudTypeFilter::recording, "t", "录音"},
        {R"({"id":"g3","businessType":" Meeting_Note "})", "g3", CloudTypeFilter::recording, "未命名文件", "录音"},
        {R"({"id":"g4","businessType":"document","createTime":"yesterday"})", "g4", CloudTypeFilter::file, "未命名文件",
         "文件 · \u2068yesterday\u2069"},
        {R"({"id":"g5","moduleCode":"knowledge"})", "g5", CloudTypeFilter::file, "未命名文件", "文件"},
        {R"({"id":"g6","moduleCode":"video","usageCategory":"misc"})", "g6", CloudTypeFilter::other, "未命名文件", "其他"},
        {R"({"groupId":"  ","id":"g7"})", "g7", CloudTypeFilter::other, "未命名文件", "其他"},
        {R"({"groupName":"no id"})", "", CloudTypeFilter::other, "", ""},
    };
    for (const auto &c : cases) {
        const auto tree = json::WireTree::parse(QByteArray(c.row));
        ASSERT_TRUE(tree) << c.row;
        const std::optional<CloudFileGroupItem> item = parseCloudFileGroup(tree->root(), texts);
        if (!*c.groupId) {
            EXPECT_FALSE(item) << c.row;
            continue;
        }
        ASSERT_TRUE(item) << c.row;
        EXPECT_EQ(item->groupId, c.groupId) << c.row;
        EXPECT_EQ(item->kind, c.kind) << c.row;
        EXPECT_EQ(item->title, QString::fromUtf8(c.title)) << c.row;
        EXPECT_EQ(item->subtitle, QString::fromUtf8(c.subtitle)) << c.row;
    }
}

TEST(CloudFileListRows, PageFieldsAndTheirFallbacks)
{
    MessageFacility facility;
    const S texts = S::of(facility);
    const struct
    {
        const char *content;
        // Elements that are no object or have an empty id are dropped, so the first page keeps one
        // row of three. "list" is read when pageContent is missing or not an array.
        int rows;
        // Numbers may arrive as text, and a pageId of 3.9 is cut to 3. Without these fields the
        // page is 1, the size 50 and the total the number of rows kept.
        qint64 page, pageSize, total;
    } cases[] = {
        {R"({"pageContent":[{"id":"a"},{"id":""},3],"page":2,"pageSize":"20","total":9})", 1, 2, 20, 9},
        {R"({"list":[{"id":"a"},{"id":"b"}],"pageId":3.9,"totalCount":"7"})", 2, 3, 50, 7},
        {R"({"pageContent":{"id":"a"},"list":[{"id":"b"}]})", 1, 1, 50, 1},
        {R"({})", 0, 1, 50, 0},
    };
    for (const auto &c : cases) {
        const auto tree = json::WireTree::parse(QByteArray(c.content));
        ASSERT_TRUE(tree) << c.content;
        const std::optional<CloudFileListPage> page = parseCloudFileListPage(tree->root(), texts);
        ASSERT_TRUE(page) << c.content;
        EXPECT_EQ(page->items.size(), c.rows) << c.content;
        EXPECT_EQ(page->page, c.page) << c.content;
        EXPECT_EQ(page->pageSize, c.pageSize) << c.content;
        EXPECT_EQ(page->total, c.total) << c.content;
    }
    const auto list = json::WireTree::parse(QByteArray("[]"));
    // Only the outer shape can make the parse fail: an empty object still gives an empty page, but
    // an array gives none.
    EXPECT_FALSE(parseCloudFileListPage(list->root(), texts)) << "content that is not an object";
}
