#pragma once

#include "common/wire_tree.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// The account's model settings as the server sends them; the chat model catalogue is built from
// them. Texts are trimmed strings (anything else reads as empty).
struct ModelOptionItem
{
    QString id;
    QString label;
    QString subtitle;
    QString minPlan;
    bool unlocked = true;
    bool selected = false;
    bool defaultOption = false;
    // Speech options only: the voice and its platform.
    QString voiceId;
    int platform = 0;
    bool hasPlatform = false; // "platform" was a number

    [[nodiscard]] static ModelOptionItem fromJson(const json::WireValue &json);
};

// The voice replies are read in.
struct TtsVoiceSelection
{
    QString voiceId;
    int platform = 0;

    bool operator==(const TtsVoiceSelection &) const = default;
};

struct ModelScenarioItem
{
    QString key; // "chat" for the AI chat
    QString selectedModelId;
    // Every distinct option of "options", "frequentModels" and "otherModels", first place kept.
    QList<ModelOptionItem> options;
    // "frequentModels" alone, in server order.
    QList<ModelOptionItem> frequentModels;
    QString label;
    QString categoryLabel;
    QString selectedLabel;

    [[nodiscard]] static ModelScenarioItem fromJson(const json::WireValue &json);
    // The same scenario with the model chosen: only the options' selection marks change.
    [[nodiscard]] ModelScenarioItem copyWithSelection(const QString &modelId, const QString &label) const;
    // The voice the sound settings preview: the selected frequent model, else the first one, with
    // its own platform or that of an option with the same voice. None unless this is "tts".
    [[nodiscard]] std::optional<TtsVoiceSelection> ttsPreviewVoice() const;
    // The label of that frequent model; empty unless this is "tts".
    [[nodiscard]] QString ttsPreviewLabel() const;

private:
    [[nodiscard]] const ModelOptionItem *pickedFrequentModel() const;
};

struct ModelPlanItem
{
    QString code;
    QString label;
    QString description;
    bool current = false;
};

struct ModelUpgradeSku
{
    QString skuCode;
    QString label;
    QString description;
};

struct ModelSettingsData
{
    QList<ModelScenarioItem> scenarios;
    QString homeSummary;
    QString currentPlan;
    QString currentPlanLabel;
    QString plansSectionTitle;
    bool maxUpgradeAvailable = false;
    QList<ModelPlanItem> plans;
    QList<ModelUpgradeSku> maxUpgradeSkus;

    // Never fails on an object: odd elements are skipped, odd texts read as empty.
    [[nodiscard]] static ModelSettingsData fromJson(const json::WireValue &json);
    // The server's answer to a choice, completed with what it leaves out: the plan texts and
    // flag, the plans and the upgrade SKUs keep this record's values when absent or null.
    [[nodiscard]] QJsonObject completedAnswer(QJsonObject content) const;
    [[nodiscard]] ModelSettingsData copyWithScenarios(QList<ModelScenarioItem> list) const;
    // The selection of the first "chat" scenario; none without one or when it is empty.
    [[nodiscard]] std::optional<QString> chatSelectedModelId() const;
    // The selected option of the "tts" scenario when it names a voice.
    [[nodiscard]] std::optional<TtsVoiceSelection> ttsSelectedVoice() const;
    // The first "tts" scenario, or none.
    [[nodiscard]] const ModelScenarioItem *ttsScenario() const;
    [[nodiscard]] std::optional<TtsVoiceSelection> ttsPreviewVoice() const;
    [[nodiscard]] QString ttsPreviewLabel() const;
    [[nodiscard]] bool hasTtsPreviewVoice() const { return ttsPreviewVoice().has_value(); }
};

} // namespace vexo
