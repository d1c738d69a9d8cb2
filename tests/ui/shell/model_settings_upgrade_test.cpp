/*
 * Drives the model settings of a signed-in window and checks which clicks bring up the cashier
 * dialog. openPanel shows the panel and waits until its plan rows exist, and cashierShows then
 * searches the window's open dialog routes for the cashier's body. The test clicks the locked
 * model first and closes that cashier before it turns to the plan rows, so a cashier seen later
 * comes from the later click.
 */
#include "signed_in_window_fixture.h"

#include "pages/settings/m16_first_pay_cashier_dialog.h"
#include "pages/settings/model_settings_panel.h"

namespace {

class ModelSettingsUpgradeFixture : public SignedInWindowFixture
{
protected:
    ModelSettingsPanel *openPanel()
    {
        home()->openSettings(AccountMenuKey::modelSettings);
        ModelSettingsPanel *panel = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            panel = qobject_cast<ModelSettingsPanel *>(home()->settingsPage()->panel());
            return panel && !panel->planRows().isEmpty();
        }));
        return panel;
    }
    VexoDialogRoute *openRoute(const QString &name)
    {
        // Closed routes can still be children of the window, so they are skipped here; otherwise a
        // cashier closed earlier would count as showing.
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>()) {
            if (!route->isClosed() && route->objectName() == name)
                return route;
        }
        return nullptr;
    }
    bool cashierShows()
    {
        VexoDialogRoute *cashier = openRoute(QStringLiteral("first-pay-cashier-dialog"));
        return cashier && cashier->findChild<FirstPayCashierBody *>();
    }
};

// A locked model whose plan is above the user's leads to the cashier, closing the sheet first; so
// does a plan row above the user's plan. The user's own plan row does nothing.
TEST_F(ModelSettingsUpgradeFixture, LockedModelsAndHigherPlansOpenTheCashier)
{
    ModelSettingsPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    panel->openScenarioSheet(QStringLiteral("chat"));
    QWidget *locked = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (locked = window->findChild<QWidget *>("settingsModelOption_vexo-max")) != nullptr; }));
    click(locked);
    ASSERT_TRUE(waitUntil([&] { return cashierShows(); }));
    // The cashier may be up while the sheet is still closing, so the check waits before it demands
    // that no other route is open.
    QTest::qWait(300);
    for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>())
        EXPECT_TRUE(route->isClosed() || route->objectName() == "first-pay-cashier-dialog") << "the sheet closed";
    openRoute(QStringLiteral("first-pay-cashier-dialog"))->close();
    ASSERT_TRUE(waitUntil([&] { return !cashierShows(); }));
    QTest::qWait(300);

    SettingsValueTile *own = nullptr;
    SettingsValueTile *higher = nullptr;
    for (SettingsValueTile *row : panel->planRows()) {
        if (row->objectName() == "settingsModelPlan_FREE")
            own = row;
        if (row->objectName() == "settingsModelPlan_PRO")
            higher = row;
    }
    ASSERT_TRUE(own && higher);
    click(own);
    // Time for a wrongly opened cashier to appear; checked at once, its absence would prove
    // little.
    QTest::qWait(300);
    EXPECT_FALSE(cashierShows());
    click(higher);
    ASSERT_TRUE(waitUntil([&] { return cashierShows(); }));
    openRoute(QStringLiteral("first-pay-cashier-dialog"))->close();
}

} // namespace
