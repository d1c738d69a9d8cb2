/*
 * Tests the check made before a subscription purchase and the flag that keeps payments from
 * overlapping. The decision comes from the status holder: a loaded status is used as it is, a
 * running load is awaited, and a missing one is fetched. When no status can be had, the answer is
 * unknown and not allowed.
 */
#include "providers/billing_purchase_guard.h"
#include "tests/net/billing/billing_test_support.h"

namespace vexo::test {
namespace {

class BillingPurchaseGuardTest : public BillingGatewayFixture
{
protected:
    // A holder that has not been built yet. The repository pointer is copied into the lambda, so
    // the holder must not be used after the fixture is gone.
    std::shared_ptr<SubscriptionStatusNotifier> unloadedHolder()
    {
        BillingRepository *repository = &repo();
        return std::make_shared<SubscriptionStatusNotifier>([repository] { return repository->fetchSubscriptionStatus(); });
    }
};

// The guard never lets a purchase through on a status it has not seen.
TEST_F(BillingPurchaseGuardTest, WithoutAStatusItLoadsOneFirstAndFailsClosedWhenItCannot)
{
    // An unknown plan word does not decide anything: "platinum" passes when canPurchase is absent
    // and is refused when it is false. Both kinds of failure give unknown.
    const struct
    {
        const char *name;
        std::function<void(BillingPurchaseGuardTest &)> arrange;
        PurchaseGuardDecision decision;
    } cases[] = {
        {"allowed", [](BillingPurchaseGuardTest &) {}, PurchaseGuardDecision::allowed},
        {"not allowed", [](BillingPurchaseGuardTest &t) { t.setUser({{"canPurchase", false}}); },
         PurchaseGuardDecision::notAllowed},
        {"unknown plan word",
         [](BillingPurchaseGuardTest &t) {
             t.script("GET", BillingRepository::kStatusPath,
                      R"({"resCode":"OK","resContent":{"planCode":"platinum","status":"ACTIVE"}})");
         },
         PurchaseGuardDecision::allowed},
        {"unknown plan word, refused",
         [](BillingPurchaseGuardTest &t) {
             t.script("GET", BillingRepository::kStatusPath,
                      R"({"resCode":"OK","resContent":{"planCode":"platinum","canPurchase":false}})");
         },
         PurchaseGuardDecision::notAllowed},
        {"server failure",
         [](BillingPurchaseGuardTest &t) { t.script("GET", BillingRepository::kStatusPath, R"({"resCode":"E500"})"); },
         PurchaseGuardDecision::unknown},
        {"transport failure",
         [](BillingPurchaseGuardTest &t) { t.script("GET", BillingRepository::kStatusPath, "{}", 502); },
         PurchaseGuardDecision::unknown},
    };
    for (const auto &c : cases) {
        // Undoes the previous row, since canPurchase set to false would otherwise carry over.
        setUser({{"canPurchase", true}});
        c.arrange(*this);
        const std::shared_ptr<SubscriptionStatusNotifier> holder = unloadedHolder();
        const qsizetype before = requests(BillingRepository::kStatusPath).size();
        EXPECT_EQ(run(decideSubscriptionPurchase(holder)), c.decision) << c.name;
        // Exactly one more request, also in the failing rows: the guard does not retry.
        EXPECT_EQ(requests(BillingRepository::kStatusPath).size(), before + 1) << c.name;
    }
}

TEST_F(BillingPurchaseGuardTest, ALoadedStatusDecidesWithoutAskingAgainAndARunningLoadIsWaitedFor)
{
    const std::shared_ptr<SubscriptionStatusNotifier> holder = unloadedHolder();
    setUser({{"canPurchase", false}});
    // The returned task is dropped, but the load goes on, so the guard meets a holder that is
    // still loading.
    holder->build();
    EXPECT_TRUE(holder->state().isLoading());
    EXPECT_EQ(run(decideSubscriptionPurchase(holder)), PurchaseGuardDecision::notAllowed);
    const qsizetype asked = requests(BillingRepository::kStatusPath).size();
    EXPECT_EQ(run(decideSubscriptionPurchase(holder)), PurchaseGuardDecision::notAllowed);
    EXPECT_EQ(requests(BillingRepository::kStatusPath).size(), asked);
    // Having no holder counts as not knowing the status, so it gives unknown and no purchase.
    EXPECT_EQ(run(decideSubscriptionPurchase(nullptr)), PurchaseGuardDecision::unknown);
}

TEST(PaymentInFlightTest, OnePaymentAtATimeAndTheNextAfterItEnds)
{
    PaymentInFlight flag;
    {
        // The token holds the flag for as long as it lives; leaving this block ends the payment
        // without a further call.
        std::optional<PaymentInFlight::Token> first = flag.begin();
        ASSERT_TRUE(first);
        // The refused attempt gives an empty optional and must not clear the flag, as the next
        // line checks.
        EXPECT_FALSE(flag.begin());
        EXPECT_TRUE(flag.running());
    }
    EXPECT_FALSE(flag.running());
    EXPECT_TRUE(flag.begin());
}

} // namespace
} // namespace vexo::test
