#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

class S;

namespace json {
class WireValue;
}

enum class CloudUsageColorKey { recording, document, other };
// How worrying the use of the quota is.
enum class CloudUsageTone { success, warning, danger };

// The plan of the space, as the capacity answer's "planCode" names it.
enum class CloudPlanCode { free, plus, pro, max };

// One usage category of the quota card.
struct CloudUsageLegendItem
{
    QString label; // "<category> <used> GB"
    double usedGb = 0;
    double percentOfQuota = 0; // never below 0
    CloudUsageColorKey colorKey = CloudUsageColorKey::other;

    bool operator==(const CloudUsageLegendItem &) const = default;
};

// The user's quota: capacity information and storage summary merged, with display labels.
struct CloudStorageOverview
{
    double usedGb = 0;
    double totalGb = 0;
    double usedPercent = 0; // never below 0, may exceed 100
    bool allowUpload = true;
    bool isFull = false;
    QString subscribeCode;
    QString capacityLabel;
    QString usedHeaderLabel;
    std::optional<QString> planLabel;
    CloudPlanCode planCode = CloudPlanCode::free;
    bool isMaxPlan = false;
    QList<CloudUsageLegendItem> usageCategories; // recording, file, other

    // Full by the amounts alone: 100 % or more, a use without a quota, or the quota reached.
    [[nodiscard]] bool countsAsFull() const;
    // The percent shown: rounded half away from zero, 100..999999 when full, else 0..100.
    [[nodiscard]] int displayPercentRounded() const;
    // The shown percent as a share, 0..1.
    [[nodiscard]] double usageRatio() const;
    // Below 0.6 success, below 0.8 warning, else danger.
    [[nodiscard]] CloudUsageTone progressTone() const;

    bool operator==(const CloudStorageOverview &) const = default;
};

// The overview, nothing when both answers are missing, or the error of a malformed number.
struct CloudStorageOverviewBuild
{
    std::optional<CloudStorageOverview> overview;
    QString error;
};

// Either answer may be missing (null); a text that is not a number, or an "allowUpload" that is
// not a boolean, is an error.
[[nodiscard]] CloudStorageOverviewBuild buildCloudStorageOverview(const json::WireValue *capacity,
                                                                  const json::WireValue *summary, const S &texts);

// "PLUS", "PRO", "MAX" after trimming and upper-casing; anything else free.
[[nodiscard]] CloudPlanCode parseCloudPlanCode(const QString &text);
[[nodiscard]] std::optional<QString> cloudStoragePlanLabel(CloudPlanCode plan, const S &texts);
// Whole numbers within 0.05, else one decimal; "0" for 0 or less.
[[nodiscard]] QString formatCloudQuotaGb(double gb);
// Below 1 GB up to four decimals without trailing zeros; else as formatCloudQuotaGb.
[[nodiscard]] QString formatCloudUsedHeaderGb(double gb);
// "/ 20 GB" and " · <plan>" when there is a plan label; built for left-to-right display.
[[nodiscard]] QString formatCloudCapacityLabelLtr(const std::optional<QString> &planLabel, double totalGb);

// A push's amount in GB: a number as it is, anything else read as a trimmed number; 0 or less
// is 0, above 1,000,000 it counts as bytes. None when absent or unreadable.
[[nodiscard]] std::optional<double> parseCloudQuotaGbFromSilentWire(const QJsonValue &value);

// One fraction per category: its percent of the quota capped by what the earlier ones left of
// 100; when none is above 0, each one's share of the summed use; else zeros.
[[nodiscard]] QList<double> cloudUsageBarSegmentFractions(const QList<CloudUsageLegendItem> &items);
// The bar's segments in thousandths: one per fraction (0 for none above 0, else rounded and
// kept within 1..1000), then the empty rest of 1000 (0 when the weights fill the bar).
struct CloudUsageBarWeights
{
    QList<int> segments;
    int empty = 0;
    bool operator==(const CloudUsageBarWeights &) const = default;
};
[[nodiscard]] CloudUsageBarWeights cloudUsageBarWeights(const QList<double> &fractions);

} // namespace vexo
