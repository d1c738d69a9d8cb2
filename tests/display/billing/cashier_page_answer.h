#pragma once

#include "widgets/billing/cashier_view.h"
#include "tests/support/gateway_fixture.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace vexo::test {

// Asks the cashier page a script until an answer is accepted, one question at a time. A busy page
// answers late, after a caller may have moved on, so answers land in storage the wait shares with
// the page's callback rather than on the caller's stack.
inline bool waitForCashierAnswer(CashierView *view, const QString &script,
                                 const std::function<bool(const QVariant &)> &accept, int timeoutMs,
                                 std::optional<QVariant> *last = nullptr)
{
    struct Question
    {
        bool asked = false;
        std::optional<QVariant> answer;
    };
    auto question = std::make_shared<Question>();
    const bool accepted = waitUntil(
        [&] {
            if (question->answer && accept(*question->answer))
                return true;
            if (!question->asked) {
                question->asked = true;
                view->runScript(script, [question](const QVariant &value) {
                    question->answer = value;
                    question->asked = false;
                });
            }
            return false;
        },
        timeoutMs);
    if (last)
        *last = question->answer;
    return accepted;
}

// The stand-in cashier's own pay button, pressed inside the page once the page shows it.
inline bool pressCashierPay(CashierView *view, int timeoutMs)
{
    if (!waitForCashierAnswer(view, QStringLiteral("document.getElementById('pay') ? 1 : 0"),
                              [](const QVariant &v) { return v.toInt() == 1; }, timeoutMs))
        return false;
    view->runScript(QStringLiteral("document.getElementById('pay').click(); true"), {});
    return true;
}

} // namespace vexo::test
