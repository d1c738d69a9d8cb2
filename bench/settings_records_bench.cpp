/*
 * Times two pieces of settings work on fixed JSON built in memory, with no server or window
 * involved. The first benchmark assembles one large answer before the clock runs, then parses it
 * into a tree and reads the tree into model settings data on every pass. The second parses two
 * small answers up front and times only their merge into a storage overview and the bar weights
 * derived from it. Both pass results to DoNotOptimize so that the compiler can't drop the work
 * being measured.
 */
#include "common/wire_tree.h"
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "models/model_settings_data.h"
#include "services/private_cloud/cloud_storage_overview.h"

#include <benchmark/benchmark.h>

namespace {

// The model settings of a paying user: six scenarios, each with its full option list, the featured
// models and the others (every model listed twice, as the server does), plans and upgrade offers.
QByteArray modelSettingsAnswer()
{
    QByteArray text = R"({"currentPlan":"PRO","currentPlanLabel":"专业版","plansSectionTitle":"方案","maxUpgradeAvailable":true,)"
                      R"("plans":[{"code":"FREE","label":"免费版","description":"基础模型","current":false},)"
                      R"({"code":"PLUS","label":"Plus","description":"更多模型","current":false},)"
                      R"({"code":"PRO","label":"专业版","description":"全部标准模型","current":true},)"
                      R"({"code":"MAX","label":"旗舰版","description":"全部模型","current":false}],)"
                      R"("maxUpgradeSkus":[{"skuCode":"max-m","label":"月付","description":"每月"},{"skuCode":"max-y","label":"年付","description":"每年"}],)"
                      R"("scenarios":[)";
    const char *keys[] = {"chat", "minutes", "translate", "asr", "tts", "agent"};
    for (int k = 0; k < 6; ++k) {
        // The comma goes before every scenario but the first, since JSON allows no trailing comma;
        // the option loop does the same.
        if (k)
            text += ',';
        const QByteArray key(keys[k]);
        QByteArray list;
        for (int i = 0; i < 30; ++i) {
            if (i)
                list += ',';
            const QByteArray n = QByteArray::number(i);
            // The index varies the flags: option 0 is the locked default on MAX, while option 3 is
            // PRO, unlocked and selected. Over 30 options, 8 need MAX and 6 are locked.
            list += R"({"id":")" + key + "-" + n + R"(","label":"模型 )" + n + R"(","subtitle":"适合长文与研究的模型 )" + n
                    + R"(","minPlan":")" + (i % 4 ? "PRO" : "MAX") + R"(","unlocked":)" + (i % 5 ? "true" : "false")
                    + R"(,"defaultOption":)" + (i ? "false" : "true") + R"(,"selected":)" + (i == 3 ? "true" : "false")
                    + R"(,"voiceId":"voice-)" + n + R"(","platform":)" + QByteArray::number(i % 3) + "}";
        }
        // The suffix -3 must match the option selected at i == 3, as in chat-3. The same list goes
        // in three times, so the answer holds 6 × 3 × 30 = 540 option objects.
        text += R"({"key":")" + key + R"(","label":"场景 )" + key + R"(","categoryLabel":"分类","selectedModelId":")" + key
                + R"(-3","options":[)" + list + R"(],"frequentModels":[)" + list + R"(],"otherModels":[)" + list + "]}";
    }
    // Closes the scenarios array and the outer object, both opened in the first literal.
    text += "]}";
    return text;
}

void BM_ModelSettingsParse(benchmark::State &state)
{
    const QByteArray answer = modelSettingsAnswer();
    for (auto _ : state) {
        // Parsing stays inside the loop, so each pass pays for both the tree and the data read
        // from it.
        const std::optional<vexo::json::WireTree> tree = vexo::json::WireTree::parse(answer);
        const vexo::ModelSettingsData data = vexo::ModelSettingsData::fromJson(tree->root());
        benchmark::DoNotOptimize(data.ttsPreviewVoice());
    }
    // The size of one answer, not a total over the iterations.
    state.counters["bytes"] = double(answer.size());
}
BENCHMARK(BM_ModelSettingsParse)->Unit(benchmark::kMicrosecond);

// The capacity information and the storage summary as the private cloud answers them, merged into
// the overview with its labels, the shown percent and the bar's weights.
void BM_CloudQuotaMerge(benchmark::State &state)
{
    // The figures agree across both answers: 15 GiB of 20 GiB is 75 percent, and the categories
    // add up to 10 + 4 + 1 = 15 and 50 + 20 + 5 = 75. Change them together.
    const QByteArray capacity = R"({"usedBytes":16106127360,"totalQuotaBytes":21474836480,"usedPercent":75.0,)"
                                R"("allowUpload":true,"full":false,"subscribeCode":"PRO","planCode":"PRO"})";
    const QByteArray summary = R"({"usedBytes":16106127360,"totalQuotaBytes":21474836480,"allowUpload":true,"usageCategories":[)"
                               R"({"category":"recording","usedGb":10,"percentOfQuota":50},)"
                               R"({"category":"file","usedGb":4,"percentOfQuota":20},)"
                               R"({"category":"other","usedGb":1,"percentOfQuota":5}]})";
    // Both trees are parsed once here, which keeps JSON parsing out of the measured time.
    const std::optional<vexo::json::WireTree> capacityTree = vexo::json::WireTree::parse(capacity);
    const std::optional<vexo::json::WireTree> summaryTree = vexo::json::WireTree::parse(summary);
    vexo::MessageFacility facility;
    const vexo::S texts = vexo::S::of(facility);
    for (auto _ : state) {
        const vexo::json::WireValue c = capacityTree->root();
        const vexo::json::WireValue s = summaryTree->root();
        const vexo::CloudStorageOverviewBuild built = vexo::buildCloudStorageOverview(&c, &s, texts);
        const vexo::CloudUsageBarWeights weights
            = vexo::cloudUsageBarWeights(vexo::cloudUsageBarSegmentFractions(built.overview->usageCategories));
        benchmark::DoNotOptimize(built.overview->displayPercentRounded());
        benchmark::DoNotOptimize(weights.empty);
    }
}
BENCHMARK(BM_CloudQuotaMerge)->Unit(benchmark::kMicrosecond);

} // namespace
