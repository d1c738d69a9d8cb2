#pragma once

#include "models/billing_payment_order.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class BillingRepository;
class Clock;
class ClockTimer;

// How a checkout ended, as far as it ended.
enum class CheckoutOutcome {
    none,
    paid, // paid and the benefits granted
    benefitsPending, // paid, but the server could not grant the benefits yet
    incomplete, // the payment failed, expired or was closed; the dialog stays for a refresh
    syncing, // polling gave up without an answer
};

// What the checkout dialog shows.
struct CheckoutState
{
    bool creating = true;
    std::optional<AlipayDesktopOrder> order;
    // Creating the order failed: the server's message (or code), or none for the generic text.
    bool createFailed = false;
    std::optional<QString> createError;
    bool expired = false;
    std::optional<qint64> expiryMs;
    qint64 remainingMs = 0;
    CheckoutOutcome outcome = CheckoutOutcome::none;
};

// One checkout of one SKU: creates the order, counts down to its expiry and polls its status every
// 1.5 s (at most 600 rounds) until it is paid, failed or polling gives up. A refresh first asks
// the current order's state: a paid one ends the checkout, an open one stays watched beside the
// new order until it is settled, so a late payment of it is seen and nothing is bought twice.
// UI thread only.
class AlipayCheckoutSession : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kDefaultLifetimeMs = 15 * 60 * 1000;
    static constexpr qint64 kPollIntervalMs = 1500;
    static constexpr int kMaxPollRounds = 600;

    // refreshStatus runs when an order is paid (awaited before paid() is emitted) and when the
    // benefits are pending; it should hand its work to a coroutine taking its values by copy.
    AlipayCheckoutSession(BillingRepository &repository, Clock &clock, QString skuCode, std::optional<QString> offerId,
                          std::function<QCoro::Task<>()> refreshStatus, QObject *parent = nullptr);
    ~AlipayCheckoutSession() override;

    [[nodiscard]] const CheckoutState &state() const { return m_state; }
    // The orders being watched, the current one last.
    [[nodiscard]] QStringList watchedOrders() const;
    // "15:00", "1:05:00"; empty when nothing is left or no expiry is known.
    [[nodiscard]] QString countdownText() const;
    [[nodiscard]] static QString formatCountdown(qint64 remainingMs);

    QCoro::Task<> start();
    // Refreshes an expired or broken cashier (see above). Ignored while an order is being created.
    QCoro::Task<> refresh();
    // Ends polling and timers (the dialog closed).
    void stop();

signals:
    void changed();
    // The order's cashier page is ready to load.
    void cashierReady(const QString &html);
    void paid();
    // The money arrived but the benefits did not: its own message, and the holders refresh.
    void benefitsPending();
    // The current order's payment failed; the dialog stays.
    void incomplete();
    void syncing();

private:
    QCoro::Task<> createOrder();
    QCoro::Task<> finishPaid(quint64 token);
    void finishBenefitsPending();
    void scheduleExpiry();
    void tickExpiry();
    void schedulePoll(quint64 token, qint64 delayMs);
    QCoro::Task<> pollRound(quint64 token);

    BillingRepository &m_repository;
    Clock &m_clock;
    QString m_skuCode;
    std::optional<QString> m_offerId;
    std::function<QCoro::Task<>()> m_refreshStatus;
    CheckoutState m_state;
    // Earlier orders of this checkout that may still be paid.
    QStringList m_earlier;
    quint64 m_generation = 0;
    int m_rounds = 0;
    bool m_finished = false;
    // The current order failed or was closed; earlier ones may still be watched.
    bool m_currentClosed = false;
    std::unique_ptr<ClockTimer> m_expiryTimer;
    std::unique_ptr<ClockTimer> m_pollTimer;
};

} // namespace vexo
