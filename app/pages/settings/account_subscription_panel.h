#pragma once

#include "models/billing_catalogs.h"
#include "models/billing_invoice_application.h"
#include "models/billing_order_item.h"
#include "models/billing_subscription.h"
#include "models/billing_usage.h"
#include "pages/settings/settings_panels.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace vexo {

class BillingHolderWatch;
class ProviderContainer;

// The subscription and usage entry of the settings: the plan card, the two usage meters and the
// management rows, and the views they lead to (usage records, billing records, pending
// subscriptions, a bill's invoice application and issued invoice), each with its own sub-page
// header. It redraws from the billing holders.
class AccountSubscriptionPanel : public QWidget
{
    Q_OBJECT

public:
    enum class View { home, recordingDetail, modelDetail, billing, pending, invoiceApply, invoiceView };

    AccountSubscriptionPanel(ProviderContainer &providers, SettingsPanelHooks hooks, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return m_view; }
    void goHome();
    void goRecordingDetail();
    void goModelDetail();
    void goBilling();
    void goPending();
    // A paid bill's invoice: the application form, or the issued invoice with the application
    // accepted here for that bill (when one is given, else the one kept for it).
    void goInvoiceApply(const SubscriptionBillingItem &bill);
    void goInvoiceView(const SubscriptionBillingItem &bill,
                       std::optional<BillingInvoiceApplication> application = std::nullopt);
    void onInvoiceIssued(const BillingInvoiceApplication &application);
    [[nodiscard]] const std::optional<SubscriptionBillingItem> &selectedBill() const { return m_selectedBill; }
    [[nodiscard]] QWidget *content() const { return m_content; }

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
    QWidget *billInvoiceAction(const SubscriptionBillingItem &bill, QWidget *parent);
    void selectBill(const SubscriptionBillingItem &bill);
    void openPlans();

    ProviderContainer &m_providers;
    SettingsPanelHooks m_hooks;
    BillingHolderWatch *m_watch;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    View m_view = View::home;
    // The view m_content was built for: the invoice views keep theirs (and what is typed in them)
    // while the holders redraw the panel.
    std::optional<View> m_contentView;
    std::optional<SubscriptionBillingItem> m_selectedBill;
    std::optional<BillingInvoiceApplication> m_issuedApplication;
    // The records filter redraws the bills; connected once per holder.
    QPointer<QObject> m_filterWatched;
};

} // namespace vexo
