/*
 * Reduces the model settings to what the chat needs: the "chat" scenario's options sorted by plan,
 * and the id of the model in use. The sort comes first because the search for a selected option
 * takes the first match in plan order.
 */
#include "models/chat_model_catalog.h"

#include <QCborArray>

#include <algorithm>

namespace vexo {

// Case and surrounding spaces don't matter: " pro " gives 2. An unknown plan gets 4 and so sorts
// after MAX.
int chatModelPlanRank(const QString &minPlan)
{
    const QString plan = minPlan.trimmed().toUpper();
    if (plan.isEmpty() || plan == QLatin1String("FREE"))
        return 0;
    if (plan == QLatin1String("PLUS"))
        return 1;
    if (plan == QLatin1String("PRO"))
        return 2;
    if (plan == QLatin1String("MAX"))
        return 3;
    return 4;
}

ChatModelOption ChatModelOption::fromScenarioOption(const ModelOptionItem &option)
{
    return ChatModelOption { option.id, option.label, option.label, option.subtitle, option.minPlan, option.unlocked };
}

QCborMap ChatModelOption::toJson() const
{
    return QCborMap { { QStringLiteral("model"), model }, { QStringLiteral("label"), label },
        { QStringLiteral("shortLabel"), shortLabel }, { QStringLiteral("description"), description },
        { QStringLiteral("minPlan"), minPlan }, { QStringLiteral("unlocked"), unlocked } };
}

ChatModelCatalog ChatModelCatalog::fromModelSettingsData(const ModelSettingsData &settings)
{
    ChatModelCatalog catalog;
    const auto scenario = std::find_if(settings.scenarios.begin(), settings.scenarios.end(),
        [](const ModelScenarioItem &s) { return s.key == QLatin1String("chat"); });
    // Without a "chat" scenario the catalog stays empty, with no model in use.
    if (scenario == settings.scenarios.end())
        return catalog;

    QList<ModelOptionItem> ordered = scenario->options;
    // Stability keeps the given order within one plan: PRO a, FREE b, PLUS c, FREE d becomes b, d,
    // c, a.
    std::stable_sort(ordered.begin(), ordered.end(), [](const ModelOptionItem &a, const ModelOptionItem &b) {
        return chatModelPlanRank(a.minPlan) < chatModelPlanRank(b.minPlan);
    });

    // The scenario's own id wins and isn't checked against the options, so modelToUse may name a
    // model absent from modelList.
    catalog.modelToUse = scenario->selectedModelId.trimmed();
    if (catalog.modelToUse.isEmpty()) {
        const auto selected = std::find_if(ordered.begin(), ordered.end(), [](const auto &o) { return o.selected; });
        if (selected != ordered.end())
            catalog.modelToUse = selected->id;
    }
    const QString summary = settings.homeSummary.trimmed();
    // Last resort, also reached when the selected option has an empty id. The summary must equal a
    // label or an id exactly, including case.
    if (catalog.modelToUse.isEmpty() && !summary.isEmpty()) {
        const auto named = std::find_if(ordered.begin(), ordered.end(),
            [&](const auto &o) { return o.label == summary || o.id == summary; });
        if (named != ordered.end())
            catalog.modelToUse = named->id;
    }
    for (const ModelOptionItem &option : ordered) {
        // An option without an id can't be named by modelToUse, so it is left out of the list.
        if (!option.id.isEmpty())
            catalog.modelList.append(ChatModelOption::fromScenarioOption(option));
    }
    return catalog;
}

QCborMap ChatModelCatalog::toJson() const
{
    QCborArray list;
    for (const ChatModelOption &option : modelList)
        list.append(option.toJson());
    return QCborMap { { QStringLiteral("modelToUse"), modelToUse }, { QStringLiteral("modelList"), list } };
}

} // namespace vexo
