/*
 * Checks how the model settings are read, how choices and voices are derived from them, and how a
 * partial answer is completed. JSON text is parsed into a WireTree and read into
 * ModelSettingsData, whose scenarios gather the options listed under several keys. The tests then
 * ask for the chat selection, the preview voice and the reading voice, which follow different
 * rules. The last two tests cover changing a choice: completedAnswer fills an answer from the
 * settings on show, and copyWithSelection moves the selection within one scenario.
 */
#include "models/model_settings_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Parses the text and reads the settings. Text that does not parse marks the test as failed and
// yields default settings, so the caller goes on without touching an empty optional.
ModelSettingsData settingsFrom(const char *text)
{
    const std::optional<json::WireTree> tree = json::WireTree::parse(QByteArray(text));
    EXPECT_TRUE(tree);
    return tree ? ModelSettingsData::fromJson(tree->root()) : ModelSettingsData{};
}

// Model "a" is listed in both lists but gives one option, at the place of its first listing. Its
// empty label and minPlan count as gaps and become "A" and "PRO"; unlocked was sent as false,
// which is a value and not a gap.
TEST(ModelSettingsData, ALaterListingFillsOnlyTheGapsOfTheFirstInItsPlace)
{
    const ModelSettingsData data = settingsFrom(R"({"scenarios":[{"key":"chat",
        "options":[{"id":"a","label":"","minPlan":"","unlocked":false},{"id":"b","label":"B"}],
        "otherModels":[{"id":"a","label":"A","subtitle":"first","minPlan":"PRO","unlocked":true,"selected":true},
                       {"id":"b","label":"B2","subtitle":"later","selected":true}]}]})");
    ASSERT_EQ(data.scenarios.size(), 1);
    const QList<ModelOptionItem> &options = data.scenarios[0].options;
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].id, "a");
    EXPECT_EQ(options[0].label, "A");
    EXPECT_EQ(options[0].subtitle, "first");
    EXPECT_EQ(options[0].minPlan, "PRO");
    EXPECT_FALSE(options[0].unlocked); // the first listing's flag stays
    // The selected flag is taken over here because this listing also filled a gap; the next test
    // shows it ignored when none is filled.
    EXPECT_TRUE(options[0].selected);
    // "b" had its label; the later subtitle fills the gap, the later label does not replace it.
    EXPECT_EQ(options[1].label, "B");
    EXPECT_EQ(options[1].subtitle, "later");
}

TEST(ModelSettingsData, AListingThatFillsNoGapChangesNothing)
{
    // Label and subtitle are both set already, so the frequentModels entry has nothing to add, and
    // its selected flag is dropped along with the rest.
    const ModelSettingsData data = settingsFrom(R"({"scenarios":[{"key":"chat",
        "options":[{"id":"a","label":"A","subtitle":"s"}],
        "frequentModels":[{"id":"a","label":"other","subtitle":"t","selected":true}]}]})");
    ASSERT_EQ(data.scenarios[0].options.size(), 1);
    EXPECT_FALSE(data.scenarios[0].options[0].selected);
    EXPECT_EQ(data.scenarios[0].options[0].label, "A");
}

TEST(ModelSettingsData, OptionFieldsReadByTheirOwnRules)
{
    struct Case
    {
        const char *option;
        const char *subtitle;
        bool unlocked;
    };
    // A null subtitle lets the description step in, but a subtitle of the wrong type, 7, reads as
    // empty. An option is locked only by a real false: a missing flag, null and 0 all leave it
    // unlocked.
    const Case cases[] = {
        {R"({"id":"x","description":"from description"})", "from description", true},
        {R"({"id":"x","subtitle":null,"description":"d"})", "d", true},
        {R"({"id":"x","subtitle":"  s  ","description":"d"})", "s", true},
        {R"({"id":"x","subtitle":7,"unlocked":null})", "", true},
        {R"({"id":"x","unlocked":0})", "", true},
        {R"({"id":"x","unlocked":false})", "", false},
    };
    for (const Case &c : cases) {
        const std::optional<json::WireTree> tree = json::WireTree::parse(QByteArray(c.option));
        // Must stop the test, because the next line reads through the optional.
        ASSERT_TRUE(tree) << c.option;
        const ModelOptionItem option = ModelOptionItem::fromJson(tree->root());
        EXPECT_EQ(option.subtitle, c.subtitle) << c.option;
        EXPECT_EQ(option.unlocked, c.unlocked) << c.option;
    }
}

TEST(ModelSettingsData, SelectedLabelAndChatSelectionComeFromTheFirstChatScenario)
{
    // The number and the string among the scenarios are skipped, leaving 3 of 5. The padded " b "
    // is trimmed before it is matched, so the label found is "B", and the option with an empty id
    // is dropped.
    const ModelSettingsData data = settingsFrom(R"({"scenarios":[1,"x",
        {"key":"chat","selectedModelId":" b ","options":[{"id":""},{"id":"a","label":"A"},{"id":"b","label":"B"}]},
        {"key":"chat","selectedModelId":"a"},
        {"key":"tts","options":[{"id":"v","label":"V","selected":true}]}]})");
    ASSERT_EQ(data.scenarios.size(), 3);
    // The second chat scenario selects "a", but the first one decides.
    EXPECT_EQ(data.chatSelectedModelId(), "b");
    EXPECT_EQ(data.scenarios[0].selectedLabel, "B");
    EXPECT_EQ(data.scenarios[0].options.size(), 2);
    // No selectedModelId was sent here, so the label comes from the option flagged as selected.
    EXPECT_EQ(data.scenarios[2].selectedLabel, "V");
    // A blank id counts as no selection, and a scenarios value that is not a list reads as no
    // scenarios.
    EXPECT_FALSE(settingsFrom(R"({"scenarios":[{"key":"chat","selectedModelId":"  "}]})").chatSelectedModelId());
    EXPECT_FALSE(settingsFrom(R"({"scenarios":"none"})").chatSelectedModelId());
}

// The voice the sound settings preview, from the "tts" scenario's frequent models.
TEST(ModelSettingsData, ThePreviewVoiceComesFromTheFrequentModelsOfTheSpeechScenario)
{
    struct Case
    {
        const char *name;
        const char *json;
        // Kept apart from the label, since a model without a voice still has a name to show.
        std::optional<TtsVoiceSelection> voice;
        const char *label;
    };
    // The rows follow the order of the choice. The model is the selected frequent one, or else the
    // first. Its platform is its own, or else that of an option with the same voice, or else 0: in
    // the third row "o" has platform 5 but voice "v2", so "p" with "v1" supplies 7. A platform
    // sent as 0 counts as given and stops the search.
    const Case cases[] = {
        {"the selected frequent model wins",
         R"({"scenarios":[{"key":"tts","frequentModels":[{"id":"a","label":"A","voiceId":"va","platform":1},
             {"id":"b","label":"B","voiceId":" vb ","platform":2,"selected":true}]}]})",
         TtsVoiceSelection {"vb", 2}, "B"},
        {"without a selected one the first is taken",
         R"({"scenarios":[{"key":"tts","selectedModelId":"z",
             "frequentModels":[{"id":"a","label":"A","voiceId":"va","platform":4},{"id":"b","label":"B","voiceId":"vb"}],
             "otherModels":[{"id":"z","label":"Z","voiceId":"vz","platform":9,"selected":true}]}]})",
         TtsVoiceSelection {"va", 4}, "A"},
        {"a platform missing is taken from an option with the same voice",
         R"({"scenarios":[{"key":"tts","frequentModels":[{"id":"a","label":"A","voiceId":"v1"}],
             "options":[{"id":"o","voiceId":"v2","platform":5},{"id":"p","voiceId":"v1","platform":7}]}]})",
         TtsVoiceSelection {"v1", 7}, "A"},
        {"a platform nowhere to be found is 0",
         R"({"scenarios":[{"key":"tts","frequentModels":[{"id":"a","label":"A","voiceId":"v1"}],
             "options":[{"id":"o","voiceId":"v1"}]}]})",
         TtsVoiceSelection {"v1", 0}, "A"},
        {"a platform of 0 given is the model's own",
         R"({"scenarios":[{"key":"tts","frequentModels":[{"id":"a","label":"A","voiceId":"v1","platform":0}],
             "options":[{"id":"o","voiceId":"v1","platform":3}]}]})",
         TtsVoiceSelection {"v1", 0}, "A"},
        {"a frequent model without a voice gives no voice but its label",
         R"({"scenarios":[{"key":"tts","frequentModels":[{"id":"a","label":"A","voiceId":"  "}]}]})",
         std::nullopt, "A"},
        {"no frequent models", R"({"scenarios":[{"key":"tts","options":[{"id":"a","label":"A","voiceId":"v"}]}]})",
         std::nullopt, ""},
        {"only another scenario",
         R"({"scenarios":[{"key":"chat","frequentModels":[{"id":"a","label":"A","voiceId":"v","platform":1}]}]})",
         std::nullopt, ""},
        {"the first speech scenario counts",
         R"({"scenarios":[{"key":"tts","frequentModels":[{"id":"a","label":"A","voiceId":"v1","platform":1}]},
             {"key":"tts","frequentModels":[{"id":"b","label":"B","voiceId":"v2","platform":2}]}]})",
         TtsVoiceSelection {"v1", 1}, "A"},
    };
    for (const Case &c : cases) {
        const ModelSettingsData data = settingsFrom(c.json);
        EXPECT_EQ(data.ttsPreviewVoice(), c.voice) << c.name;
        EXPECT_EQ(data.ttsPreviewLabel(), QString::fromUtf8(c.label)) << c.name;
        // hasTtsPreviewVoice() has to agree with the optional in each row, including the one that
        // has a label but no voice.
        EXPECT_EQ(data.hasTtsPreviewVoice(), c.voice.has_value()) << c.name;
    }
}

// Reading replies aloud follows the selected model, which the preview does not.
TEST(ModelSettingsData, ThePreviewVoiceAndTheReadingVoiceAreDerivedApart)
{
    // The selected model "z" is not among the frequent ones, so the two results must differ: the
    // preview takes "a" with platform 1, and reading takes "z", whose missing platform becomes 0.
    const ModelSettingsData data = settingsFrom(R"({"scenarios":[{"key":"tts","selectedModelId":"z",
        "frequentModels":[{"id":"a","label":"A","voiceId":"va","platform":1}],
        "otherModels":[{"id":"z","label":"Z","voiceId":"vz"}]}]})");
    EXPECT_EQ(data.ttsPreviewVoice(), (TtsVoiceSelection {"va", 1}));
    EXPECT_EQ(data.ttsSelectedVoice(), (TtsVoiceSelection {"vz", 0}));
}

// What the answer to a choice leaves out (absent or null) keeps the shown settings' value; what it
// sends wins, even when empty.
TEST(ModelSettingsData, AnAnswerToAChoiceKeepsWhatItLeavesOut)
{
    // The settings on show have 2 plans, 1 upgrade entry and the upgrade available; an answer that
    // leaves these out must end with the same numbers.
    const ModelSettingsData shown = settingsFrom(R"({"currentPlan":"PRO","currentPlanLabel":"专业版",
        "plansSectionTitle":"方案","maxUpgradeAvailable":true,
        "plans":[{"code":"FREE","label":"免费版","description":"d","current":false},{"code":"PRO","label":"专业版","current":true}],
        "maxUpgradeSkus":[{"skuCode":"max-y","label":"Max","description":"yearly"}],"scenarios":[]})");
    struct Case
    {
        const char *name;
        const char *answer;
        const char *plan;
        qsizetype plans;
        qsizetype skus;
        bool upgrade;
    };
    // Null and an empty list are different things here: null keeps the 2 plans, while [] replaces
    // them with none.
    const Case cases[] = {
        {"nothing but scenarios", R"({"scenarios":[]})", "PRO", 2, 1, true},
        {"nulls count as absent", R"({"scenarios":[],"currentPlan":null,"plans":null,"maxUpgradeSkus":null,"maxUpgradeAvailable":null})",
         "PRO", 2, 1, true},
        {"sent values win", R"({"scenarios":[],"currentPlan":"MAX","plans":[],"maxUpgradeSkus":[],"maxUpgradeAvailable":false})",
         "MAX", 0, 0, false},
    };
    for (const Case &c : cases) {
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray(c.answer)).object();
        // The completed answer is turned back into text and read like a server reply, so the test
        // covers what the reader makes of it and not only the keys. The bytes need a named
        // variable because the next line passes a pointer into them.
        const QByteArray merged = QJsonDocument(shown.completedAnswer(answer)).toJson(QJsonDocument::Compact);
        const ModelSettingsData data = settingsFrom(merged.constData());
        EXPECT_EQ(data.currentPlan, QString::fromUtf8(c.plan)) << c.name;
        EXPECT_EQ(data.plans.size(), c.plans) << c.name;
        EXPECT_EQ(data.maxUpgradeSkus.size(), c.skus) << c.name;
        EXPECT_EQ(data.maxUpgradeAvailable, c.upgrade) << c.name;
    }
    // Sends the least an answer can hold, to check that nested values such as a plan's description
    // and current flag are carried over and not just the list sizes.
    const QJsonObject kept = shown.completedAnswer(QJsonObject {{"scenarios", QJsonArray {}}});
    const ModelSettingsData data = settingsFrom(QJsonDocument(kept).toJson(QJsonDocument::Compact).constData());
    EXPECT_EQ(data.currentPlanLabel, "专业版");
    EXPECT_EQ(data.plansSectionTitle, "方案");
    // Guards the two indexed reads below.
    ASSERT_EQ(data.plans.size(), 2);
    EXPECT_EQ(data.plans[0].description, "d");
    EXPECT_TRUE(data.plans[1].current);
    EXPECT_EQ(data.maxUpgradeSkus[0].skuCode, "max-y");
}

TEST(ModelSettingsData, ACopyWithASelectionMarksOnlyThatOption)
{
    const ModelSettingsData data = settingsFrom(R"({"scenarios":[{"key":"tts","label":"播报","categoryLabel":"语音",
        "selectedModelId":"a","frequentModels":[{"id":"a","label":"A","selected":true},{"id":"b","label":"B"}],
        "otherModels":[{"id":"c","label":"C"}]}]})");
    // Selects "c", which is not a frequent model, while "a" is flagged in the source and has to
    // lose its flag.
    const ModelScenarioItem copy = data.scenarios[0].copyWithSelection("c", "C");
    EXPECT_EQ(copy.selectedModelId, "c");
    EXPECT_EQ(copy.selectedLabel, "C");
    EXPECT_EQ(copy.categoryLabel, "语音");
    // Each option is compared with the new id, so an old flag left standing fails as surely as a
    // new one not set.
    for (const ModelOptionItem &option : copy.options)
        EXPECT_EQ(option.selected, option.id == "c") << option.id.toStdString();
    for (const ModelOptionItem &option : copy.frequentModels)
        EXPECT_FALSE(option.selected) << "the chosen voice is not featured";
    // With no flag left among the frequent models the preview falls back to the first, "A",
    // although the scenario's selected label is now "C".
    EXPECT_EQ(copy.ttsPreviewLabel(), "A") << "so the preview shows the first featured voice";
}

} // namespace
} // namespace vexo
