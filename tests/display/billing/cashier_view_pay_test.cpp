/*
 * Tests the cashier view alone, without the dialog around it. A session makes the order and emits
 * the cashier's HTML, the view loads it, and scripts run in the page stand for the user's clicks.
 * The view reports back through two hooks that write to the fixture's members, which the tests
 * poll. One test pays an order to its end; the other tries addresses that must not replace the
 * page.
 */
#include "common/clock.h"
#include "providers/billing_status_notifiers.h"
#include "services/billing/alipay_checkout_session.h"
#include "tests/net/billing/billing_test_support.h"
#include "tests/support/desktop_url_catcher.h"
#include "widgets/billing/cashier_view.h"
#include "tests/display/billing/cashier_page_answer.h"

#include <QWidget>

namespace vexo::test {
namespace {

// The first page starts the web engine: seconds on a busy machine.
constexpr int kWebWaitMs = 120000;

class CashierViewPayTest : public BillingGatewayFixture
{
protected:
    void SetUp() override
    {
        BillingGatewayFixture::SetUp();
        host.resize(480, 480);
        host.show();
        BillingRepository *repository = &repo();
        status = std::make_shared<SubscriptionStatusNotifier>([repository] { return repository->fetchSubscriptionStatus(); });
        CashierView::Hooks hooks;
        // The hooks capture the fixture and may be called on any later turn of the event loop, so
        // the view must not outlive the members they write to.
        hooks.rendered = [this](bool content) { rendered = content ? 1 : -1; };
        hooks.refused = [this](const QUrl &url) { refused.append(url); };
        view = createCashierView(&host, CashierNavigationPolicy({QStringLiteral("alipay.com")}, baseUrl()), std::move(hooks));
    }

    void TearDown() override
    {
        // Released here and not left to the destructor: rendered and refused are declared after
        // view and would be destroyed before it, while its hooks still refer to them.
        view.reset();
        BillingGatewayFixture::TearDown();
    }

    QVariant script(const QString &js)
    {
        std::optional<QVariant> answer;
        // Any answer is accepted, so this waits for the script to have run, whatever it gives. A
        // timeout is recorded as a failure but does not stop the test; the caller then gets an
        // empty QVariant, which reads as 0 or an empty text.
        EXPECT_TRUE(waitForCashierAnswer(view.get(), js, [](const QVariant &) { return true; }, kWebWaitMs, &answer))
            << js.toStdString();
        return answer.value_or(QVariant());
    }

    QWidget host;
    SystemClock clock;
    std::shared_ptr<SubscriptionStatusNotifier> status;
    std::unique_ptr<CashierView> view;
    // 0 until the view reports, then 1 for a page with content and -1 for one without, so waits
    // look for a value other than 0 and check the sign afterwards.
    int rendered = 0;
    QList<QUrl> refused;
};

// The whole road of one payment: order, cashier form submitted in the page, the stand-in's cashier
// shown, its pay button pressed in the page, the order seen paid and the status refreshed.
TEST_F(CashierViewPayTest, TheCashierRendersAndPayingInThePageEndsPaidWithTheStatusRefreshed)
{
    ASSERT_TRUE(view) << "the cashier plug-in is built beside the tests";
    std::shared_ptr<SubscriptionStatusNotifier> holder = status;
    AlipayCheckoutSession session(repo(), clock, QStringLiteral("pro-monthly"), std::nullopt,
                                  [holder] { return holder->refreshSilently(); });
    // Connected before start(), since cashierReady may be emitted while the order is being made
    // and a later connection would miss it.
    QObject::connect(&session, &AlipayCheckoutSession::cashierReady,
                     [this](const QString &html) { view->loadCashierHtml(html); });
    run(session.start());
    ASSERT_TRUE(session.state().order);
    ASSERT_TRUE(waitUntil([&] { return rendered != 0; }, kWebWaitMs));
    EXPECT_EQ(rendered, 1) << "the probe saw the cashier page";
    EXPECT_EQ(view->currentUrl().path(), "/cashier/alipay/gateway.do");
    EXPECT_TRUE(script("document.getElementById('product').textContent").toString().contains("Pro"));

    script("document.getElementById('pay').click(); true");
    // Nothing tells the session of the click directly; it has to find the order paid by itself,
    // hence the wait on its outcome.
    ASSERT_TRUE(waitUntil([&] { return session.state().outcome != CheckoutOutcome::none; }, 30000));
    EXPECT_EQ(session.state().outcome, CheckoutOutcome::paid);
    ASSERT_TRUE(status->lastKnownValue());
    EXPECT_EQ(status->lastKnownValue()->planCode, BillingPlanCode::pro);
    EXPECT_EQ(paidOrders(), 1);
}

TEST_F(CashierViewPayTest, NavigationsOutsideThePolicyAreRefused)
{
    ASSERT_TRUE(view);
    // The element with id x marks this page: as long as a script finds it, no navigation has
    // replaced the page.
    view->loadCashierHtml(QStringLiteral("<p id='x'>cashier</p>"));
    ASSERT_TRUE(waitUntil([&] { return rendered != 0; }, kWebWaitMs));
    EXPECT_EQ(rendered, 1) << "its own text is content";
    // The policy refuses what the engine would load; a custom scheme the engine does not load at all,
    // and it never reaches the desktop either.
    DesktopUrlCatcher desktop(QStringLiteral("vexo"));
    const struct
    {
        const char *url;
        // True when the refused hook is expected to report the address. The list holds an
        // alipay.com address over plain http, which is refused although the host is one the policy
        // was given.
        bool byPolicy;
    } cases[] = {{"file:///etc/passwd", false},
                 {"vexo://open/settings", false},
                 {"https://example.com/", true},
                 {"http://alipay.com/", true},
                 {"http://127.0.0.1:1/elsewhere", true}};
    for (const auto &c : cases) {
        // Counted before the script runs, so a refusal left from the case before is not taken for
        // this one.
        const qsizetype before = refused.size();
        script(QStringLiteral("location.href='%1'; true").arg(QString::fromLatin1(c.url)));
        if (c.byPolicy) {
            ASSERT_TRUE(waitUntil([&] { return refused.size() > before; }, 10000)) << c.url;
            EXPECT_EQ(refused.last(), QUrl(QString::fromLatin1(c.url))) << c.url;
        } else {
            // These addresses bring no report to wait for, so a fixed time passes in which a wrong
            // navigation could show itself.
            QTest::qWait(1500);
        }
        EXPECT_EQ(script("document.getElementById('x') ? 1 : 0").toInt(), 1) << c.url << ": the page stays";
        EXPECT_NE(view->currentUrl(), QUrl(QString::fromLatin1(c.url))) << c.url;
    }
    EXPECT_TRUE(desktop.urls.isEmpty());
    EXPECT_EQ(script("window.open('https://openapi.alipay.com/') === null").toBool(), true) << "pop-ups are denied";
}

} // namespace
} // namespace vexo::test
