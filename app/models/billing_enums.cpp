/*
 * Translates between the words of the billing service and the enums. Most parsers look a word up
 * in a table through billingWordLookUp, and billingWireOf reads the same tables backwards, so a
 * word is spelled in one place for both directions. A word without a row gives none, or a fallback
 * value for plan codes, invoice states and timeline types. Payment states and pay channels skip
 * the tables, the first because several words share one state, the second because the word itself
 * is the result.
 */
#include "models/billing_enums.h"

#include "models/billing_json.h"

#include <array>
#include <utility>

namespace vexo {

namespace {

// The comparison is exact and the tables are in capitals, so any folding of case has to happen in
// billing::enumWord. The enum and the row count are deduced from the table passed in.
template<class E, std::size_t N>
std::optional<E> billingWordLookUp(const QCborValue &value, const std::array<std::pair<const char *, E>, N> &words)
{
    const QString word = billing::enumWord(value);
    for (const auto &[wire, parsed] : words) {
        if (word == QLatin1String(wire))
            return parsed;
    }
    return std::nullopt;
}

// free has no row: "FREE" parses to it only through the fallback in parseBillingPlanCode, and
// billingPlanWire writes it separately.
constexpr std::array<std::pair<const char *, BillingPlanCode>, 3> kPlanWords{
    {{"PLUS", BillingPlanCode::plus}, {"PRO", BillingPlanCode::pro}, {"MAX", BillingPlanCode::max}}};
constexpr std::array<std::pair<const char *, BillingCycle>, 3> kCycleWords{
    {{"MONTHLY", BillingCycle::monthly}, {"QUARTERLY", BillingCycle::quarterly}, {"YEARLY", BillingCycle::yearly}}};
constexpr std::array<std::pair<const char *, BillingAbilityCode>, 2> kAbilityWords{
    {{"MEETING_RECORDING", BillingAbilityCode::meetingRecording},
     {"MODEL_CALL_POINTS", BillingAbilityCode::modelCallPoints}}};
constexpr std::array<std::pair<const char *, BillingProductType>, 3> kProductWords{
    {{"SUBSCRIPTION", BillingProductType::subscription},
     {"POINTS", BillingProductType::points},
     {"ADDON", BillingProductType::addon}}};
constexpr std::array<std::pair<const char *, BillingAddonType>, 2> kAddonWords{
    {{"RECORDING", BillingAddonType::recording}, {"CLOUD_STORAGE", BillingAddonType::cloudStorage}}};
constexpr std::array<std::pair<const char *, BillingChargeType>, 3> kChargeWords{
    {{"FULL", BillingChargeType::full},
     {"QUEUE_FULL", BillingChargeType::queueFull},
     {"UPGRADE_PRORATE", BillingChargeType::upgradeProrate}}};
// none has no row, so a status that is not listed cannot be told from no status.
constexpr std::array<std::pair<const char *, BillingInvoiceStatus>, 2> kInvoiceWords{
    {{"PENDING", BillingInvoiceStatus::pending}, {"COMPLETED", BillingInvoiceStatus::completed}}};
constexpr std::array<std::pair<const char *, BillingTrialTimelineType>, 3> kTimelineWords{
    {{"START", BillingTrialTimelineType::start},
     {"REMINDER", BillingTrialTimelineType::reminder},
     {"END", BillingTrialTimelineType::end}}};

// Gives an empty string for a value without a row, so a caller whose enum has such values must
// handle them first, as billingPlanWire does.
template<class E, std::size_t N>
QString billingWireOf(E value, const std::array<std::pair<const char *, E>, N> &words)
{
    for (const auto &[wire, known] : words) {
        if (known == value)
            return QString::fromLatin1(wire);
    }
    return {};
}

} // namespace

BillingPlanCode parseBillingPlanCode(const QCborValue &value)
{
    // A paid plan this table does not know, say "ULTRA", therefore reads as free.
    return billingWordLookUp(value, kPlanWords).value_or(BillingPlanCode::free);
}

std::optional<BillingCycle> parseBillingCycle(const QCborValue &value)
{
    return billingWordLookUp(value, kCycleWords);
}

std::optional<BillingAbilityCode> parseBillingAbilityCode(const QCborValue &value)
{
    return billingWordLookUp(value, kAbilityWords);
}

std::optional<BillingProductType> parseBillingProductType(const QCborValue &value)
{
    return billingWordLookUp(value, kProductWords);
}

std::optional<BillingAddonType> parseBillingAddonType(const QCborValue &value)
{
    return billingWordLookUp(value, kAddonWords);
}

std::optional<BillingChargeType> parseBillingChargeType(const QCborValue &value)
{
    return billingWordLookUp(value, kChargeWords);
}

BillingInvoiceStatus parseBillingInvoiceStatus(const QCborValue &value)
{
    return billingWordLookUp(value, kInvoiceWords).value_or(BillingInvoiceStatus::none);
}

BillingTrialTimelineType parseBillingTrialTimelineType(const QCborValue &value)
{
    return billingWordLookUp(value, kTimelineWords).value_or(BillingTrialTimelineType::unknown);
}

BillingPaymentStatus mapBillingPaymentStatus(const QCborValue &value)
{
    // Upper-cased here because this path does not use enumWord; "paid" and "Paid" both count as
    // paid.
    const QString word = billing::text(value).toUpper();
    if (word == QLatin1String("PAID") || word == QLatin1String("ACTIVE") || word == QLatin1String("SUCCESS"))
        return BillingPaymentStatus::paid;
    // Both spellings of cancelled are accepted, and a closed or cancelled payment counts as
    // failed.
    if (word == QLatin1String("FAILED") || word == QLatin1String("FAIL") || word == QLatin1String("CLOSED")
        || word == QLatin1String("CANCELLED") || word == QLatin1String("CANCELED"))
        return BillingPaymentStatus::failed;
    if (word == QLatin1String("REFUNDED"))
        return BillingPaymentStatus::refunded;
    // A word not listed above is taken as still under way, so an unfamiliar state is reported
    // neither as paid nor as failed.
    return BillingPaymentStatus::processing;
}

std::optional<QString> parseBillingPayChannel(const QCborValue &value)
{
    // A channel is not checked against a list: "card" comes out as "CARD", and a new channel needs
    // no change here. Only an empty text gives none.
    const QString channel = billing::text(value).toUpper();
    if (channel.isEmpty())
        return std::nullopt;
    return channel;
}

QString billingPlanLabel(BillingPlanCode code)
{
    // Without a default label, compilers can warn when a new plan has no case. The return after
    // the switch serves values outside the enum.
    switch (code) {
    case BillingPlanCode::free:
        return QStringLiteral("Free");
    case BillingPlanCode::plus:
        return QStringLiteral("Plus");
    case BillingPlanCode::pro:
        return QStringLiteral("Pro");
    case BillingPlanCode::max:
        return QStringLiteral("Max");
    }
    return QStringLiteral("Free");
}

QString billingAbilityWire(BillingAbilityCode code)
{
    return billingWireOf(code, kAbilityWords);
}

QString billingProductTypeWire(BillingProductType type)
{
    return billingWireOf(type, kProductWords);
}

QString billingPlanWire(BillingPlanCode code)
{
    // Without this case free would come out as an empty string.
    return code == BillingPlanCode::free ? QStringLiteral("FREE") : billingWireOf(code, kPlanWords);
}

QString billingCycleWire(BillingCycle cycle)
{
    return billingWireOf(cycle, kCycleWords);
}

} // namespace vexo
