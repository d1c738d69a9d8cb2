#pragma once

#include <QList>
#include <QString>

namespace vexo {

// The account's model settings as the settings service reads them; the chat model catalogue
// is built from them. Plain data here: reading the settings answer belongs to that service.
struct ModelOptionItem
{
    QString id;
    QString label;
    QString subtitle;
    QString minPlan;
    bool unlocked = true;
    bool selected = false;
};

struct ModelScenarioItem
{
    QString key; // "chat" for the AI chat
    QString selectedModelId;
    QList<ModelOptionItem> options;
};

struct ModelSettingsData
{
    QList<ModelScenarioItem> scenarios;
    QString homeSummary;
};

} // namespace vexo
