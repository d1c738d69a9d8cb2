/*
 * Checks how AlipayCheckoutSession::formatCountdown turns milliseconds into text, one table row
 * per input.
 */
#include "services/billing/alipay_checkout_session.h"

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

TEST(CheckoutCountdownTest, MinutesAndSecondsBelowAnHourHoursFromThere)
{
    // Part seconds are cut, not rounded: 9999 ms reads 00:09 and 999 ms reads 00:00, while 0 and
    // -5 give an empty text.
    const struct
    {
        qint64 ms;
        const char *text;
    } cases[] = {
        {15 * 60 * 1000, "15:00"}, {65 * 60 * 1000, "1:05:00"}, {3599 * 1000, "59:59"}, {3600 * 1000, "1:00:00"},
        {9 * 1000, "00:09"},       {9 * 1000 + 999, "00:09"},   {999, "00:00"},          {0, ""},
        {-5, ""},                  {36000 * 1000LL, "10:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AlipayCheckoutSession::formatCountdown(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

} // namespace
} // namespace vexo::test
