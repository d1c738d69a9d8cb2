/*
 * Turns the server's model settings into records and answers which model or voice is in use.
 * Parsing runs top down: the settings read their scenarios, each scenario reads its option lists,
 * and the lists are folded into one table by option id. The lookups for chat and speech then
 * search those parsed lists by scenario key. Changes are made on copies, while completedAnswer
 * goes the other way and fills the gaps of a raw answer from the record.
 */
#include "models/model_settings_data.h"

#include "common/json_read.h"

#include <QJsonArray>

#include <algorithm>

namespace vexo {

namespace {

// Numbers are not turned into text: an id sent as 7 reads as empty, and settingsOptionList then
// drops that option.
QString settingsText(const json::WireValue &value)
{
    return value.isString() ? value.toString().trimmed() : QString();
}

// Keeps the server's order and any duplicates; folding them is left to mergeSettingsOption. An
// option without an id is dropped because merging and selection both match by id.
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
    // The plan and the marks below travel only with a filled text, so a duplicate that fills
    // neither label nor subtitle changes nothing. The lock state, voice and platform stay those of
    // the first occurrence in every case.
    if (!fillsLabel && !fillsSubtitle)
        return;
    if (fillsLabel)
        earlier->label = next.label;
    if (fillsSubtitle)
        earlier->subtitle = next.subtitle;
    if (earlier->minPlan.isEmpty())
        earlier->minPlan = next.minPlan;
    // Merging can switch a mark on but never off.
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
    // The description stands in when the subtitle is absent; the test is on absence, not on the
    // trimmed text being empty.
    option.subtitle = settingsText(json::isAbsent(subtitle) ? json.value(QLatin1String("description")) : subtitle);
    option.minPlan = settingsText(json.value(QLatin1String("minPlan")));
    // Only an explicit false locks an option, so a missing flag leaves it unlocked. The two marks
    // below work the other way round and need an explicit true.
    option.unlocked = !json.value(QLatin1String("unlocked")).isFalse();
    option.defaultOption = json::isJsonTrue(json.value(QLatin1String("defaultOption")));
    option.selected = json::isJsonTrue(json.value(QLatin1String("selected")));
    option.voiceId = settingsText(json.value(QLatin1String("voiceId")));
    const json::WireValue platform = json.value(QLatin1String("platform"));
    // Kept apart from the value so that a platform sent as 0 differs from none sent;
    // ttsPreviewVoice relies on this.
    option.hasPlatform = platform.isInteger() || platform.isDouble();
    // A fraction is cut off, so 2.7 becomes 2.
    option.platform = platform.isInteger() ? int(platform.toInteger()) : platform.isDouble() ? int(platform.toDouble()) : 0;
    return option;
}

ModelScenarioItem ModelScenarioItem::fromJson(const json::WireValue &json)
{
    ModelScenarioItem scenario;
    scenario.key = settingsText(json.value(QLatin1String("key")));
    scenario.label = settingsText(json.value(QLatin1String("label")));
    scenario.categoryLabel = settingsText(json.value(QLatin1String("categoryLabel")));
    scenario.selectedModelId = settingsText(json.value(QLatin1String("selectedModelId")));
    scenario.selectedLabel = settingsText(json.value(QLatin1String("selectedLabel")));
    // The order of the lists decides both position and precedence. With options a, b, then
    // frequent models b, c, then other models d, the table becomes a, b, c, d, and b keeps its
    // texts from "options" unless one was empty.
    for (const char *list : {"options", "frequentModels", "otherModels"}) {
        for (const ModelOptionItem &option : settingsOptionList(json.value(QLatin1String(list))))
            mergeSettingsOption(scenario.options, option);
    }
    // Read again without merging, so each entry keeps its own marks and platform as sent in this
    // list, whatever the merged table holds.
    scenario.frequentModels = settingsOptionList(json.value(QLatin1String("frequentModels")));
    // The label falls back in steps: the server's own, then that of the option with the selected
    // id, then that of the first marked option. An option found here with an empty label still
    // lets the next step run.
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
    data.currentPlanLabel = settingsText(json.value(QLatin1String("currentPlanLabel")));
    data.plansSectionTitle = settingsText(json.value(QLatin1String("plansSectionTitle")));
    data.maxUpgradeAvailable = json::isJsonTrue(json.value(QLatin1String("maxUpgradeAvailable")));
    for (const json::WireValue element : json::arrayOrEmpty(json.value(QLatin1String("plans")))) {
        if (!element.isMap())
            continue;
        // Positional again: code, label, description, current, as ModelPlanItem declares them.
        data.plans.append(ModelPlanItem {settingsText(element.value(QLatin1String("code"))),
            settingsText(element.value(QLatin1String("label"))), settingsText(element.value(QLatin1String("description"))),
            json::isJsonTrue(element.value(QLatin1String("current")))});
    }
    for (const json::WireValue element : json::arrayOrEmpty(json.value(QLatin1String("maxUpgradeSkus")))) {
        if (!element.isMap())
            continue;
        data.maxUpgradeSkus.append(ModelUpgradeSku {settingsText(element.value(QLatin1String("skuCode"))),
            settingsText(element.value(QLatin1String("label"))), settingsText(element.value(QLatin1String("description")))});
    }
    for (const json::WireValue element : json::arrayOrEmpty(json.value(QLatin1String("scenarios")))) {
        if (element.isMap())
            data.scenarios.append(ModelScenarioItem::fromJson(element));
    }
    return data;
}

// Only the first "chat" scenario counts; if its selection is empty, a later one is not tried.
std::optional<QString> ModelSettingsData::chatSelectedModelId() const
{
    const auto chat = std::find_if(
        scenarios.cbegin(), scenarios.cend(), [](const ModelScenarioItem &s) { return s.key == QLatin1String("chat"); });
    if (chat == scenarios.cend() || chat->selectedModelId.isEmpty())
        return std::nullopt;
    return chat->selectedModelId;
}

// A "tts" scenario without a selection is passed over, unlike in chatSelectedModelId. The first
// one with a selection settles the result.
std::optional<TtsVoiceSelection> ModelSettingsData::ttsSelectedVoice() const
{
    for (const ModelScenarioItem &scenario : scenarios) {
        if (scenario.key != QLatin1String("tts") || scenario.selectedModelId.isEmpty())
            continue;
        for (const ModelOptionItem &option : scenario.options) {
            if (option.id == scenario.selectedModelId && !option.voiceId.isEmpty())
                return TtsVoiceSelection { option.voiceId, option.platform };
        }
        // The selected id is unknown or its option names no voice; later scenarios are not
        // consulted.
        return std::nullopt;
    }
    return std::nullopt;
}

// The id is not checked against the options: an unknown one is stored all the same and leaves
// every option unmarked. Both lists are updated because the speech preview reads its marks from
// frequentModels, not from options.
ModelScenarioItem ModelScenarioItem::copyWithSelection(const QString &modelId, const QString &chosenLabel) const
{
    ModelScenarioItem copy = *this;
    copy.selectedModelId = modelId;
    copy.selectedLabel = chosenLabel;
    for (QList<ModelOptionItem> *list : {&copy.options, &copy.frequentModels}) {
        for (ModelOptionItem &option : *list)
            option.selected = option.id == modelId;
    }
    return copy;
}

ModelSettingsData ModelSettingsData::copyWithScenarios(QList<ModelScenarioItem> list) const
{
    ModelSettingsData copy = *this;
    copy.scenarios = std::move(list);
    return copy;
}

// Works on its own copy of the answer and returns it. The home summary and the scenarios are not
// filled in here.
QJsonObject ModelSettingsData::completedAnswer(QJsonObject content) const
{
    // Only an absent or null value counts as missing. An empty text, a false or an empty list is
    // taken as the server's answer and stays.
    const auto missing = [&content](const char *key) {
        const QJsonValue value = content.value(QLatin1String(key));
        return value.isUndefined() || value.isNull();
    };
    if (missing("currentPlan"))
        content.insert(QStringLiteral("currentPlan"), currentPlan);
    if (missing("currentPlanLabel"))
        content.insert(QStringLiteral("currentPlanLabel"), currentPlanLabel);
    if (missing("plansSectionTitle"))
        content.insert(QStringLiteral("plansSectionTitle"), plansSectionTitle);
    if (missing("maxUpgradeAvailable"))
        content.insert(QStringLiteral("maxUpgradeAvailable"), maxUpgradeAvailable);
    if (missing("plans")) {
        QJsonArray list;
        for (const ModelPlanItem &plan : plans) {
            // The key names must match those fromJson reads, or the completed answer would lose
            // these values when parsed.
            list.append(QJsonObject {{QStringLiteral("code"), plan.code}, {QStringLiteral("label"), plan.label},
                {QStringLiteral("description"), plan.description}, {QStringLiteral("current"), plan.current}});
        }
        content.insert(QStringLiteral("plans"), list);
    }
    if (missing("maxUpgradeSkus")) {
        QJsonArray list;
        for (const ModelUpgradeSku &sku : maxUpgradeSkus) {
            list.append(QJsonObject {{QStringLiteral("skuCode"), sku.skuCode}, {QStringLiteral("label"), sku.label},
                {QStringLiteral("description"), sku.description}});
        }
        content.insert(QStringLiteral("maxUpgradeSkus"), list);
    }
    return content;
}

// The result points into frequentModels, so it is valid only while this scenario lives and that
// list is unchanged. Null means the list is empty; otherwise the first entry stands in when none
// is marked.
const ModelOptionItem *ModelScenarioItem::pickedFrequentModel() const
{
    if (frequentModels.isEmpty())
        return nullptr;
    const auto marked = std::find_if(
        frequentModels.cbegin(), frequentModels.cend(), [](const ModelOptionItem &o) { return o.selected; });
    return marked != frequentModels.cend() ? &*marked : &frequentModels.front();
}

std::optional<TtsVoiceSelection> ModelScenarioItem::ttsPreviewVoice() const
{
    if (key != QLatin1String("tts"))
        return std::nullopt;
    const ModelOptionItem *picked = pickedFrequentModel();
    if (!picked || picked->voiceId.isEmpty())
        return std::nullopt;
    // A platform sent as 0 counts as the entry's own and ends the search here.
    if (picked->hasPlatform)
        return TtsVoiceSelection {picked->voiceId, picked->platform};
    // The match is by voice, not by option id. If the picked entry has voice "v1" without a
    // platform and an option has "v1" with platform 2, the result is "v1" on 2; with no such
    // option the platform is 0.
    const auto sameVoice = std::find_if(options.cbegin(), options.cend(), [picked](const ModelOptionItem &o) {
        return o.hasPlatform && o.voiceId == picked->voiceId;
    });
    return TtsVoiceSelection {picked->voiceId, sameVoice != options.cend() ? sameVoice->platform : 0};
}

QString ModelScenarioItem::ttsPreviewLabel() const
{
    if (key != QLatin1String("tts"))
        return {};
    const ModelOptionItem *picked = pickedFrequentModel();
    return picked ? picked->label : QString();
}

// The pointer leads into scenarios and must not outlive this record or a change to that list.
const ModelScenarioItem *ModelSettingsData::ttsScenario() const
{
    const auto tts = std::find_if(
        scenarios.cbegin(), scenarios.cend(), [](const ModelScenarioItem &s) { return s.key == QLatin1String("tts"); });
    return tts != scenarios.cend() ? &*tts : nullptr;
}

// Looks at the first "tts" scenario alone, even when a later one could supply a voice.
std::optional<TtsVoiceSelection> ModelSettingsData::ttsPreviewVoice() const
{
    const ModelScenarioItem *tts = ttsScenario();
    return tts ? tts->ttsPreviewVoice() : std::nullopt;
}

QString ModelSettingsData::ttsPreviewLabel() const
{
    const ModelScenarioItem *tts = ttsScenario();
    return tts ? tts->ttsPreviewLabel() : QString();
}

} // namespace vexo
