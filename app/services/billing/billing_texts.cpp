/*
 * Builds the titles, prices, counts and dates of billing from model values. The functions keep no
 * changing state: the catalogue, and the current time where it matters, come in as arguments.
 * Dates pass through billingDateTimeOf, which decides what counts as no date, and minor amounts
 * end in formatBillingPrice. An order's title draws on its SKU code, its own fields and the plan
 * and cycle labels, while its status comes from a ranked list of checks.
 */
#include "services/billing/billing_texts.h"

#include "common/json_date_time.h"

#include <QRegularExpression>

#include <cmath>

namespace vexo {

namespace {

// Shown for a missing date. billingItemTitle also takes a productName equal to it as no name at
// all.
const QString kBillingDash = QStringLiteral("\u2014");

// Reads a title out of the SKU code, or gives none when the code fits no pattern, which leaves the
// choice to billingItemTitle. Trimming and upper-casing come first, so " pro_yearly " still
// matches the plan pattern.
std::optional<QString> titleFromSkuCode(const S &s, const std::optional<QString> &skuCode)
{
    const QString code = skuCode.value_or(QString()).trimmed().toUpper();
    if (code.isEmpty())
        return std::nullopt;
    static const QRegularExpression points(QStringLiteral("^POINTS_(\\d+)$"));
    // The tier is matched but not captured: RECORDING_ADDON_PRO_10H and RECORDING_ADDON_10H both
    // give "10".
    static const QRegularExpression recording(QStringLiteral("^RECORDING_ADDON_(?:PLUS_|PRO_|MAX_)?(\\d+)H$"));
    static const QRegularExpression cloud(QStringLiteral("^CLOUD_ADDON_(\\d+)G$"));
    static const QRegularExpression plan(QStringLiteral("^(PLUS|PRO|MAX)_(MONTHLY|QUARTERLY|YEARLY)$"));
    if (const QRegularExpressionMatch m = points.match(code); m.hasMatch()) {
        bool ok = false;
        // Digits too large for qint64 fail the conversion and give no title instead of a wrong
        // amount. POINTS_1000 becomes "1,000"; the digits of the other add-ons stay text and need
        // no such check.
        const qint64 amount = m.captured(1).toLongLong(&ok);
        if (ok)
            return s.billingOrderPointsWithAmount(formatBillingInt(amount));
        return std::nullopt;
    }
    if (const QRegularExpressionMatch m = recording.match(code); m.hasMatch())
        return s.billingOrderRecordingAddon(m.captured(1));
    if (const QRegularExpressionMatch m = cloud.match(code); m.hasMatch())
        return s.billingOrderCloudAddon(m.captured(1));
    if (const QRegularExpressionMatch m = plan.match(code); m.hasMatch())
        return s.billingOrderPlanCycle(billingPlanLabel(parseBillingPlanCode(QCborValue(m.captured(1)))),
                                       billingCycleLabel(s, parseBillingCycle(QCborValue(m.captured(2)))));
    return std::nullopt;
}

QString formatBillingDate(std::optional<qint64> epochMs, const QString &pattern)
{
    const std::optional<QDateTime> time = billingDateTimeOf(epochMs);
    return time ? time->date().toString(pattern) : kBillingDash;
}

} // namespace

QString planCtaLabel(const S &s, PlanCtaAction action, std::optional<qint64> trialDays)
{
    switch (action) {
    case PlanCtaAction::current:
        return s.m16CurrentPlan();
    case PlanCtaAction::subscribe:
        return s.m16Subscribe();
    case PlanCtaAction::resubscribe:
        return s.m16Resubscribe();
    case PlanCtaAction::upgrade:
        return s.m16Upgrade();
    case PlanCtaAction::switchPlan:
        return s.m16Switch();
    case PlanCtaAction::trial:
        // A trial without a known length is worded as 7 days.
        return s.m16StartTrial(trialDays.value_or(7));
    }
    // The switch has no default, so a compiler can warn about a PlanCtaAction without a case; such
    // a value is labelled as subscribe.
    return s.m16Subscribe();
}

QString planTrialPriceLabel(const S &s, const PlanTrialOffer &offer)
{
    return s.m16TrialDays(offer.trialDays);
}

QString formatBillingInt(qint64 value)
{
    const bool negative = value < 0;
    QString digits = QString::number(value);
    // The sign comes off before grouping: with it, -123456 has seven characters and would turn
    // into "-,123,456". Cutting the text instead of negating the number also covers the smallest
    // qint64, which has no positive counterpart.
    if (negative)
        digits.remove(0, 1);
    // Runs from right to left, so an insertion does not shift the positions still to come. For
    // 1234567 the commas go in at 4 and then at 1, and the loop ends at -2.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString formatBillingPrice(const std::optional<QString> &currency, double amount)
{
    const QString number = QString::number(amount, 'f', 2);
    const QString code = currency.value_or(QString()).trimmed().toUpper();
    // A missing or blank currency takes the ¥ sign, while an unlisted code is kept as text at the
    // end.
    if (code.isEmpty())
        return QStringLiteral("\u00a5") + number;
    static const QHash<QString, QString> symbols{
        {QStringLiteral("USD"), QStringLiteral("$")},   {QStringLiteral("CNY"), QStringLiteral("\u00a5")},
        {QStringLiteral("GBP"), QStringLiteral("\u00a3")}, {QStringLiteral("EUR"), QStringLiteral("\u20ac")},
        {QStringLiteral("JPY"), QStringLiteral("\u00a5")}, {QStringLiteral("HKD"), QStringLiteral("HK$")},
        {QStringLiteral("TWD"), QStringLiteral("NT$")}};
    if (const auto found = symbols.constFind(code); found != symbols.constEnd())
        return *found + number;
    return code + QLatin1Char(' ') + number;
}

QString formatAmountMinor(qint64 amountMinor, const std::optional<QString> &currency)
{
    return formatBillingPrice(currency, double(amountMinor) / 100.0);
}

QString formatRecordingHours(qint64 seconds)
{
    // The remainder is tested on the integer, so whole hours are found without rounding: 7200
    // gives "2", 5400 gives "1.5".
    if (seconds % 3600 == 0)
        return QString::number(seconds / 3600);
    return QString::number(double(seconds) / 3600.0, 'f', 1);
}

std::optional<QDateTime> billingDateTimeOf(std::optional<qint64> epochMs)
{
    // Zero and negative times count as no date, so an unset 0 does not appear as a day in 1970.
    if (!epochMs || *epochMs <= 0)
        return std::nullopt;
    return json::localTimeFromEpochMs(*epochMs);
}

QString formatBillingMonthDay(std::optional<qint64> epochMs)
{
    const std::optional<QDateTime> time = billingDateTimeOf(epochMs);
    if (!time)
        return kBillingDash;
    return QStringLiteral("%1/%2").arg(time->date().month()).arg(time->date().day());
}

QString formatBillingSlashDate(std::optional<qint64> epochMs)
{
    return formatBillingDate(epochMs, QStringLiteral("yyyy/MM/dd"));
}

QString formatBillingDateOnly(std::optional<qint64> epochMs)
{
    return formatBillingDate(epochMs, QStringLiteral("yyyy-MM-dd"));
}

QString formatResetInDays(const S &s, std::optional<qint64> epochMs, qint64 nowMs)
{
    const std::optional<QDateTime> time = billingDateTimeOf(epochMs);
    if (!time)
        return {};
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    // Both times are cut to midnight first, so the hour does not matter: with 24-hour days, 23:50
    // to 00:10 the next day is 1. A time later today gives 0 and the soon text, as does a date
    // already past.
    const qint64 ms = QDateTime(time->date(), QTime(0, 0)).toMSecsSinceEpoch() - QDateTime(today, QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 days = ms / (24LL * 3600 * 1000);
    return days > 0 ? s.billingResetInDays(days) : s.billingResetSoon();
}

QString billingCycleLabel(const S &s, std::optional<BillingCycle> cycle)
{
    if (!cycle)
        return {};
    switch (*cycle) {
    case BillingCycle::monthly:
        return s.billingCycleMonthly();
    case BillingCycle::quarterly:
        return s.billingCycleQuarterly();
    case BillingCycle::yearly:
        return s.billingCycleYearly();
    }
    return {};
}

QString subscriptionPlanStatusLabel(const S &s, std::optional<BillingPlanCode> plan)
{
    // An unknown plan and the free plan share the guest text.
    if (!plan || *plan == BillingPlanCode::free)
        return s.subscriptionGuestMode();
    return billingPlanLabel(*plan);
}

QString settingsModelPlansSectionTitle(const S &s, std::optional<BillingPlanCode> plan)
{
    return s.settingsModelPlansSectionTitle(subscriptionPlanStatusLabel(s, plan));
}

QString billingItemTitle(const S &s, const SubscriptionBillingItem &item)
{
    const std::optional<QString> skuTitle = titleFromSkuCode(s, item.skuCode);
    if (item.productType == BillingProductType::points) {
        // The item's own amount beats the SKU code: with pointsAmount 500 and POINTS_1000 the
        // title says 500. An amount of 0 counts as unknown.
        if (item.pointsAmount && *item.pointsAmount > 0)
            return s.billingOrderPointsWithAmount(formatBillingInt(*item.pointsAmount));
        if (skuTitle)
            return *skuTitle;
        return item.productName == kBillingDash ? s.billingOrderPoints() : item.productName;
    }
    if (item.productType == BillingProductType::addon) {
        if (skuTitle)
            return *skuTitle;
        return item.productName == kBillingDash ? s.billingOrderAddon() : item.productName;
    }
    // Other product types go by the plan code first, then the SKU title, then the product name as
    // it is. Without a cycle the plan's name stands alone.
    if (item.planCode) {
        const QString name = billingPlanLabel(*item.planCode);
        return item.billingCycle ? s.billingOrderPlanCycle(name, billingCycleLabel(s, item.billingCycle)) : name;
    }
    return skuTitle.value_or(item.productName);
}

QString billingItemStatusLabel(const S &s, const SubscriptionBillingItem &item)
{
    const QString scene = item.purchaseScene.value_or(QString()).toUpper();
    const QString raw = item.rawStatus.value_or(QString()).toUpper();
    // The order of the checks is their ranking. Record type and scene come before the raw status,
    // so a refunded payment whose raw status is still PAID is shown as refunded.
    if (item.recordType == QLatin1String("BENEFIT_RECORD") || scene == QLatin1String("BENEFIT"))
        return s.billingStatusActive();
    if (scene == QLatin1String("FIRST_PURCHASE"))
        return s.billingStatusFirstPurchase();
    if (scene == QLatin1String("REFUND") || item.paymentStatus == BillingPaymentStatus::refunded)
        return s.billingStatusRefunded();
    if (raw == QLatin1String("PAID") || raw == QLatin1String("ACTIVE") || raw == QLatin1String("SUCCESS"))
        return s.billingStatusPaid();
    if (raw == QLatin1String("CLOSED") || raw == QLatin1String("CANCELLED") || raw == QLatin1String("CANCELED"))
        return s.billingStatusClosed();
    if (raw == QLatin1String("FAILED") || raw == QLatin1String("FAIL"))
        return s.billingStatusFailed();
    // A missing or unlisted status reads as processing.
    return s.billingStatusProcessing();
}

} // namespace vexo
