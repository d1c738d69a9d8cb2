#pragma once

#include "providers/billing_status_notifiers.h"

#include <memory>

namespace vexo {

class ProviderContainer;

enum class PurchaseGuardDecision {
    allowed,
    // The subscription was bought elsewhere and cannot be changed from here.
    notAllowed,
    // No status could be loaded: nothing is bought on a guess.
    unknown,
};

// Whether a plan or trial may be bought here. Without a loaded status it loads one first (waiting
// for a load already running) and decides on that; a status that cannot be loaded answers unknown.
QCoro::Task<PurchaseGuardDecision> decideSubscriptionPurchase(std::shared_ptr<SubscriptionStatusNotifier> status);

// One payment at a time per window: begin() is false while another runs; the token ends it.
class PaymentInFlight
{
public:
    class Token
    {
    public:
        explicit Token(std::shared_ptr<bool> flag) : m_flag(std::move(flag)) {}
        Token(Token &&) = default;
        Token &operator=(Token &&) = default;
        ~Token()
        {
            if (m_flag)
                *m_flag = false;
        }

    private:
        std::shared_ptr<bool> m_flag;
    };

    // Checks and sets in one step; none while a payment runs.
    [[nodiscard]] std::optional<Token> begin()
    {
        if (*m_flag)
            return std::nullopt;
        *m_flag = true;
        return Token(m_flag);
    }
    [[nodiscard]] bool running() const { return *m_flag; }

private:
    std::shared_ptr<bool> m_flag = std::make_shared<bool>(false);
};

// The window's payment-in-flight flag.
extern const Provider<PaymentInFlight> paymentInFlightProvider;

} // namespace vexo
