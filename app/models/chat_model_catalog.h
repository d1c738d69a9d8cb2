#pragma once

#include "models/model_settings_data.h"

#include <QCborMap>
#include <QList>
#include <QString>

namespace vexo {

struct ChatModelOption
{
    QString model;
    QString label;
    QString shortLabel;
    QString description;
    QString minPlan;
    bool unlocked = true;

    [[nodiscard]] static ChatModelOption fromScenarioOption(const ModelOptionItem &option);
    [[nodiscard]] QCborMap toJson() const;
    [[nodiscard]] QString displayLabel() const { return label.isEmpty() ? model : label; }
    [[nodiscard]] QString headerLabel() const { return shortLabel.isEmpty() ? displayLabel() : shortLabel; }
};

// The chat's view of the "chat" scenario: options cheapest plan first, and the model in use.
struct ChatModelCatalog
{
    QString modelToUse;
    QList<ChatModelOption> modelList;

    [[nodiscard]] static ChatModelCatalog fromModelSettingsData(const ModelSettingsData &settings);
    [[nodiscard]] QCborMap toJson() const;
};

// 0 for FREE or empty, 1 PLUS, 2 PRO, 3 MAX, 4 anything else.
[[nodiscard]] int chatModelPlanRank(const QString &minPlan);

} // namespace vexo
