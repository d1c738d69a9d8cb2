#pragma once

#include "pages/settings/subscription_plan_columns.h"
#include "utils/protocol_agreement.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace vexo {

class BillingHolderWatch;
class ProviderContainer;
class VexoButton;
class VexoDialogRoute;

// The plan comparison: cycle tabs, one column per paid plan with its price, tagline, benefits and
// one action, the trial claim, and payment through the payment entry. It redraws from the billing
// holders; the chosen cycle, a running trial claim and the SKU being paid survive a redraw.
class SubscriptionUpgradeBody : public QWidget
{
    Q_OBJECT

public:
    // opener is the widget that asked for the comparison: its window's texts are the body's, and the
    // checkout and the welcome open over it.
    SubscriptionUpgradeBody(ProviderContainer &providers, VexoDialogRoute *route, QWidget *opener,
                            QWidget *parent = nullptr);

    [[nodiscard]] const std::optional<PlanComparison> &comparison() const { return m_comparison; }
    // The column buttons in the plans' order; empty while no plans show.
    [[nodiscard]] QList<VexoButton *> columnButtons() const { return m_buttons; }
    void chooseCycle(BillingCycle cycle);

private:
    [[nodiscard]] S texts() const;
    void rebuild();
    QWidget *buildCatalog(const PlanComparison &comparison);
    QWidget *buildColumn(const PlanColumn &column, int index);
    void onColumnPressed(int index);

    static QCoro::Task<> payForPlan(QPointer<SubscriptionUpgradeBody> self, PlanColumn column);
    static QCoro::Task<> startTrial(QPointer<SubscriptionUpgradeBody> self, PlanTrialOffer offer);

    QPointer<ProviderContainer> m_providers;
    QPointer<VexoDialogRoute> m_route;
    QPointer<QWidget> m_opener;
    BillingHolderWatch *m_watch;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    std::optional<BillingCycle> m_chosenCycle;
    bool m_claimingTrial = false;
    std::optional<QString> m_payingSku;
    std::optional<PlanComparison> m_comparison;
    QList<VexoButton *> m_buttons;
};

// Opens the comparison over the window of context; completes when it has closed.
QCoro::Task<> showSubscriptionUpgradeDialog(QWidget *context, ProviderContainer &providers);

// The user agreement or privacy policy in the browser, in the window's language.
void openBillingAgreement(ProviderContainer &providers, ProtocolAgreementSlug slug);
// The agreement links under a billing dialog.
[[nodiscard]] QWidget *billingAgreementLinks(ProviderContainer &providers, const S &s, QWidget *parent);

// After a purchase is confirmed: the status and usage load again at once, quietly.
void refreshSubscriptionEntitlements(ProviderContainer &providers);

} // namespace vexo
