#pragma once

#include "models/billing_catalogs.h"
#include "models/billing_subscription.h"
#include "models/billing_usage.h"
#include "pages/settings/settings_panels.h"

#include <QWidget>

class QVBoxLayout;

namespace vexo {

class BillingHolderWatch;
class ProviderContainer;

// The subscription and usage entry of the settings: the plan card, the two usage meters and the
// management rows, and the views they lead to (usage records, billing records, pending
// subscriptions), each with its own sub-page header. It redraws from the billing holders.
class AccountSubscriptionPanel : public QWidget
{
    Q_OBJECT

public:
    enum class View { home, recordingDetail, modelDetail, billing, pending };

    AccountSubscriptionPanel(ProviderContainer &providers, SettingsPanelHooks hooks, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return m_view; }
    void goHome();
    void goRecordingDetail();
    void goModelDetail();
    void goBilling();
    void goPending();

private:
    void show(View view);
    void publishHeader();
    void rebuild();
    QWidget *buildHome();
    QWidget *buildPlanCard(const SubscriptionStatus &status, const BillingPlansCatalog &catalog);
    QWidget *buildMeter(bool recording, const UsageSummary *summary, bool guest);
    QWidget *buildPending();
    QWidget *buildUsageRecords(bool recording);
    QWidget *buildBillingRecords();
    void openPlans();

    ProviderContainer &m_providers;
    SettingsPanelHooks m_hooks;
    BillingHolderWatch *m_watch;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    View m_view = View::home;
};

} // namespace vexo
