/*
 * Turns pushed JSON into state changes on the billing holders found in the container. A
 * subscription push is parsed into a set of optional changes, patched over the last known status,
 * and followed by quiet refreshes. A points push either sets the balance or starts a refresh, not
 * both.
 */
#include "providers/billing_push.h"

#include "models/billing_json.h"
#include "providers/billing_providers.h"
#include "providers/provider_container.h"

#include <QCborMap>

namespace vexo {

void applySubscriptionPush(ProviderContainer &providers, const QJsonObject &params)
{
    const std::shared_ptr<SubscriptionStatusNotifier> status = providers.read(subscriptionStatusProvider);
    if (!status)
        return;
    const QCborMap pushed = QCborMap::fromJsonObject(params);
    SubscriptionStatus::Changes changes;
    // With empty text changes.planCode stays unset, so the test below does not count it as a
    // pushed field.
    if (!billing::text(billing::at(pushed, QLatin1String("planCode"))).isEmpty())
        changes.planCode = parseBillingPlanCode(billing::at(pushed, QLatin1String("planCode")));
    changes.status = billing::nullableText(billing::at(pushed, QLatin1String("status")));
    changes.billingCycle = parseBillingCycle(billing::at(pushed, QLatin1String("billingCycle")));
    changes.expireTime = billing::asTimestampMs(billing::at(pushed, QLatin1String("expireTime")));
    changes.pendingCount = billing::nullableInt(billing::at(pushed, QLatin1String("pendingCount")));
    // A push with none of the five fields skips the patch but still goes on to the refreshes.
    if (changes.planCode || changes.status || changes.billingCycle || changes.expireTime || changes.pendingCount)
        status->applySilentStatus(status->lastKnownValue().value_or(SubscriptionStatus{}).copyWith(changes));
    // Not awaited: the patched status shows while the fetch runs.
    status->refreshSilently();
    if (const std::shared_ptr<UsageSummaryNotifier> usage = providers.read(usageSummaryProvider))
        usage->refreshSilently();
}

void applyPointsPush(ProviderContainer &providers, const QJsonObject &params)
{
    const std::shared_ptr<PointsSummaryNotifier> points = providers.read(pointsSummaryProvider);
    if (!points)
        return;
    const std::optional<qint64> balance =
        billing::nullableInt(billing::at(QCborMap::fromJsonObject(params), QLatin1String("balance")));
    // Tests presence, not value: a balance of 0 is applied.
    if (balance)
        points->applySilentBalance(*balance);
    else
        points->refreshSilently();
}

} // namespace vexo
