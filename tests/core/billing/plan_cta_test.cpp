/*
 * Checks the rules behind the plan cards: which action a card offers, when a trial is on offer,
 * how catalogue entries are found and ranked, and how usage becomes a ratio and a tone.
 * resolvePlanTrialOffer produces the kind of offer that resolvePlanCardCta takes as input, but the
 * two are tested apart, each with a status built by statusOf. The tests share no state, so a table
 * row can be added or moved freely.
 */
#include "services/billing/plan_cta.h"

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// The status word is stored as given, which lets the rows pass trial_active or expired in lower
// case and show that case does not matter. A cycle or last plan left out stays unset, and that is
// a case of its own in the table.
SubscriptionStatus statusOf(BillingPlanCode plan, const char *word, std::optional<BillingCycle> cycle = std::nullopt,
                            std::optional<BillingPlanCode> last = std::nullopt)
{
    SubscriptionStatus status;
    status.planCode = plan;
    status.status = QString::fromLatin1(word);
    status.billingCycle = cycle;
    status.lastPlanCode = last;
    return status;
}

TEST(PlanCtaTest, EachCardGetsTheFirstRuleThatApplies)
{
    using P = BillingPlanCode;
    using C = BillingCycle;
    using A = PlanCtaAction;
    const PlanTrialOffer trial{14, true};
    const struct
    {
        const char *name;
        // An expired status is compared with lastPlanCode, or with planCode when no last plan is
        // known: max expired without a last plan gives resubscribe on the max card and subscribe
        // on pro. Free with ACTIVE counts as holding nothing, so even max gives subscribe there,
        // not upgrade.
        SubscriptionStatus status;
        // The offer turns into a trial action on the plus card under the monthly cycle; the yearly
        // view and the pro card get subscribe from the same offer.
        std::optional<PlanTrialOffer> offer;
        // This is the cycle on display, not the one paid for. A pro monthly subscriber sees
        // current on the pro card under monthly and switchPlan under yearly; with no known cycle
        // it is switchPlan as well.
        C shown;
        P card;
        // A running plus trial gives switchPlan on its own card and cycle, not current, so the
        // user can still move to a paid plan.
        A action;
    } cases[] = {
        {"free, trial, plus monthly", statusOf(P::free, "FREE"), trial, C::monthly, P::plus, A::trial},
        {"free, trial, plus yearly", statusOf(P::free, "FREE"), trial, C::yearly, P::plus, A::subscribe},
        {"free, trial, pro monthly", statusOf(P::free, "FREE"), trial, C::monthly, P::pro, A::subscribe},
        {"free, no trial", statusOf(P::free, "FREE"), {}, C::monthly, P::plus, A::subscribe},
        {"pro monthly, pro monthly", statusOf(P::pro, "ACTIVE", C::monthly), {}, C::monthly, P::pro, A::current},
        {"pro monthly, pro yearly", statusOf(P::pro, "ACTIVE", C::monthly), {}, C::yearly, P::pro, A::switchPlan},
        {"pro monthly, max", statusOf(P::pro, "ACTIVE", C::monthly), {}, C::monthly, P::max, A::upgrade},
        {"pro monthly, plus", statusOf(P::pro, "ACTIVE", C::monthly), {}, C::monthly, P::plus, A::switchPlan},
        {"pro, no cycle", statusOf(P::pro, "ACTIVE"), {}, C::monthly, P::pro, A::switchPlan},
        {"trialing plus, own cycle", statusOf(P::plus, "trial_active", C::monthly), {}, C::monthly, P::plus, A::switchPlan},
        {"trialing plus, pro", statusOf(P::plus, "TRIAL_ACTIVE", C::monthly), {}, C::monthly, P::pro, A::upgrade},
        {"trialing plus, max", statusOf(P::plus, "TRIAL_ACTIVE", C::monthly), {}, C::yearly, P::max, A::upgrade},
        {"expired, last pro", statusOf(P::free, "EXPIRED", {}, P::pro), {}, C::monthly, P::pro, A::resubscribe},
        {"expired, last pro, plus", statusOf(P::free, "EXPIRED", {}, P::pro), {}, C::monthly, P::plus, A::subscribe},
        {"expired max, no last", statusOf(P::max, "expired"), {}, C::yearly, P::max, A::resubscribe},
        {"expired max, no last, pro", statusOf(P::max, "EXPIRED"), {}, C::yearly, P::pro, A::subscribe},
        {"free but ACTIVE", statusOf(P::free, "ACTIVE"), {}, C::monthly, P::free, A::subscribe},
        {"free but ACTIVE, max", statusOf(P::free, "ACTIVE"), {}, C::monthly, P::max, A::subscribe},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolvePlanCardCta(c.shown, c.card, c.status, c.offer).action, c.action) << c.name;
}

TEST(PlanCtaTest, TrialOffersGoOnlyToEligibleUsersWhoHoldNothing)
{
    const TrialEligibility eligible{true, 14, BillingPlanCode::plus, std::nullopt};
    EXPECT_EQ(resolvePlanTrialOffer(eligible, statusOf(BillingPlanCode::free, "FREE")), (PlanTrialOffer{14, true}));
    // An eligibility carrying 0 still yields an offer, with 7 put in its place.
    EXPECT_EQ(resolvePlanTrialOffer({true, 0, BillingPlanCode::plus, {}}, statusOf(BillingPlanCode::free, "FREE")),
              (PlanTrialOffer{7, true}));
    // The eligibility stays positive in these three checks, so the status alone withholds the
    // offer: a running trial, a paid plan, and an expired one even though its plan code is free.
    EXPECT_FALSE(resolvePlanTrialOffer(eligible, statusOf(BillingPlanCode::plus, "TRIAL_ACTIVE")));
    EXPECT_FALSE(resolvePlanTrialOffer(eligible, statusOf(BillingPlanCode::pro, "ACTIVE")));
    EXPECT_FALSE(resolvePlanTrialOffer(eligible, statusOf(BillingPlanCode::free, "EXPIRED")));
    // A failed eligibility lookup must count as no trial, since this same free status gets an
    // offer when the user is eligible.
    EXPECT_FALSE(resolvePlanTrialOffer(TrialEligibility::failureValue(), statusOf(BillingPlanCode::free, "FREE")));
}

TEST(PlanCtaTest, CatalogueLookupsAndRanking)
{
    BillingPurchaseOption wechat{"wechat", 100, {}, "CNY", {}, false};
    BillingPurchaseOption alipay{"alipay", 100, {}, "CNY", {}, false};
    BillingPurchaseOption bare{"CARD", {}, {}, {}, {}, false};
    BillingPlanVariant priced{"p", BillingCycle::monthly, {wechat, alipay}, {}};
    // Alipay wins although wechat is listed first in the variant: the order of the wanted channels
    // decides, and the codes match regardless of case.
    EXPECT_EQ(optionForChannels(priced, {"ALIPAY", "WECHAT"}), alipay);
    BillingPlanVariant single{"s", BillingCycle::monthly, {bare}, {}};
    // A lone option is returned even though it has no price and its channel is not among the
    // wanted ones.
    EXPECT_EQ(optionForChannels(single, {"ALIPAY", "WECHAT"}), bare);
    EXPECT_FALSE(optionForChannels(BillingPlanVariant{}, {"ALIPAY"}));
    BillingPlanVariant mixed{"m", BillingCycle::monthly, {bare, wechat}, {}};
    // No wanted channel is present, so the choice falls to price: bare comes first but has none
    // and is passed over.
    EXPECT_EQ(optionForChannels(mixed, {"ALIPAY"}), wechat) << "the first priced option";

    BillingPlansCatalog catalog;
    // Yearly is listed before monthly on purpose. availableCycles must still put monthly first,
    // while a lookup that finds no match falls back to the first listed variant, py.
    catalog.plans = {BillingPlan{BillingPlanCode::pro,
                                 {BillingPlanVariant{"py", BillingCycle::yearly, {}, {}},
                                  BillingPlanVariant{"pm", BillingCycle::monthly, {}, {}}}}};
    EXPECT_EQ(availableCycles(catalog), (QList<BillingCycle>{BillingCycle::monthly, BillingCycle::yearly}));
    // Stops the test here if the plan is missing, because the result is dereferenced below.
    ASSERT_TRUE(planOf(catalog, BillingPlanCode::pro));
    EXPECT_FALSE(planOf(catalog, BillingPlanCode::max));
    const BillingPlan pro = *planOf(catalog, BillingPlanCode::pro);
    EXPECT_EQ(variantFor(pro, BillingCycle::monthly)->skuCode, "pm");
    EXPECT_EQ(variantFor(pro, BillingCycle::quarterly)->skuCode, "py");
    EXPECT_EQ(variantFor(pro, std::nullopt)->skuCode, "py");
    // Unlike variantFor, the exact lookup gives nothing for quarterly, where variantFor fell back
    // to py.
    EXPECT_FALSE(variantExactly(pro, BillingCycle::quarterly));

    EXPECT_TRUE(isBillingPlanAboveCurrent(BillingPlanCode::plus, std::nullopt));
    EXPECT_FALSE(isBillingPlanAboveCurrent(BillingPlanCode::pro, BillingPlanCode::pro));
    // Raw codes are trimmed before ranking; an unknown one ranks above nothing, not even above
    // having no plan.
    EXPECT_TRUE(isBillingPlanCodeAboveCurrent(" max ", BillingPlanCode::pro));
    EXPECT_FALSE(isBillingPlanCodeAboveCurrent("diamond", std::nullopt));
}

TEST(PlanCtaTest, UsageRatioAndTone)
{
    // The ratio is held between 0 and 1: 150 of 100 gives 1, -5 gives 0, and a quota of 0 gives 0
    // without a division. A limit belongs to the stronger tone: 59 is success, 60 is warning and
    // 80 is danger.
    const struct
    {
        qint64 quota;
        qint64 used;
        double ratio;
        BillingUsageTone tone;
    } cases[] = {{0, 5, 0, BillingUsageTone::success},    {100, 90, 0.9, BillingUsageTone::danger},
                 {100, 150, 1, BillingUsageTone::danger},  {100, 59, 0.59, BillingUsageTone::success},
                 {100, 60, 0.6, BillingUsageTone::warning}, {100, 80, 0.8, BillingUsageTone::danger},
                 {100, -5, 0, BillingUsageTone::success}};
    for (const auto &c : cases) {
        const UsageAbilityItem item{BillingAbilityCode::meetingRecording, c.quota, c.used};
        EXPECT_DOUBLE_EQ(usageRatio(item), c.ratio) << c.quota << "/" << c.used;
        EXPECT_EQ(usageProgressTone(item), c.tone) << c.quota << "/" << c.used;
    }
}

} // namespace
} // namespace vexo::test
