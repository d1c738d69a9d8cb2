#pragma once

#include "models/billing_enums.h"
#include "models/model_settings_data.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace vexo {

class AppContext;
class SettingsValueTile;
class VexoDialogRoute;
class S;

// The model choices per scenario with the current one, a sheet to pick another, and the plans
// with what they unlock. A pick shows at once; the server's answer replaces it or puts it back.
class ModelSettingsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ModelSettingsPanel(AppContext &context, QWidget *parent = nullptr);

    // The sheet's title for a scenario key.
    [[nodiscard]] static QString scenarioSheetTitle(const S &s, const ModelScenarioItem &scenario);
    // A locked option offers the upgrade only when its plan is above the user's.
    [[nodiscard]] static bool showsOptionUpgradeUnlock(const ModelOptionItem &option,
                                                       std::optional<BillingPlanCode> current);

    [[nodiscard]] QList<SettingsValueTile *> scenarioRows() const { return m_scenarioRows; }
    [[nodiscard]] QList<SettingsValueTile *> planRows() const { return m_planRows; }
    // Opens the sheet of the scenario with this key.
    void openScenarioSheet(const QString &key);
    // Closes the sheet, then sends the choice; the message of a refusal shows as a tip.
    void pick(const QString &scenarioKey, const QString &modelId);
    // Closes the sheet and opens the first-pay cashier or the plan comparison.
    void openUpgrade();

private:
    void render();
    void replaceBody(QWidget *body);
    [[nodiscard]] std::optional<BillingPlanCode> currentPlan() const;

    AppContext &m_context;
    QPointer<QWidget> m_body;
    QPointer<VexoDialogRoute> m_sheet;
    QList<SettingsValueTile *> m_scenarioRows;
    QList<SettingsValueTile *> m_planRows;
    int m_shownKind = -1; // loading 0, error 1, data 2
};

} // namespace vexo
