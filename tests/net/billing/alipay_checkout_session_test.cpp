#include "mock/manual_clock.h"
#include "services/billing/alipay_checkout_session.h"
#include "tests/net/billing/billing_test_support.h"

#include <QDateTime>

namespace vexo::test {
namespace {

class AlipayCheckoutSessionTest : public BillingGatewayFixture
{
protected:
    // The session is made on the first call and kept, so sku counts only then; a later call with
    // another sku still returns the first session.
    AlipayCheckoutSession &session(const QString &sku = QStringLiteral("pro-monthly"))
    {
        if (!m_session) {
            m_session = std::make_unique<AlipayCheckoutSession>(repo(), clock, sku, std::nullopt, [this]() -> QCoro::Task<> {
                // The lambda is no coroutine itself: it counts at the moment it is called and then
                // returns a task that is already finished.
                ++refreshes;
                return noop();
            });
        }
        return *m_session;
    }

    static QCoro::Task<> noop() { co_return; }

    // Lets the next poll go out and waits until its round has answered.
    void pollOnce()
    {
        // Taken before the clock moves, so a request sent directly from advanceBy still counts as
        // new.
        const qsizetype before = requests(BillingRepository::kOrderDetailPath).size();
        clock.advanceBy(AlipayCheckoutSession::kPollIntervalMs);
        waitUntil([&] { return requests(BillingRepository::kOrderDetailPath).size() > before; });
        // The wait above ends once the request has been recorded, which is before the session has
        // handled the answer. This pause lets the answer come back.
        QTest::qWait(30);
    }

    // Returns an empty string when no order was made. ASSERT_TRUE cannot be used in a function
    // that returns a value, so the failure is recorded and the caller goes on.
    QString startedOrder()
    {
        run(session().start());
        EXPECT_TRUE(session().state().order);
        return session().state().order ? session().state().order->orderNo : QString();
    }

    ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
    int refreshes = 0;

private:
    // Declared after clock and refreshes so that it is destroyed before them: it is given the
    // clock, and its callback writes to the counter.
    std::unique_ptr<AlipayCheckoutSession> m_session;
};

// Each way the order can end, driven through the stand-in's order states.
TEST_F(AlipayCheckoutSessionTest, EachOrderStateEndsTheCheckoutAsItShould)
{
    // The billing data is refreshed once for "pay" and also for "fulfil-fail", but not at all for
    // the three rows that end incomplete.
    const struct
    {
        const char *step;
        CheckoutOutcome outcome;
        int refreshes;
    } cases[] = {
        {"pay", CheckoutOutcome::paid, 1},
        {"fulfil-fail", CheckoutOutcome::benefitsPending, 1},
        {"fail", CheckoutOutcome::incomplete, 0},
        {"expire", CheckoutOutcome::incomplete, 0},
        {"close", CheckoutOutcome::incomplete, 0},
    };
    for (const auto &c : cases) {
        // The counter belongs to the fixture, so without this reset the "fulfil-fail" row would
        // end at 2 instead of 1.
        refreshes = 0;
        // Built per row, since session() would hand back the first row's checkout with its outcome
        // already set.
        AlipayCheckoutSession checkout(repo(), clock, QStringLiteral("plus-monthly"), std::nullopt, [this]() -> QCoro::Task<> {
            ++refreshes;
            return noop();
        });
        run(checkout.start());
        ASSERT_TRUE(checkout.state().order) << c.step;
        const QString orderNo = checkout.state().order->orderNo;
        // A step of 0 moves no time. With the wait after it, this shows that creating an order
        // does not set an outcome by itself.
        clock.advanceBy(0);
        QTest::qWait(50);
        EXPECT_EQ(checkout.state().outcome, CheckoutOutcome::none) << c.step;
        ASSERT_TRUE(move(QString::fromLatin1(c.step), orderNo)) << c.step;
        ASSERT_TRUE(waitUntil([&] {
            // Advancing inside the condition gives each check another poll interval, so the row
            // passes however many rounds the outcome takes.
            clock.advanceBy(AlipayCheckoutSession::kPollIntervalMs);
            return checkout.state().outcome != CheckoutOutcome::none;
        })) << c.step;
        EXPECT_EQ(checkout.state().outcome, c.outcome) << c.step;
        EXPECT_EQ(refreshes, c.refreshes) << c.step;
        // Nothing polls after the end.
        const qsizetype polls = requests(BillingRepository::kOrderDetailPath).size();
        // Ten intervals give a timer left running plenty of chances to send a request and raise
        // the count.
        clock.advanceBy(10 * AlipayCheckoutSession::kPollIntervalMs);
        QTest::qWait(50);
        EXPECT_EQ(requests(BillingRepository::kOrderDetailPath).size(), polls) << c.step;
    }
}

TEST_F(AlipayCheckoutSessionTest, PaidIsReachedOnlyOnceTheBenefitsAreGranted)
{
    const QString orderNo = startedOrder();
    int paidSignals = 0;
    int pendingSignals = 0;
    // Connected before the order is moved, so no signal caused by the move can be missed.
    QObject::connect(&session(), &AlipayCheckoutSession::paid, [&] { ++paidSignals; });
    QObject::connect(&session(), &AlipayCheckoutSession::benefitsPending, [&] { ++pendingSignals; });
    ASSERT_TRUE(move("fulfil-fail", orderNo));
    pollOnce();
    // A repeated signal or refresh would show after this second round. pollOnce ignores the result
    // of its wait, so it also returns when the checkout has stopped polling.
    pollOnce();
    EXPECT_EQ(session().state().outcome, CheckoutOutcome::benefitsPending);
    EXPECT_EQ(paidSignals, 0);
    EXPECT_EQ(pendingSignals, 1);
    EXPECT_EQ(refreshes, 1);
}

// A refresh of a cashier whose order is still open keeps watching that order: paid late, it ends
// the checkout, and the order made by the refresh is never paid.
TEST_F(AlipayCheckoutSessionTest, ARefreshKeepsWatchingTheEarlierOrderSoALatePaymentIsSeenAndNothingIsChargedTwice)
{
    const QString first = startedOrder();
    run(session().refresh());
    ASSERT_TRUE(session().state().order);
    const QString second = session().state().order->orderNo;
    EXPECT_NE(first, second);
    // The earlier order stays in the list, ahead of the one the refresh made.
    EXPECT_EQ(session().watchedOrders(), (QStringList{first, second}));
    ASSERT_TRUE(move("pay", first));
    ASSERT_TRUE(waitUntil([&] {
        clock.advanceBy(AlipayCheckoutSession::kPollIntervalMs);
        return session().state().outcome != CheckoutOutcome::none;
    }));
    EXPECT_EQ(session().state().outcome, CheckoutOutcome::paid);
    EXPECT_EQ(paidOrders(), 1);
    EXPECT_FALSE(move("pay", first));
}

TEST_F(AlipayCheckoutSessionTest, ARefreshOfAnOrderPaidMeanwhileEndsPaidWithoutANewOrder)
{
    const QString first = startedOrder();
    ASSERT_TRUE(move("pay", first));
    // The clock has not been advanced since the payment, so it is the refresh that finds it, not a
    // timed poll.
    run(session().refresh());
    EXPECT_EQ(session().state().outcome, CheckoutOutcome::paid);
    // The single creation request is the one from start(); the refresh added none.
    EXPECT_EQ(requests(BillingRepository::kPaymentOrdersPath).size(), 1);
    EXPECT_EQ(paidOrders(), 1);
}

TEST_F(AlipayCheckoutSessionTest, ARefreshOfAFailedOrderStopsWatchingIt)
{
    const QString first = startedOrder();
    ASSERT_TRUE(move("expire", first));
    run(session().refresh());
    ASSERT_TRUE(session().state().order);
    // Unlike an order that is still open, the expired one is dropped and only its replacement is
    // watched.
    EXPECT_EQ(session().watchedOrders(), QStringList{session().state().order->orderNo});
}

TEST_F(AlipayCheckoutSessionTest, TheCountdownRunsFromTheOrdersExpiryAndExpiryKeepsPolling)
{
    startedOrder();
    ASSERT_TRUE(session().state().expiryMs);
    // The stand-in's expiry is 15 minutes after it made the order, on its own clock.
    EXPECT_GT(session().state().remainingMs, 14 * 60 * 1000);
    EXPECT_LE(session().state().remainingMs, 15 * 60 * 1000 + 5000);
    // Both texts are right, because a moment may pass between making the order and reading the
    // countdown.
    EXPECT_TRUE(session().countdownText() == "15:00" || session().countdownText() == "14:59")
        << session().countdownText().toStdString();
    clock.advanceBy(AlipayCheckoutSession::kDefaultLifetimeMs + 1000);
    QTest::qWait(50);
    EXPECT_TRUE(session().state().expired);
    EXPECT_TRUE(session().countdownText().isEmpty());
    const qsizetype polls = requests(BillingRepository::kOrderDetailPath).size();
    pollOnce();
    // Checked here because pollOnce does not report whether its request came. An expired countdown
    // must not end the polling.
    EXPECT_GT(requests(BillingRepository::kOrderDetailPath).size(), polls);
}

TEST_F(AlipayCheckoutSessionTest, ACreateFailureShowsTheServersMessageOrCode)
{
    // The message wins when there is one, and the code stands in for it otherwise. The 502 after
    // the loop gives neither, so createError stays empty and createFailed alone tells of the
    // failure.
    const struct
    {
        const char *body;
        std::optional<QString> error;
    } cases[] = {
        {R"({"resCode":"BILLING_SKU_OFF","resMessage":"已下架"})", QStringLiteral("已下架")},
        {R"({"resCode":"BILLING_SKU_OFF"})", QStringLiteral("BILLING_SKU_OFF")},
    };
    for (const auto &c : cases) {
        script("POST", BillingRepository::kPaymentOrdersPath, c.body);
        AlipayCheckoutSession checkout(repo(), clock, QStringLiteral(" plus-monthly "), std::nullopt, {});
        run(checkout.start());
        EXPECT_TRUE(checkout.state().createFailed) << c.body;
        EXPECT_EQ(checkout.state().createError, c.error) << c.body;
        EXPECT_FALSE(checkout.state().creating) << c.body;
    }
    script("POST", BillingRepository::kPaymentOrdersPath, "{}", 502);
    AlipayCheckoutSession checkout(repo(), clock, QStringLiteral("plus-monthly"), std::nullopt, {});
    run(checkout.start());
    EXPECT_TRUE(checkout.state().createFailed);
    EXPECT_EQ(checkout.state().createError, std::nullopt);
    EXPECT_EQ(requests(BillingRepository::kPaymentOrdersPath).last().bodyObject().value("skuCode").toString(),
              "plus-monthly");
}

TEST_F(AlipayCheckoutSessionTest, PollingGivesUpAfterItsRoundsWithTheSyncingOutcome)
{
    startedOrder();
    // The five spare answers mean that a poll beyond the limit would still see CREATED and be
    // caught by the count below.
    script("GET", BillingRepository::kOrderDetailPath, R"({"resCode":"OK","resContent":{"paymentStatus":"CREATED"}})",
           200, AlipayCheckoutSession::kMaxPollRounds + 5);
    ASSERT_TRUE(waitUntil(
        [&] {
            clock.advanceBy(AlipayCheckoutSession::kPollIntervalMs);
            return session().state().outcome == CheckoutOutcome::syncing;
        },
        60000));
    // The count must be exact even though the condition may advance the clock several times while
    // one answer is still on its way.
    EXPECT_EQ(requests(BillingRepository::kOrderDetailPath).size(), AlipayCheckoutSession::kMaxPollRounds);
}

} // namespace
} // namespace vexo::test
