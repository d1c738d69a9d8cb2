#pragma once

#include "generated/l10n.h"
#include "models/billing_order_item.h"
#include "services/billing/plan_cta.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The words and numbers of billing, the same on every screen. Texts come from the window's
// catalogue; prices, hours and dates keep the fixed forms the billing screens use in every locale
// (Latin digits, the currency symbol before the amount), dates in the computer's local time.
namespace vexo {

[[nodiscard]] QString planCtaLabel(const S &s, PlanCtaAction action, std::optional<qint64> trialDays);
[[nodiscard]] QString planTrialPriceLabel(const S &s, const PlanTrialOffer &offer);

// 1234567 → "1,234,567".
[[nodiscard]] QString formatBillingInt(qint64 value);
// Two decimals after the currency's symbol ("¥19.90", "HK$5.00"), or the code and a blank ("AUD 5.00").
[[nodiscard]] QString formatBillingPrice(const std::optional<QString> &currency, double amount);
[[nodiscard]] QString formatAmountMinor(qint64 amountMinor, const std::optional<QString> &currency);
// Whole hours without decimals, else one decimal.
[[nodiscard]] QString formatRecordingHours(qint64 seconds);

[[nodiscard]] std::optional<QDateTime> billingDateTimeOf(std::optional<qint64> epochMs);
// "3/3"; "—" without a date.
[[nodiscard]] QString formatBillingMonthDay(std::optional<qint64> epochMs);
// "2025/03/03"; "—" without a date.
[[nodiscard]] QString formatBillingSlashDate(std::optional<qint64> epochMs);
// "2025-03-03"; "—" without a date.
[[nodiscard]] QString formatBillingDateOnly(std::optional<qint64> epochMs);
// Whole days from today's local midnight to the date's; "" without a date.
[[nodiscard]] QString formatResetInDays(const S &s, std::optional<qint64> epochMs, qint64 nowMs);

[[nodiscard]] QString billingCycleLabel(const S &s, std::optional<BillingCycle> cycle);
[[nodiscard]] QString subscriptionPlanStatusLabel(const S &s, std::optional<BillingPlanCode> plan);
[[nodiscard]] QString settingsModelPlansSectionTitle(const S &s, std::optional<BillingPlanCode> plan);

// A billing row's title and state.
[[nodiscard]] QString billingItemTitle(const S &s, const SubscriptionBillingItem &item);
[[nodiscard]] QString billingItemStatusLabel(const S &s, const SubscriptionBillingItem &item);

} // namespace vexo
