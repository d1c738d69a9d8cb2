#pragma once

#include "models/billing_enums.h"

#include <QCborMap>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

struct TrialEligibility
{
    bool eligible = false;
    qint64 trialDays = 0;
    BillingPlanCode planCode = BillingPlanCode::plus;
    std::optional<QString> ineligibleReason;

    [[nodiscard]] static TrialEligibility fromJson(const QCborMap &json);
    // What a failed request stands for: not eligible, 0 days, plan plus.
    [[nodiscard]] static TrialEligibility failureValue() { return {}; }
    bool operator==(const TrialEligibility &) const = default;
};

// Amounts of meetingRecording are seconds; of modelCallPoints, points.
struct UsageAbilityItem
{
    BillingAbilityCode abilityCode = BillingAbilityCode::meetingRecording;
    qint64 quotaAmount = 0;
    qint64 usedAmount = 0;

    // None for an ability the client does not know: its numbers would otherwise be shown as
    // recording time.
    [[nodiscard]] static std::optional<UsageAbilityItem> fromJson(const QCborMap &json);
    bool operator==(const UsageAbilityItem &) const = default;
};

struct UsageSummary
{
    std::optional<qint64> periodEndTime;
    std::optional<qint64> quotaResetTime;
    QList<UsageAbilityItem> items;

    [[nodiscard]] static UsageSummary fromJson(const QCborMap &json);
    [[nodiscard]] std::optional<UsageAbilityItem> itemOf(BillingAbilityCode code) const;
    [[nodiscard]] std::optional<UsageAbilityItem> recording() const { return itemOf(BillingAbilityCode::meetingRecording); }
    [[nodiscard]] std::optional<UsageAbilityItem> modelPoints() const { return itemOf(BillingAbilityCode::modelCallPoints); }
    bool operator==(const UsageSummary &) const = default;
};

struct PointsSummary
{
    qint64 balance = 0;

    [[nodiscard]] static PointsSummary fromJson(const QCborMap &json);
    bool operator==(const PointsSummary &) const = default;
};

struct UsageRecord
{
    QString title;
    qint64 occurTime = 0; // epoch milliseconds as sent
    qint64 usedValue = 0;

    [[nodiscard]] static UsageRecord fromJson(const QCborMap &json);
    bool operator==(const UsageRecord &) const = default;
};

struct UsageRecordsPage
{
    QList<UsageRecord> records;

    [[nodiscard]] static UsageRecordsPage fromJson(const QCborMap &json);
    bool operator==(const UsageRecordsPage &) const = default;
};

} // namespace vexo
