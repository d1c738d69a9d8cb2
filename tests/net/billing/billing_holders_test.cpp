#include "app/app_context.h"
#include "common/one_shot_signal.h"
#include "common/preference_store.h"
#include "providers/app_providers.h"
#include "providers/billing_providers.h"
#include "providers/billing_push.h"
#include "providers/provider_container.h"
#include "tests/net/billing/billing_test_support.h"

#include <QTemporaryDir>

namespace vexo::test {
namespace {

using Status = SubscriptionStatusNotifier::State::Status;

// A fetch a test answers by hand, in any order.
class ManualFetches
{
public:
    // Copies share one signal and one result through the pointers, so the copy in the list and the
    // copy in the waiting coroutine are the same fetch.
    struct Pending
    {
        std::shared_ptr<OneShotSignal> answered = std::make_shared<OneShotSignal>();
        std::shared_ptr<BillingResult<SubscriptionStatus>> result = std::make_shared<BillingResult<SubscriptionStatus>>();
    };

    SubscriptionStatusNotifier::Fetch fetch()
    {
        // Each call adds an entry, so an index in pending is the order in which fetches began. The
        // lambda keeps this, so the object must outlive the notifier using it.
        return [this] {
            pending.append(Pending{});
            return wait(pending.back());
        };
    }

    // Takes its entry by value: the coroutine then owns the pointers and is not affected when the
    // list grows and moves its elements.
    static QCoro::Task<BillingResult<SubscriptionStatus>> wait(Pending pending)
    {
        co_await nextSignal(pending.answered.get(), &OneShotSignal::fired);
        co_return *pending.result;
    }

    // Answers the fetch at index, which must already have begun. An empty status gives a failure
    // with code "E".
    void answer(int index, std::optional<QString> status)
    {
        *pending[index].result = status ? BillingResult<SubscriptionStatus>::success(statusWord(*status))
                                        : BillingResult<SubscriptionStatus>::failed(
                                              BillingFailure{BillingApiException{QStringLiteral("E"), std::nullopt}});
        // Fired only after the result is stored, because the waiting coroutine reads it as soon as
        // it resumes.
        pending[index].answered->fire();
        // Lets the resumed code run on, including a further fetch it may start, before the test
        // looks at the state.
        QTest::qWait(20);
    }

    static SubscriptionStatus statusWord(const QString &word)
    {
        SubscriptionStatus status;
        status.planCode = BillingPlanCode::pro;
        status.status = word;
        return status;
    }

    QList<Pending> pending;
};

TEST(BillingNotifierTest, OfAnOverlappingRebuildAndSilentRefreshTheNewerAnswerWins)
{
    ManualFetches fetches;
    SubscriptionStatusNotifier holder(fetches.fetch());
    holder.build();
    fetches.answer(0, QStringLiteral("FIRST"));
    holder.build(); // 1
    // Applied while fetch 1 is still open, which makes the pushed status the newer one; the answer
    // to fetch 1 must then be dropped.
    holder.applySilentStatus(ManualFetches::statusWord("PUSHED"));
    EXPECT_EQ(holder.state().value->status, "PUSHED");
    fetches.answer(1, QStringLiteral("STALE"));
    EXPECT_EQ(holder.state().value->status, "PUSHED");

    holder.build(); // 2, older
    holder.refreshSilently(); // waits for the build, then fetches 3
    fetches.answer(2, QStringLiteral("BUILT"));
    // Fetches 0 to 3: the silent refresh sent its own only after build 2 had been answered.
    ASSERT_EQ(fetches.pending.size(), 4);
    holder.build(); // 4
    // Fetch 4 is answered before fetch 3, so the late answer of the older fetch must not replace
    // NEWEST.
    fetches.answer(4, QStringLiteral("NEWEST"));
    fetches.answer(3, QStringLiteral("OLDER"));
    EXPECT_EQ(holder.state().value->status, "NEWEST");
    EXPECT_TRUE(holder.state().hasData());
}

TEST(BillingNotifierTest, ASilentRefreshKeepsTheLastGoodValueAndNeverReportsAFailure)
{
    ManualFetches fetches;
    SubscriptionStatusNotifier holder(fetches.fetch());
    holder.build();
    fetches.answer(0, std::nullopt);
    EXPECT_TRUE(holder.state().hasError());
    holder.refreshSilently();
    fetches.answer(1, std::nullopt);
    // The silent refresh failed as well, but there is no earlier value to fall back on, so the
    // error of the first build stays.
    EXPECT_TRUE(holder.state().hasError()) << "never had a value";

    holder.build();
    fetches.answer(2, QStringLiteral("ACTIVE"));
    holder.build();
    fetches.answer(3, std::nullopt);
    // An ordinary build does report its failure, yet it leaves the earlier value in the state.
    EXPECT_TRUE(holder.state().hasError());
    EXPECT_EQ(holder.state().value->status, "ACTIVE") << "the last known value stays readable";
    holder.refreshSilently();
    fetches.answer(4, std::nullopt);
    // The failed silent refresh turns the error state back into data, with the value kept from
    // fetch 2.
    EXPECT_TRUE(holder.state().hasData());
    EXPECT_EQ(holder.state().value->status, "ACTIVE");
}

// Every fresh status is stored; the snapshot only decides what is reported as a change.
TEST(BillingNotifierTest, RefreshIfChangedStoresEveryFreshStatusAndReportsBySnapshot)
{
    // The row names the one field that differs between the two answers. "status" changes only from
    // "ACTIVE" to "active", which still counts, so the comparison respects case.
    const struct
    {
        const char *field;
        bool changed;
    } cases[] = {{"autoRenewStatus", false}, {"nextBillingTime", false}, {"status", true}, {"pendingCount", true},
                 {"variantCode", true},      {"expireTime", true},       {"canPurchase", false}};
    for (const auto &c : cases) {
        SubscriptionStatus before;
        before.planCode = BillingPlanCode::pro;
        before.status = QStringLiteral("ACTIVE");
        // Copied first, so everything but the row's field is equal and the result depends on that
        // field alone.
        SubscriptionStatus after = before;
        const QString field = QString::fromLatin1(c.field);
        if (field == "autoRenewStatus")
            after.autoRenewStatus = "AUTO_RENEW_ON";
        else if (field == "nextBillingTime")
            after.nextBillingTime = 1797494400000;
        else if (field == "status")
            after.status = "active";
        else if (field == "pendingCount")
            after.pendingCount = 1;
        else if (field == "variantCode")
            after.variantCode = "EDU";
        else if (field == "expireTime")
            after.expireTime = 1797494400000;
        else
            after.canPurchase = false;
        int call = 0;
        SubscriptionStatusNotifier holder([&]() -> QCoro::Task<BillingResult<SubscriptionStatus>> {
            // The status is passed as a parameter, which the coroutine keeps in its own frame. A
            // capture would be lost with this temporary lambda.
            return [](SubscriptionStatus value) -> QCoro::Task<BillingResult<SubscriptionStatus>> {
                co_return BillingResult<SubscriptionStatus>::success(value);
            }(call++ == 0 ? before : after);
        });
        QCoro::waitFor(holder.build());
        EXPECT_EQ(QCoro::waitFor(holder.refreshIfChanged()), c.changed) << c.field;
        // Compares the whole status, also in the rows where refreshIfChanged answered false: it
        // must be stored all the same.
        EXPECT_EQ(*holder.state().value, after) << c.field;
    }
    SubscriptionStatusNotifier first([]() -> QCoro::Task<BillingResult<SubscriptionStatus>> {
        co_return BillingResult<SubscriptionStatus>::success(SubscriptionStatus{});
    });
    // Even a default status is a change here, because no build ran before the refresh.
    EXPECT_TRUE(QCoro::waitFor(first.refreshIfChanged())) << "nothing remembered counts as changed";
    EXPECT_TRUE(first.state().hasData());
}

TEST(BillingNotifierTest, ANegativePushedBalanceIsIgnored)
{
    PointsSummaryNotifier holder([]() -> QCoro::Task<BillingResult<PointsSummary>> {
        co_return BillingResult<PointsSummary>::success(PointsSummary{50});
    });
    QCoro::waitFor(holder.build());
    holder.applySilentBalance(-1);
    EXPECT_EQ(holder.state().value->balance, 50);
    // Zero is a real balance and must be applied; only values below it are ignored.
    holder.applySilentBalance(0);
    EXPECT_EQ(holder.state().value->balance, 0);
}

// One window's container against the stand-in, signed in through its auth state.
class BillingProvidersTest : public BillingGatewayFixture
{
protected:
    void SetUp() override
    {
        // Comes first because baseUrl() below needs the gateway that the base class sets up.
        BillingGatewayFixture::SetUp();
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        ctx = std::make_unique<AppContext>(AppContext::Options{prefs, settings, 0, {}});
        // Both hooks read the fixture's members when they are called, so a later sign-in needs no
        // new context, only a refresh of the header cache.
        ctx->httpHooks().headers.userId = [this] { return userId; };
        ctx->httpHooks().headers.userToken = [this] { return userToken; };
        signInWindow(userId);
    }

    void TearDown() override
    {
        // The context goes before the gateway its requests are sent to.
        ctx.reset();
        BillingGatewayFixture::TearDown();
    }

    // The auth state is set last, so that holders made for the new user send their requests with
    // that user's headers.
    void signInWindow(const QString &id)
    {
        signIn(id);
        ctx->http().refreshHeaderCache();
        providers().read(authStateProvider)->setState(AuthState{AuthStatus::signedIn, id, std::nullopt, false});
    }

    ProviderContainer &providers() { return ctx->providers(); }

    // Waits until the holder has left loading, whether with data or an error. A failed assertion
    // ends only this helper, not the test that called it.
    template<class Holder>
    void settle(const std::shared_ptr<Holder> &holder)
    {
        ASSERT_TRUE(holder);
        ASSERT_TRUE(waitUntil([&] { return !holder->state().isLoading(); }));
    }

    // Declared before prefs, which takes its file path from it, and so also removed after it.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> ctx;
};

TEST_F(BillingProvidersTest, TheFilterReloadsOnlyTheOrdersAndSurvivesInvalidation)
{
    const auto orders = providers().read(billingOrdersProvider);
    const auto status = providers().read(subscriptionStatusProvider);
    settle(orders);
    settle(status);
    // Counted once the first load has settled, so any later request for the status would raise it.
    const qsizetype statusCalls = requests(BillingRepository::kStatusPath).size();
    providers().read(productTypeFilterProvider)->setState(BillingProductType::points);
    // Two requests: the first load and the reload caused by the filter.
    ASSERT_TRUE(waitUntil([&] { return requests(BillingRepository::kOrdersPath).size() == 2; }));
    EXPECT_EQ(requests(BillingRepository::kOrdersPath).last().queryValue("productType"), "POINTS");
    EXPECT_EQ(requests(BillingRepository::kStatusPath).size(), statusCalls);

    invalidateBillingCaches(providers());
    // The filter is the user's choice and not cached data, so it outlives the invalidation and the
    // next load still asks for POINTS.
    EXPECT_EQ(providers().read(productTypeFilterProvider)->state(), BillingProductType::points);
    settle(providers().read(billingOrdersProvider));
    EXPECT_EQ(requests(BillingRepository::kOrdersPath).last().queryValue("productType"), "POINTS");
}

TEST_F(BillingProvidersTest, AnotherUserGetsHolderOfTheirOwn)
{
    setUser({{"points", 77}});
    const auto first = providers().read(pointsSummaryProvider);
    settle(first);
    EXPECT_EQ(first->state().value->balance, 77);
    signInWindow(QStringLiteral("40099"));
    const auto second = providers().read(pointsSummaryProvider);
    // first is still held here, so its address cannot have been used again and different pointers
    // prove different holders.
    EXPECT_NE(first.get(), second.get());
    settle(second);
    EXPECT_EQ(second->state().value->balance, 200);
}

// The shell's pushes: a subscription push patches the status at once, then the server's answer
// comes in quietly; a points push with a balance applies it, without one it refreshes.
TEST_F(BillingProvidersTest, PushesGoThroughTheSilentApplyOperations)
{
    const auto status = providers().read(subscriptionStatusProvider);
    settle(status);
    applySubscriptionPush(providers(), QJsonObject{{"planCode", "max"}, {"status", "ACTIVE"}});
    // Checked with no wait in between: the push is applied within the call and the holder does not
    // go back to loading.
    EXPECT_EQ(status->state().value->planCode, BillingPlanCode::max);
    EXPECT_FALSE(status->state().isLoading());
    ASSERT_TRUE(waitUntil([&] { return status->state().value->planCode == BillingPlanCode::free; }))
        << "the server's status follows";

    const auto points = providers().read(pointsSummaryProvider);
    settle(points);
    // The balance is sent as text, and "901" must be read as the number 901.
    applyPointsPush(providers(), QJsonObject{{"balance", "901"}});
    EXPECT_EQ(points->state().value->balance, 901);
    setUser({{"points", 5}});
    // Without a balance in the push, the 5 set just before can only come from a new request.
    applyPointsPush(providers(), QJsonObject{});
    ASSERT_TRUE(waitUntil([&] { return points->state().value->balance == 5; }));
}

} // namespace
} // namespace vexo::test
