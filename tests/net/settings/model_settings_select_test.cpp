/*
 * Checks how ModelSettingsNotifier handles a pick: it is shown at once, then confirmed by the
 * server's answer or taken back. Tests load the settings with build() and start picks through
 * CoroCapture, which lets them look at the state while a request is still out. A pick ends with
 * nullopt on success and with a string otherwise, which is empty when nothing was sent. Loading
 * and picking share one path, so requests are told apart by their method.
 */
#include "services/settings/model_settings_notifier.h"
#include "tests/net/meeting/coro_capture.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/gateway_faults.h"

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// Choosing a model against the stand-in's model settings.
class ModelSettingsSelectTest : public HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        // The starting choices the tests rely on, vexo-lite for chat and tts-warm for tts, are
        // those this user is given.
        signIn(QStringLiteral("20032"));
        settings = std::make_shared<ModelSettingsNotifier>(http());
    }

    // Reads the loaded settings without checking for them, so build() must have succeeded first.
    // An unknown scenario gives an empty string.
    [[nodiscard]] QString selected(const QString &key) const
    {
        for (const ModelScenarioItem &scenario : settings->value()->scenarios) {
            if (scenario.key == key)
                return scenario.selectedModelId;
        }
        return {};
    }
    // Everything on the path that is not a GET counts as a post.
    [[nodiscard]] qsizetype posts() { return gateway().requestsTo(ModelSettingsNotifier::kPath).size() - gets(); }
    [[nodiscard]] qsizetype gets()
    {
        qsizetype count = 0;
        for (const auto &request : gateway().requestsTo(ModelSettingsNotifier::kPath))
            count += request.methodName() == QLatin1String("GET");
        return count;
    }
    // Sets up one refusal for the next POST on the path, whatever scenario it is for. When two
    // picks are started together, the first one sent meets it and the second goes through.
    void refuse(int delayMs = 0, const QString &message = {})
    {
        gateway::GatewayFault fault;
        fault.method = QStringLiteral("POST");
        fault.path = ModelSettingsNotifier::kPath;
        fault.resCode = QStringLiteral("MODEL_LOCKED");
        fault.resMessage = message;
        fault.delayMs = delayMs;
        gateway().addFault(fault);
    }

    std::shared_ptr<ModelSettingsNotifier> settings;
};

TEST_F(ModelSettingsSelectTest, APickShowsAtOnceAndTheServersAnswerReplacesIt)
{
    run(settings->build());
    ASSERT_TRUE(settings->value());
    ASSERT_EQ(selected("chat"), "vexo-lite");
    // Kept to check that the server's answer to a pick does not cost the settings their plans.
    const qsizetype plans = settings->value()->plans.size();
    ASSERT_GT(plans, 0);

    // Not run(), which would return only after the answer: the new choice must be visible before
    // the event loop has turned.
    CoroCapture<std::optional<QString>> picking(settings->selectScenarioModel("vexo-pro", "chat"));
    EXPECT_EQ(selected("chat"), "vexo-pro") << "shown before the server answers";
    ASSERT_TRUE(waitUntil([&] { return picking.done(); }));
    EXPECT_EQ(picking.value(), std::nullopt);
    EXPECT_EQ(selected("chat"), "vexo-pro");
    EXPECT_EQ(settings->value()->plans.size(), plans);
    EXPECT_EQ(gateway().requestsTo(ModelSettingsNotifier::kPath).last().bodyObject(),
              (QJsonObject{{"scenario", "chat"}, {"modelId", "vexo-pro"}}));

    // The reading voice follows a speech pick; the preview keeps its featured voice.
    CoroCapture<std::optional<QString>> voice(settings->selectScenarioModel("tts-bright", "tts"));
    ASSERT_TRUE(waitUntil([&] { return voice.done(); }));
    EXPECT_EQ(voice.value(), std::nullopt);
    EXPECT_EQ(settings->value()->ttsSelectedVoice(), (TtsVoiceSelection{"zh_male_bright", 1}));
    EXPECT_EQ(settings->value()->ttsPreviewLabel(), "清亮男声") << "the selected featured voice";
}

TEST_F(ModelSettingsSelectTest, ALockedUnknownOrUnloadedChoiceSendsNothing)
{
    // build() has not been called yet. The result holds an empty string, which is not the same as
    // nullopt: the pick failed, but there is no message to show.
    CoroCapture<std::optional<QString>> early(settings->selectScenarioModel("vexo-pro", "chat"));
    ASSERT_TRUE(waitUntil([&] { return early.done(); }));
    EXPECT_EQ(early.value(), std::optional<QString>(QString())) << "no settings yet";

    run(settings->build());
    struct Case
    {
        const char *model;
        const char *scenario;
    };
    // These picks must stop before the network. The last one uses a model that chat accepts, which
    // shows that the choice is checked against its own scenario.
    for (const Case &c : {Case{"vexo-max", "chat"}, Case{"tts-studio", "tts"}, Case{"nope", "chat"}, Case{"vexo-pro", "minutes"}}) {
        CoroCapture<std::optional<QString>> picking(settings->selectScenarioModel(c.model, c.scenario));
        ASSERT_TRUE(waitUntil([&] { return picking.done(); }));
        EXPECT_EQ(picking.value(), std::optional<QString>(QString())) << c.model;
    }
    // The log covers the whole test, so this includes the pick made before the settings were
    // loaded.
    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(selected("chat"), "vexo-lite");
    EXPECT_EQ(selected("tts"), "tts-warm");
}

TEST_F(ModelSettingsSelectTest, ARefusalPutsBackItsOwnScenarioWithTheServersMessage)
{
    run(settings->build());
    refuse(0, QStringLiteral("请先升级"));
    CoroCapture<std::optional<QString>> picking(settings->selectScenarioModel("vexo-pro", "chat"));
    ASSERT_TRUE(waitUntil([&] { return picking.done(); }));
    EXPECT_EQ(picking.value(), std::optional<QString>(QStringLiteral("请先升级")));
    EXPECT_EQ(selected("chat"), "vexo-lite");
    // The choice is kept twice, as the scenario's selectedModelId and as a mark on each option.
    // Putting back only the first would leave vexo-pro marked.
    bool proMarked = false;
    for (const ModelScenarioItem &scenario : settings->value()->scenarios) {
        for (const ModelOptionItem &option : scenario.options)
            proMarked = proMarked || (option.id == "vexo-pro" && option.selected);
    }
    EXPECT_FALSE(proMarked) << "the options' marks went back too";
}

// A slow refusal arriving after a later pick of the same scenario succeeded must not undo it.
TEST_F(ModelSettingsSelectTest, ALateRefusalNeverUndoesALaterSuccess)
{
    run(settings->build());
    // Only the first pick meets the refusal, and its answer comes 300 ms later, after the second
    // has succeeded. Simply restoring what the first pick replaced would bring back tts-warm.
    refuse(300);
    CoroCapture<std::optional<QString>> first(settings->selectScenarioModel("tts-bright", "tts"));
    CoroCapture<std::optional<QString>> second(settings->selectScenarioModel("tts-bright", "tts"));
    ASSERT_TRUE(waitUntil([&] { return first.done() && second.done(); }));
    EXPECT_EQ(second.value(), std::nullopt);
    // The refusal carries no message here, so only the presence of a value is checked.
    EXPECT_TRUE(first.value().has_value()) << "the first was refused";
    EXPECT_EQ(selected("tts"), "tts-bright") << "the later success stays";

    // And a refusal of one scenario leaves another scenario's pending choice alone.
    refuse(300);
    // The refused speech pick falls back to tts-bright, settled above. Restoring the whole
    // settings instead of the one scenario would also throw chat back to vexo-lite.
    CoroCapture<std::optional<QString>> refused(settings->selectScenarioModel("tts-bright", "tts"));
    CoroCapture<std::optional<QString>> other(settings->selectScenarioModel("vexo-pro", "chat"));
    ASSERT_TRUE(waitUntil([&] { return refused.done() && other.done(); }));
    EXPECT_EQ(selected("tts"), "tts-bright");
    EXPECT_EQ(selected("chat"), "vexo-pro");
}

} // namespace
} // namespace vexo::test
