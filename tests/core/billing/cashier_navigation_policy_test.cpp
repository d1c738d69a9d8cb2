/*
 * Runs one table of addresses through two CashierNavigationPolicy objects that share the payment
 * host alipay.com and differ in their base URL, so a row with two different verdicts shows what
 * the base alone decides.
 */
#include "services/billing/cashier_navigation_policy.h"

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

TEST(CashierNavigationPolicyTest, OnlyPaymentHostsOverHttpsTheBlankBaseAndTheLoopbackStandIn)
{
    // A loopback base is matched by scheme, host and port together: port 18771 and https on 18770
    // are both refused.
    const CashierNavigationPolicy standIn({QStringLiteral("alipay.com")}, QUrl(QStringLiteral("http://127.0.0.1:18770")));
    const CashierNavigationPolicy production({QStringLiteral("alipay.com")}, QUrl(QStringLiteral("http://gw.example.com")));
    const struct
    {
        const char *url;
        bool standIn;
        bool production;
    } cases[] = {
        {"https://openapi.alipay.com/gateway.do", true, true},
        {"https://alipay.com/", true, true},
        {"https://ALIPAY.com/x", true, true},
        {"http://openapi.alipay.com/gateway.do", false, false},
        {"https://alipay.com.evil.example/", false, false},
        {"https://evilalipay.com/", false, false},
        {"https://user@openapi.alipay.com/", false, false},
        {"about:blank", true, true},
        {"about:config", false, false},
        {"file:///etc/passwd", false, false},
        {"vexo://open", false, false},
        {"javascript:alert(1)", false, false},
        {"data:text/html,hi", false, false},
        {"http://127.0.0.1:18770/cashier/alipay/gateway.do", true, false},
        {"http://127.0.0.1:18771/cashier/alipay/gateway.do", false, false},
        {"https://127.0.0.1:18770/", false, false},
        {"http://gw.example.com/cashier", false, false},
        {"https://example.com/", false, false},
    };
    for (const auto &c : cases) {
        // Payment hosts match on whole labels, so openapi.alipay.com passes while evilalipay.com
        // does not.
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(standIn.allows(url), c.standIn) << c.url;
        EXPECT_EQ(production.allows(url), c.production) << c.url;
    }
}

} // namespace
} // namespace vexo::test
