#pragma once

#include "generated/l10n.h"
#include "models/billing_offers.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

class ProviderContainer;
class VexoButton;
class VexoDialogRoute;

enum class CashierCloseAction { viewAllPlans, purchased, dismissed };

// The first-pay cashier: one card per ready-made offer (a plan at a fixed cycle and price, maybe a
// free trial with its timeline), the all-plans link and the agreements. One offer at a time.
class FirstPayCashierBody : public QWidget
{
    Q_OBJECT

public:
    // opener is the widget that asked for the cashier: its window's texts are the body's, and the
    // checkout and the welcome open over it.
    FirstPayCashierBody(ProviderContainer &providers, BillingCashierOffers offers, VexoDialogRoute *route,
                        QWidget *opener, QWidget *parent = nullptr);

    [[nodiscard]] QList<VexoButton *> cardButtons() const { return m_buttons; }

private:
    [[nodiscard]] S texts() const;
    [[nodiscard]] QString localeName() const;
    void rebuild();
    QWidget *buildCard(const BillingCashierOfferItem &item, bool compactBenefits);
    static QCoro::Task<> select(QPointer<FirstPayCashierBody> self, BillingCashierOfferItem item);

    QPointer<ProviderContainer> m_providers;
    BillingCashierOffers m_offers;
    QPointer<VexoDialogRoute> m_route;
    QPointer<QWidget> m_opener;
    std::optional<QString> m_inProgress;
    QWidget *m_content = nullptr;
    QList<VexoButton *> m_buttons;
};

// The one paywall entry: the cashier when the server offers a first payment, else (or when the
// user asks for all plans) the plan comparison; closing the cashier without buying offers the
// retention item once. Completes when the last of its dialogs has closed.
QCoro::Task<> showFirstPayCashierOrUpgradeDialog(QWidget *context, ProviderContainer &providers);

// The retention offer at its promotional price; it only sells (a trial on it is not offered).
QCoro::Task<> showFirstPayRetentionDialog(QWidget *context, ProviderContainer &providers, BillingCashierOfferItem item);

// Starts the entry without waiting for it (buttons, menu entries, follow-ups).
void openFirstPayCashierOrUpgradeDialog(QWidget *context, ProviderContainer &providers);

} // namespace vexo
