#include "models/model_settings_data.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

ModelSettingsData settingsFrom(const char *text)
{
    const std::optional<json::WireTree> tree = json::WireTree::parse(QByteArray(text));
    EXPECT_TRUE(tree);
    return tree ? ModelSettingsData::fromJson(tree->root()) : ModelSettingsData{};
}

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
    EXPECT_TRUE(options[0].selected);
    // "b" had its label; the later subtitle fills the gap, the later label does not replace it.
    EXPECT_EQ(options[1].label, "B");
    EXPECT_EQ(options[1].subtitle, "later");
}

TEST(ModelSettingsData, AListingThatFillsNoGapChangesNothing)
{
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
        ASSERT_TRUE(tree) << c.option;
        const ModelOptionItem option = ModelOptionItem::fromJson(tree->root());
        EXPECT_EQ(option.subtitle, c.subtitle) << c.option;
        EXPECT_EQ(option.unlocked, c.unlocked) << c.option;
    }
}

TEST(ModelSettingsData, SelectedLabelAndChatSelectionComeFromTheFirstChatScenario)
{
    const ModelSettingsData data = settingsFrom(R"({"scenarios":[1,"x",
        {"key":"chat","selectedModelId":" b ","options":[{"id":""},{"id":"a","label":"A"},{"id":"b","label":"B"}]},
        {"key":"chat","selectedModelId":"a"},
        {"key":"tts","options":[{"id":"v","label":"V","selected":true}]}]})");
    ASSERT_EQ(data.scenarios.size(), 3);
    EXPECT_EQ(data.chatSelectedModelId(), "b");
    EXPECT_EQ(data.scenarios[0].selectedLabel, "B");
    EXPECT_EQ(data.scenarios[0].options.size(), 2);
    EXPECT_EQ(data.scenarios[2].selectedLabel, "V");
    EXPECT_FALSE(settingsFrom(R"({"scenarios":[{"key":"chat","selectedModelId":"  "}]})").chatSelectedModelId());
    EXPECT_FALSE(settingsFrom(R"({"scenarios":"none"})").chatSelectedModelId());
}

} // namespace
} // namespace vexo
