/*
 * Merges the capacity and summary answers into one quota overview and works out what the card
 * shows from it. buildCloudStorageOverview reads the fields through the helpers above it, which
 * note a bad figure in a shared flag instead of stopping; the flag is checked once at the end. The
 * display methods build on each other: the rounded percent gives the ratio, and the ratio gives
 * the tone. The bar is computed in two steps, categories to fractions and fractions to whole
 * weights. Nothing here keeps state between calls.
 */
#include "services/private_cloud/cloud_storage_overview.h"

#include "common/json_read.h"
#include "common/json_text_form.h"
#include "common/wire_tree.h"
#include "generated/l10n.h"

#include <QLocale>
#include <QVariant>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace vexo {

namespace {

using json::WireValue;

// A number, or a text that reads as one after trimming; none when absent or of another type. A
// text that does not read sets *malformed.
std::optional<double> overviewNumber(const WireValue &value, bool *malformed)
{
    if (value.isInteger() || value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        if (const std::optional<double> parsed = json::parseDecimalReal(value.toString()))
            return parsed;
        *malformed = true;
    }
    return std::nullopt;
}

WireValue overviewField(const WireValue *answer, const char *key)
{
    return answer ? answer->value(QLatin1StringView(key)) : WireValue();
}

// The summary's value, else the capacity's.
WireValue overviewPreferred(const WireValue *first, const WireValue *second, const char *key)
{
    const WireValue value = overviewField(first, key);
    // Only an absent value falls through to the second answer. One that is present but unreadable
    // as a number is kept, and makes the build fail.
    return json::isAbsent(value) ? overviewField(second, key) : value;
}

// The shortest text that reads back to the same value, ".0" kept on whole numbers.
QString overviewShortestReal(double value)
{
    // Negative zero compares equal to 0 as well, so "-0" is not shown.
    if (value == 0)
        return QStringLiteral("0");
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        // "1e-7", "1e+21": the exponent without leading zeros.
        QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
        // Qt pads the exponent to two digits, as in "1e-07". The zeros are dropped and the sign
        // and next digit put back; "1e+21" has no leading zero and stays as it is.
        static const QRegularExpression leadingZeros(QStringLiteral("e([+-])0+(\\d)"));
        return text.replace(leadingZeros, QStringLiteral("e\\1\\2"));
    }
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // 2 becomes "2.0", while 0.25 already has its point and stays "0.25".
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString overviewUsedDisplay(const WireValue &value)
{
    // A text keeps its own spelling apart from outer spaces: "1.50" stays "1.50", where the number
    // 1.5 shows as "1.5".
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        return text.isEmpty() ? QStringLiteral("0") : text;
    }
    if (value.isInteger() || value.isDouble())
        return overviewShortestReal(value.toDouble());
    return QStringLiteral("0");
}

// "recording", "file" or "other"; empty for a category the card does not show.
QString overviewCategory(const WireValue &element)
{
    const QString raw = json::trimmedText(element.value(QLatin1StringView("category"))).toLower();
    // Synonyms fold into the names that overviewCategories compares with its rows; the empty
    // result matches none of them.
    if (raw == QLatin1String("recording") || raw == QLatin1String("audio") || raw == QLatin1String("meeting"))
        return QStringLiteral("recording");
    if (raw == QLatin1String("file") || raw == QLatin1String("files") || raw == QLatin1String("document"))
        return QStringLiteral("file");
    if (raw == QLatin1String("other"))
        return raw;
    return {};
}

QList<CloudUsageLegendItem> overviewCategories(const WireValue *summary, const S &texts, bool *malformed)
{
    struct Row
    {
        const char *category;
        QString label;
        CloudUsageColorKey key;
        WireValue element;
    };
    // These rows fix the order of the result and guarantee three items. A category that the
    // summary does not list keeps its empty element and comes out as 0 GB and 0 percent.
    std::array<Row, 3> rows{Row{"recording", texts.settingsCloudFilterRecording(), CloudUsageColorKey::recording, {}},
                            Row{"file", texts.settingsCloudFilterFile(), CloudUsageColorKey::document, {}},
                            Row{"other", texts.commonOther(), CloudUsageColorKey::other, {}}};
    for (const WireValue &element : overviewField(summary, "usageCategories").elements()) {
        if (!element.isMap())
            continue;
        const QString category = overviewCategory(element);
        for (Row &row : rows) {
            if (category == QLatin1String(row.category))
                row.element = element; // a later element replaces an earlier one
        }
    }
    QList<CloudUsageLegendItem> items;
    for (const Row &row : rows) {
        // Read once for two purposes: the parsed number goes into usedGb, the text form into the
        // label.
        const WireValue used = row.element.value(QLatin1StringView("usedGb"));
        CloudUsageLegendItem item;
        item.usedGb = overviewNumber(used, malformed).value_or(0);
        item.percentOfQuota =
            std::max(0.0, overviewNumber(row.element.value(QLatin1StringView("percentOfQuota")), malformed).value_or(0));
        item.label = row.label + QLatin1Char(' ') + overviewUsedDisplay(used) + QStringLiteral(" GB");
        item.colorKey = row.key;
        items.append(std::move(item));
    }
    return items;
}

double overviewPercent(double reported, double used, double total)
{
    double percent = reported;
    // No percent reported: 5 used of 20 gives 25.
    if (percent <= 0 && total > 0 && used > 0)
        percent = used / total * 100;
    // Any use without a quota counts as 100 percent at least, and avoids dividing by 0.
    if (total <= 0 && used > 0 && percent < 100)
        percent = 100;
    // Once the quota is reached, the amounts may only raise the percent: 25 of 20 turns a reported
    // 90 into 125, while a reported 130 stays.
    if (total > 0 && used >= total && used / total * 100 > percent)
        percent = used / total * 100;
    return std::max(0.0, percent);
}

} // namespace

CloudStorageOverviewBuild buildCloudStorageOverview(const WireValue *capacity, const WireValue *summary, const S &texts)
{
    if (!capacity && !summary)
        return {};
    bool malformed = false;
    CloudStorageOverview overview;
    overview.usedGb = overviewNumber(overviewPreferred(summary, capacity, "usedBytes"), &malformed).value_or(0);
    overview.totalGb = overviewNumber(overviewPreferred(summary, capacity, "totalQuotaBytes"), &malformed).value_or(0);
    const double used = overview.usedGb;
    const double total = overview.totalGb;
    overview.usedPercent = overviewPercent(
        overviewNumber(overviewPreferred(summary, capacity, "usedPercent"), &malformed).value_or(0), used, total);

    const WireValue allow = overviewPreferred(summary, capacity, "allowUpload");
    if (!json::isAbsent(allow) && !allow.isBool())
        return {std::nullopt, QStringLiteral("allowUpload is not a boolean")};
    // Only an explicit false forbids uploads; other types have already been turned away above.
    overview.allowUpload = json::isAbsent(allow) || allow.isTrue();

    // With neither a use nor a quota known, isFull stays false, even when uploads are forbidden.
    if (used > 0 || total > 0) {
        // Wider than countsAsFull(): the capacity's own "full" and a ban on uploads count too, so
        // 5 used of 20 can still be full here.
        overview.isFull = overviewField(capacity, "full").isTrue() || !overview.allowUpload
                          || overview.usedPercent >= 100 || (total > 0 && used >= total) || (total <= 0 && used > 0);
    }
    // The preference is reversed for this field: the capacity's code comes first, the summary's is
    // the fallback.
    overview.subscribeCode = json::trimmedText(overviewPreferred(capacity, summary, "subscribeCode"));
    overview.planCode = parseCloudPlanCode(json::trimmedText(overviewField(capacity, "planCode")));
    overview.planLabel = cloudStoragePlanLabel(overview.planCode, texts);
    overview.isMaxPlan = overview.planCode == CloudPlanCode::max;
    overview.usedHeaderLabel = formatCloudUsedHeaderGb(used);
    overview.capacityLabel = formatCloudCapacityLabelLtr(overview.planLabel, total);
    overview.usageCategories = overviewCategories(summary, texts, &malformed);
    // Tested after the categories, since they can set the flag too: one bad category figure
    // discards the whole overview.
    if (malformed)
        return {std::nullopt, QStringLiteral("a quota figure is not a number")};
    return {std::move(overview), {}};
}

CloudPlanCode parseCloudPlanCode(const QString &text)
{
    const QString code = text.trimmed().toUpper();
    if (code == QLatin1String("PLUS"))
        return CloudPlanCode::plus;
    if (code == QLatin1String("PRO"))
        return CloudPlanCode::pro;
    if (code == QLatin1String("MAX"))
        return CloudPlanCode::max;
    return CloudPlanCode::free;
}

std::optional<QString> cloudStoragePlanLabel(CloudPlanCode plan, const S &texts)
{
    switch (plan) {
    // The free plan has no label, and formatCloudCapacityLabelLtr then leaves out the " · " part.
    case CloudPlanCode::free:
        return std::nullopt;
    case CloudPlanCode::plus:
        return texts.settingsCloudPlanPlus();
    case CloudPlanCode::pro:
        return texts.settingsCloudPlanPro();
    case CloudPlanCode::max:
        return texts.settingsCloudPlanMax();
    }
    return std::nullopt;
}

QString formatCloudQuotaGb(double gb)
{
    if (gb <= 0)
        return QStringLiteral("0");
    const double whole = std::round(gb); // halves away from zero
    // 19.97 is within 0.05 of 20 and shows as "20"; 19.94 is not and shows as "19.9".
    if (std::fabs(gb - whole) < 0.05)
        return QString::number(qint64(whole));
    return QString::number(std::round(gb * 10) / 10, 'f', 1);
}

QString formatCloudUsedHeaderGb(double gb)
{
    if (gb <= 0)
        return QStringLiteral("0");
    if (gb >= 1)
        return formatCloudQuotaGb(gb);
    // Small amounts keep more digits than formatCloudQuotaGb would give them: 0.03 stays "0.03"
    // instead of "0". 0.25 goes from "0.2500" to "0.25", and 0.00003 from "0.0000" through "0." to
    // "0".
    QString text = QString::number(gb, 'f', 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

QString formatCloudCapacityLabelLtr(const std::optional<QString> &planLabel, double totalGb)
{
    QString label = QStringLiteral("/ ") + formatCloudQuotaGb(totalGb) + QStringLiteral(" GB");
    if (planLabel && !planLabel->isEmpty())
        label += QStringLiteral(" · ") + *planLabel;
    return label;
}

bool CloudStorageOverview::countsAsFull() const
{
    return usedPercent >= 100 || (usedGb > 0 && totalGb <= 0) || (totalGb > 0 && usedGb >= totalGb);
}

int CloudStorageOverview::displayPercentRounded() const
{
    // std::round rounds halves away from zero.
    const double rounded = std::round(usedPercent);
    // The amounts can say full while the stored percent is lower: 25 used of 20 with a percent of
    // 40 shows 100. The upper bound keeps the cast within int when a tiny quota yields a huge
    // percent.
    if (countsAsFull())
        return int(std::clamp(rounded, 100.0, 999999.0));
    return int(std::clamp(rounded, 0.0, 100.0));
}

double CloudStorageOverview::usageRatio() const
{
    // Taken from the rounded percent, so that the ratio agrees with the number on show; 250
    // percent is capped at 1.
    return std::clamp(displayPercentRounded() / 100.0, 0.0, 1.0);
}

CloudUsageTone CloudStorageOverview::progressTone() const
{
    // Rounding comes first, so 59.5 counts as 60 and is already a warning.
    const double ratio = usageRatio();
    return ratio < 0.6 ? CloudUsageTone::success : ratio < 0.8 ? CloudUsageTone::warning : CloudUsageTone::danger;
}

QList<double> cloudUsageBarSegmentFractions(const QList<CloudUsageLegendItem> &items)
{
    QList<double> fractions;
    double remaining = 100;
    bool anyPositive = false;
    for (const CloudUsageLegendItem &item : items) {
        // Each share is cut to what is left of 100, so the fractions never add up to more than 1:
        // 60, 50 and 10 give 0.6, 0.4 and 0.
        const double share = std::min(std::max(item.percentOfQuota, 0.0), remaining);
        remaining -= share;
        fractions.append(share / 100);
        anyPositive = anyPositive || share > 0;
    }
    if (anyPositive)
        return fractions;
    double used = 0;
    for (const CloudUsageLegendItem &item : items)
        used += item.usedGb;
    // Here the shares are of the use, not of the quota, so they fill the whole bar: 1, 3 and 0 GB
    // give 0.25, 0.75 and 0. The list already holds one entry per item, which makes the indexing
    // valid.
    if (used > 0) {
        for (qsizetype i = 0; i < items.size(); ++i)
            fractions[i] = items[i].usedGb / used;
    }
    return fractions;
}

CloudUsageBarWeights cloudUsageBarWeights(const QList<double> &fractions)
{
    CloudUsageBarWeights weights;
    int sum = 0;
    for (const double fraction : fractions) {
        // A positive fraction gets at least 1, so 0.0002 does not round away to nothing.
        const int weight = fraction > 0 ? int(std::clamp(std::round(fraction * 1000), 1.0, 1000.0)) : 0;
        weights.segments.append(weight);
        sum += weight;
    }
    // Rounding and the minimum of 1 can push the sum past 1000: 0.9996, 0.0002 and 0.0002 weigh
    // 1000, 1 and 1. The clamp then leaves 0 for the rest, not -2.
    weights.empty = 1000 - std::clamp(sum, 0, 1000);
    return weights;
}

std::optional<double> parseCloudQuotaGbFromSilentWire(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else {
        const QString text = value.isString() ? value.toString().trimmed() : value.toVariant().toString().trimmed();
        bool ok = false;
        number = text.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return std::nullopt;
    }
    // Zero is a real amount, unlike none, which lets the caller keep the amount it has.
    if (number <= 0)
        return 0.0;
    // The size alone tells the unit: 20 stays 20, while 5368709120 is divided down to 5.
    return number > 1000000 ? number / 1073741824.0 : number;
}

} // namespace vexo
