#pragma once

#include <QCborValue>
#include <QString>

#include <optional>

// The billing server's vocabulary. Parsers match the text form trimmed and upper-cased, exactly.
namespace vexo {

// In ranking order: free < plus < pro < max.
enum class BillingPlanCode { free, plus, pro, max };
enum class BillingCycle { monthly, quarterly, yearly };
enum class BillingAbilityCode { meetingRecording, modelCallPoints };
enum class BillingProductType { subscription, points, addon };
enum class BillingAddonType { recording, cloudStorage };
enum class BillingChargeType { full, queueFull, upgradeProrate };
enum class BillingInvoiceStatus { none, pending, completed };
enum class BillingTrialTimelineType { start, reminder, end, unknown };
enum class BillingPaymentStatus { paid, failed, processing, refunded };
enum class BillingInvoiceTitleType { company, personal };
enum class PlanCtaAction { current, subscribe, resubscribe, upgrade, switchPlan, trial };

// Any other word gives free.
[[nodiscard]] BillingPlanCode parseBillingPlanCode(const QCborValue &value);
[[nodiscard]] std::optional<BillingCycle> parseBillingCycle(const QCborValue &value);
[[nodiscard]] std::optional<BillingAbilityCode> parseBillingAbilityCode(const QCborValue &value);
[[nodiscard]] std::optional<BillingProductType> parseBillingProductType(const QCborValue &value);
[[nodiscard]] std::optional<BillingAddonType> parseBillingAddonType(const QCborValue &value);
[[nodiscard]] std::optional<BillingChargeType> parseBillingChargeType(const QCborValue &value);
// Any other word gives none (the value).
[[nodiscard]] BillingInvoiceStatus parseBillingInvoiceStatus(const QCborValue &value);
// Any other word gives unknown.
[[nodiscard]] BillingTrialTimelineType parseBillingTrialTimelineType(const QCborValue &value);
// An order status read as text and upper-cased; anything unknown (also "") is processing.
[[nodiscard]] BillingPaymentStatus mapBillingPaymentStatus(const QCborValue &value);
// A payment channel as text, upper-cased; none when empty.
[[nodiscard]] std::optional<QString> parseBillingPayChannel(const QCborValue &value);

// "Free", "Plus", "Pro", "Max": shown untranslated in every locale.
[[nodiscard]] QString billingPlanLabel(BillingPlanCode code);
// The wire words the client sends.
[[nodiscard]] QString billingAbilityWire(BillingAbilityCode code);
[[nodiscard]] QString billingProductTypeWire(BillingProductType type);
[[nodiscard]] QString billingPlanWire(BillingPlanCode code);
[[nodiscard]] QString billingCycleWire(BillingCycle cycle);

} // namespace vexo
