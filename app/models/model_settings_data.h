#pragma once

#include "common/wire_tree.h"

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

    [[nodiscard]] static ModelOptionItem fromJson(const json::WireValue &json);
};

struct ModelScenarioItem
{
    QString key; // "chat" for the AI chat
    QString selectedModelId;
    // Every distinct option of "options", "frequentModels" and "otherModels", first place kept.
    QList<ModelOptionItem> options;
    QString label;
    QString selectedLabel;

    [[nodiscard]] static ModelScenarioItem fromJson(const json::WireValue &json);
};

// The voice replies are read in.
struct TtsVoiceSelection
{
    QString voiceId;
    int platform = 0;
};

struct ModelSettingsData
{
    QList<ModelScenarioItem> scenarios;
    QString homeSummary;
    QString currentPlan;

    // Never fails on an object: odd elements are skipped, odd texts read as empty.
    [[nodiscard]] static ModelSettingsData fromJson(const json::WireValue &json);
    // The selection of the first "chat" scenario; none without one or when it is empty.
    [[nodiscard]] std::optional<QString> chatSelectedModelId() const;
    // The selected option of the "tts" scenario when it names a voice.
    [[nodiscard]] std::optional<TtsVoiceSelection> ttsSelectedVoice() const;
};

} // namespace vexo
