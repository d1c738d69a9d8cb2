#pragma once

#include "models/billing_catalogs.h"
#include "models/billing_order_item.h"
#include "providers/billing_status_notifiers.h"
#include "providers/provider.h"
#include "services/billing/billing_repository.h"

namespace vexo {

class ProviderContainer;

using BillingPlansNotifier = BillingNotifier<BillingPlansCatalog>;
using TrialEligibilityNotifier = BillingNotifier<TrialEligibility>;
using UsageSummaryNotifier = BillingNotifier<UsageSummary>;
using RecordingAddonsNotifier = BillingNotifier<BillingAddonsCatalog>;
using PointsPackagesNotifier = BillingNotifier<PointsPackagesCatalog>;
using BillingOrdersNotifier = BillingNotifier<QList<SubscriptionBillingItem>>;
using PendingSubscriptionsNotifier = BillingNotifier<PendingSubscriptionsResult>;
using UsageRecordsNotifier = BillingNotifier<UsageRecordsPage>;

// The billing client over the window's HttpManager.
extern const Provider<BillingRepository> billingRepositoryProvider;

// One holder per server resource, for the signed-in (user, environment): each loads when first
// read and is built anew for another user or environment. None in a container without a context.
extern const Provider<SubscriptionStatusNotifier> subscriptionStatusProvider;
extern const Provider<BillingPlansNotifier> billingPlansProvider;
extern const Provider<TrialEligibilityNotifier> trialEligibilityProvider;
extern const Provider<UsageSummaryNotifier> usageSummaryProvider;
extern const Provider<PointsSummaryNotifier> pointsSummaryProvider;
extern const Provider<RecordingAddonsNotifier> recordingAddonsProvider;
extern const Provider<PointsPackagesNotifier> pointsPackagesProvider;
extern const Provider<PendingSubscriptionsNotifier> pendingSubscriptionsProvider;
// The billing records with the current filter; a change of the filter reloads them.
extern const Provider<BillingOrdersNotifier> billingOrdersProvider;
// The records filter: none shows every product type. Survives invalidateBillingCaches.
extern const Provider<StateHolder<std::optional<BillingProductType>>> productTypeFilterProvider;
// The usage records of one ability.
[[nodiscard]] const Provider<UsageRecordsNotifier> &usageRecordsProvider(BillingAbilityCode ability);

// Throws away every billing holder's value (the filter and the client stay), in the order the
// screens expect; the next read loads again.
void invalidateBillingCaches(ProviderContainer &container);

} // namespace vexo
