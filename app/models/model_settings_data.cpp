#include "models/model_settings_data.h"

#include "common/json_read.h"

#include <algorithm>

namespace vexo {

namespace {

QString settingsText(const json::WireValue &value)
{
    return value.isString() ? value.toString().trimmed() : QString();
}

QList<ModelOptionItem> settingsOptionList(const json::WireValue &list)
{
    QList<ModelOptionItem> options;
    for (const json::WireValue element : json::arrayOrEmpty(list)) {
        if (!element.isMap())
            continue;
        ModelOptionItem option = ModelOptionItem::fromJson(element);
        if (!option.id.isEmpty())
            options.append(std::move(option));
    }
    return options;
}

// A later occurrence of an option only fills an empty label or subtitle of the first one.
void mergeSettingsOption(QList<ModelOptionItem> &table, const ModelOptionItem &next)
{
    const auto earlier
        = std::find_if(table.begin(), table.end(), [&next](const ModelOptionItem &o) { return o.id == next.id; });
    if (earlier == table.end()) {
        table.append(next);
        return;
    }
    const bool fillsLabel = earlier->label.isEmpty() && !next.label.isEmpty();
    const bool fillsSubtitle = earlier->subtitle.isEmpty() && !next.subtitle.isEmpty();
    if (!fillsLabel && !fillsSubtitle)
        return;
    if (fillsLabel)
        earlier->label = next.label;
    if (fillsSubtitle)
        earlier->subtitle = next.subtitle;
    if (earlier->minPlan.isEmpty())
        earlier->minPlan = next.minPlan;
    earlier->defaultOption = earlier->defaultOption || next.defaultOption;
    earlier->selected = earlier->selected || next.selected;
}

} // namespace

ModelOptionItem ModelOptionItem::fromJson(const json::WireValue &json)
{
    ModelOptionItem option;
    option.id = settingsText(json.value(QLatin1String("id")));
    option.label = settingsText(json.value(QLatin1String("label")));
    const json::WireValue subtitle = json.value(QLatin1String("subtitle"));
    option.subtitle = settingsText(json::isAbsent(subtitle) ? json.value(QLatin1String("description")) : subtitle);
    option.minPlan = settingsText(json.value(QLatin1String("minPlan")));
    option.unlocked = !json.value(QLatin1String("unlocked")).isFalse();
    option.defaultOption = json::isJsonTrue(json.value(QLatin1String("defaultOption")));
    option.selected = json::isJsonTrue(json.value(QLatin1String("selected")));
    option.voiceId = settingsText(json.value(QLatin1String("voiceId")));
    const json::WireValue platform = json.value(QLatin1String("platform"));
    option.platform = platform.isInteger() ? int(platform.toInteger()) : platform.isDouble() ? int(platform.toDouble()) : 0;
    return option;
}

ModelScenarioItem ModelScenarioItem::fromJson(const json::WireValue &json)
{
    ModelScenarioItem scenario;
    scenario.key = settingsText(json.value(QLatin1String("key")));
    scenario.label = settingsText(json.value(QLatin1String("label")));
    scenario.selectedModelId = settingsText(json.value(QLatin1String("selectedModelId")));
    scenario.selectedLabel = settingsText(json.value(QLatin1String("selectedLabel")));
    for (const char *list : {"options", "frequentModels", "otherModels"}) {
        for (const ModelOptionItem &option : settingsOptionList(json.value(QLatin1String(list))))
            mergeSettingsOption(scenario.options, option);
    }
    if (scenario.selectedLabel.isEmpty() && !scenario.selectedModelId.isEmpty()) {
        const auto chosen = std::find_if(scenario.options.cbegin(), scenario.options.cend(),
            [&scenario](const ModelOptionItem &o) { return o.id == scenario.selectedModelId; });
        if (chosen != scenario.options.cend())
            scenario.selectedLabel = chosen->label;
    }
    if (scenario.selectedLabel.isEmpty()) {
        const auto marked = std::find_if(
            scenario.options.cbegin(), scenario.options.cend(), [](const ModelOptionItem &o) { return o.selected; });
        if (marked != scenario.options.cend())
            scenario.selectedLabel = marked->label;
    }
    return scenario;
}

ModelSettingsData ModelSettingsData::fromJson(const json::WireValue &json)
{
    ModelSettingsData data;
    data.currentPlan = settingsText(json.value(QLatin1String("currentPlan")));
    data.homeSummary = settingsText(json.value(QLatin1String("homeSummary")));
    for (const json::WireValue element : json::arrayOrEmpty(json.value(QLatin1String("scenarios")))) {
        if (element.isMap())
            data.scenarios.append(ModelScenarioItem::fromJson(element));
    }
    return data;
}

std::optional<QString> ModelSettingsData::chatSelectedModelId() const
{
    const auto chat = std::find_if(
        scenarios.cbegin(), scenarios.cend(), [](const ModelScenarioItem &s) { return s.key == QLatin1String("chat"); });
    if (chat == scenarios.cend() || chat->selectedModelId.isEmpty())
        return std::nullopt;
    return chat->selectedModelId;
}

std::optional<TtsVoiceSelection> ModelSettingsData::ttsSelectedVoice() const
{
    for (const ModelScenarioItem &scenario : scenarios) {
        if (scenario.key != QLatin1String("tts") || scenario.selectedModelId.isEmpty())
            continue;
        for (const ModelOptionItem &option : scenario.options) {
            if (option.id == scenario.selectedModelId && !option.voiceId.isEmpty())
                return TtsVoiceSelection { option.voiceId, option.platform };
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vexo
