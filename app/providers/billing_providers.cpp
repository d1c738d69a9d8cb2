/*
 * Defines the providers of the billing data, nearly all through one helper that binds a repository
 * call to a notifier and starts its first load. The holders are session-scoped and share the
 * container's one repository. Order history also depends on the product type filter and reloads
 * when that changes, and usage records have one provider per ability. Dropping the cached answers
 * goes through a single function that has to name each holder.
 */
#include "providers/billing_providers.h"

#include "app/app_context.h"
#include "providers/provider_container.h"

namespace vexo {

namespace {

// Builds a holder whose fetch asks the window's billing client, and starts its first load.
template<class Notifier, class Call>
std::shared_ptr<Notifier> makeBillingHolder(ProviderContainer &container, Call call)
{
    // Without a context there is no HTTP client to ask, so the provider yields null; whoever reads
    // one of these holders must check for that.
    if (!container.context())
        return nullptr;
    std::shared_ptr<BillingRepository> repository = container.read(billingRepositoryProvider);
    if (!repository)
        return nullptr;
    // The fetch owns a share of the repository, so a load still running, or a later refresh, can
    // use it even after the container has let it go.
    auto holder = std::make_shared<Notifier>([repository, call]() { return call(*repository); });
    // The task is not awaited: a QCoro task runs at once up to its first suspension and goes on by
    // itself, so the holder is normally returned while still loading and its signal tells when the
    // answer is in.
    holder->build();
    return holder;
}

// Adapts a call that returns a bare value to the result type the notifier expects, and marks it a
// success in every case. An exception from the task is not turned into a failure here, so use it
// only for calls that do not throw.
template<class T>
QCoro::Task<BillingResult<T>> billingNeverFailing(QCoro::Task<T> task)
{
    co_return BillingResult<T>::success(co_await std::move(task));
}

} // namespace

const Provider<BillingRepository> billingRepositoryProvider{
    QStringLiteral("billingRepositoryProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<BillingRepository> {
        AppContext *context = container.context();
        return context ? std::make_shared<BillingRepository>(context->http()) : nullptr;
    }};

const Provider<SubscriptionStatusNotifier> subscriptionStatusProvider{
    QStringLiteral("subscriptionStatusProvider"),
    [](ProviderContainer &container) {
        return makeBillingHolder<SubscriptionStatusNotifier>(
            container, [](BillingRepository &repository) { return repository.fetchSubscriptionStatus(); });
    },
    ProviderScope::session};

const Provider<BillingPlansNotifier> billingPlansProvider{
    QStringLiteral("billingPlansProvider"),
    [](ProviderContainer &container) {
        return makeBillingHolder<BillingPlansNotifier>(
            container, [](BillingRepository &repository) { return repository.fetchPlansList(); });
    },
    ProviderScope::session};

const Provider<TrialEligibilityNotifier> trialEligibilityProvider{
    QStringLiteral("trialEligibilityProvider"),
    [](ProviderContainer &container) {
        return makeBillingHolder<TrialEligibilityNotifier>(container, [](BillingRepository &repository) {
            return billingNeverFailing(repository.fetchTrialEligibility());
        });
    },
    ProviderScope::session};

const Provider<UsageSummaryNotifier> usageSummaryProvider{
    QStringLiteral("usageSummaryProvider"),
    [](ProviderContainer &container) {
        return makeBillingHolder<UsageSummaryNotifier>(
            container, [](BillingRepository &repository) { return repository.fetchUsageSummary(); });
    },
    ProviderScope::session};

const Provider<PointsSummaryNotifier> pointsSummaryProvider{
    QStringLiteral("pointsSummaryProvider"),
    [](ProviderContainer &container) {
        return makeBillingHolder<PointsSummaryNotifier>(
            container, [](BillingRepository &repository) { return repository.fetchPointsSummary(); });
    },
    ProviderScope::session};

const Provider<RecordingAddonsNotifier> recordingAddonsProvider{
    QStringLiteral("recordingAddonsProvider"),
    [](ProviderContainer &container) {
        return makeBillingHolder<RecordingAddonsNotifier>(
            container, [](BillingRepository &repository) { return repository.fetchAddonsList(); });
    },
    ProviderScope::session};

const Provider<PointsPackagesNotifier> pointsPackagesProvider{
    QStringLiteral("pointsPackagesProvider"),
    [](ProviderContainer &container) {
        return makeBillingHolder<PointsPackagesNotifier>(
            container, [](BillingRepository &repository) { return repository.fetchPointsPackages(); });
    },
    ProviderScope::session};

const Provider<PendingSubscriptionsNotifier> pendingSubscriptionsProvider{
    QStringLiteral("pendingSubscriptionsProvider"),
    [](ProviderContainer &container) {
        return makeBillingHolder<PendingSubscriptionsNotifier>(
            container, [](BillingRepository &repository) { return repository.fetchPendingSubscriptions(); });
    },
    ProviderScope::session};

const Provider<StateHolder<std::optional<BillingProductType>>> productTypeFilterProvider{
    QStringLiteral("productTypeFilterProvider"),
    [](ProviderContainer &) { return std::make_shared<StateHolder<std::optional<BillingProductType>>>(); }};

const Provider<BillingOrdersNotifier> billingOrdersProvider{
    QStringLiteral("billingOrdersProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<BillingOrdersNotifier> {
        const std::shared_ptr<StateHolder<std::optional<BillingProductType>>> filter =
            container.read(productTypeFilterProvider);
        // The fetch refers to the filter weakly, so the order holder does not keep it alive; once
        // the filter is gone, orders are fetched with no product type.
        const std::weak_ptr<StateHolder<std::optional<BillingProductType>>> watched = filter;
        std::shared_ptr<BillingOrdersNotifier> holder =
            makeBillingHolder<BillingOrdersNotifier>(container, [watched](BillingRepository &repository) {
                // Looked up on each fetch rather than once, so a reload started by a filter change
                // asks for the newly chosen type.
                const auto current = watched.lock();
                return repository.fetchBillingOrders(current ? current->state() : std::nullopt);
            });
        if (holder) {
            BillingOrdersNotifier *orders = holder.get();
            // The order holder is the connection's context, so the connection ends with it and the
            // raw pointer stays valid in the slot. Changing the filter during a load is fine: if
            // the first load has ticket 1 and the reload ticket 2, then once answer 2 is stored,
            // answer 1 is refused because 1 < 2.
            QObject::connect(filter.get(), &StateHolderBase::changed, orders, [orders] { orders->build(); });
        }
        return holder;
    },
    ProviderScope::session};

// A container tells providers apart by their address, so each ability needs one lasting object.
// The function-local statics give that: repeated calls with the same ability return the same
// provider and so reach the same cached holder.
const Provider<UsageRecordsNotifier> &usageRecordsProvider(BillingAbilityCode ability)
{
    // Binds the ability by value in two steps, since the resulting factory and fetch both run long
    // after this function has returned.
    auto make = [](BillingAbilityCode code) {
        return [code](ProviderContainer &container) {
            return makeBillingHolder<UsageRecordsNotifier>(
                container, [code](BillingRepository &repository) { return repository.fetchUsageRecords(code); });
        };
    };
    static const Provider<UsageRecordsNotifier> recording{QStringLiteral("usageRecordsProvider(MEETING_RECORDING)"),
                                                          make(BillingAbilityCode::meetingRecording),
                                                          ProviderScope::session};
    static const Provider<UsageRecordsNotifier> points{QStringLiteral("usageRecordsProvider(MODEL_CALL_POINTS)"),
                                                       make(BillingAbilityCode::modelCallPoints), ProviderScope::session};
    // Any ability other than meetingRecording gets the points provider; a new ability code needs
    // its own static and its own case here.
    return ability == BillingAbilityCode::meetingRecording ? recording : points;
}

// A billing holder added to this file must be listed here too, or it keeps its old answer. The
// repository and the product type filter are left out, so the user's chosen filter survives and
// the orders are fetched with it again.
void invalidateBillingCaches(ProviderContainer &container)
{
    container.invalidate(subscriptionStatusProvider);
    container.invalidate(billingPlansProvider);
    container.invalidate(usageSummaryProvider);
    container.invalidate(pointsSummaryProvider);
    container.invalidate(billingOrdersProvider);
    // Each ability has its own provider, so invalidating one leaves the other's records cached.
    container.invalidate(usageRecordsProvider(BillingAbilityCode::meetingRecording));
    container.invalidate(usageRecordsProvider(BillingAbilityCode::modelCallPoints));
    container.invalidate(trialEligibilityProvider);
    container.invalidate(recordingAddonsProvider);
    container.invalidate(pointsPackagesProvider);
    container.invalidate(pendingSubscriptionsProvider);
}

} // namespace vexo
