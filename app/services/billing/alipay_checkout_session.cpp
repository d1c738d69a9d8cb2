/*
 * Drives a purchase from order creation to its outcome. createOrder() fetches an order, starts the
 * countdown and a chain of polls, and hands the cashier page to the dialog by signal. A new order,
 * a refresh or stop() raises m_generation, and a coroutine that resumes with an older token leaves
 * without touching the state. Orders replaced by a refresh move to m_earlier and are polled
 * together with the current one. Payment ends in finishPaid() or finishBenefitsPending(), which
 * also block further refreshes.
 */
#include "services/billing/alipay_checkout_session.h"

#include "common/clock.h"
#include "services/billing/billing_repository.h"

#include <QtDebug>

namespace vexo {

AlipayCheckoutSession::AlipayCheckoutSession(BillingRepository &repository, Clock &clock, QString skuCode,
                                             std::optional<QString> offerId, std::function<QCoro::Task<>()> refreshStatus,
                                             QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_clock(clock)
    , m_skuCode(skuCode.trimmed())
    , m_offerId(std::move(offerId))
    , m_refreshStatus(std::move(refreshStatus))
    , m_expiryTimer(clock.createTimer())
    , m_pollTimer(clock.createTimer())
{
}

AlipayCheckoutSession::~AlipayCheckoutSession() = default;

QStringList AlipayCheckoutSession::watchedOrders() const
{
    QStringList orders = m_earlier;
    if (m_state.order && !m_state.order->orderNo.isEmpty() && !m_currentClosed)
        orders.append(m_state.order->orderNo);
    return orders;
}

QString AlipayCheckoutSession::formatCountdown(qint64 remainingMs)
{
    if (remainingMs <= 0)
        return {};
    const qint64 seconds = remainingMs / 1000;
    const QString minutesSeconds =
        QStringLiteral("%1:%2").arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // Whole seconds only: 899999 ms is 899 s and shows 14:59, 500 ms shows 00:00, and 3900000 ms
    // takes the hour form below, 1:05:00.
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QString::number(seconds / 3600) + QLatin1Char(':') + minutesSeconds;
}

QString AlipayCheckoutSession::countdownText() const
{
    return m_state.expiryMs ? formatCountdown(m_state.remainingMs) : QString();
}

QCoro::Task<> AlipayCheckoutSession::start()
{
    co_await createOrder();
}

void AlipayCheckoutSession::stop()
{
    // Requests still out cannot be recalled; the raised generation makes their answers count for
    // nothing.
    ++m_generation;
    m_finished = true;
    m_expiryTimer->stop();
    m_pollTimer->stop();
}

QCoro::Task<> AlipayCheckoutSession::refresh()
{
    if (m_state.creating || m_finished)
        co_return;
    QPointer<AlipayCheckoutSession> alive(this);
    // A poll round still waiting for its answer becomes stale here, so it cannot settle the order
    // while this refresh is deciding about it.
    const quint64 token = ++m_generation;
    m_pollTimer->stop();
    if (m_state.order && !m_state.order->orderNo.isEmpty()) {
        const QString orderNo = m_state.order->orderNo;
        const BillingResult<PaymentOrderStatus> answer = co_await m_repository.fetchPaymentOrderStatus(orderNo);
        if (!alive || token != m_generation)
            co_return;
        if (answer.value && answer.value->isFulfilled()) {
            qInfo().noquote() << "[PAY] refresh found order paid orderNo=" + orderNo;
            co_await finishPaid(token);
            co_return;
        }
        if (answer.value && answer.value->isFulfilmentFailed()) {
            finishBenefitsPending();
            co_return;
        }
        // Not known to be over: whoever holds its cashier may still pay it.
        if (!answer.value || !answer.value->isTerminalFailure())
            m_earlier.append(orderNo);
    }
    co_await createOrder();
}

QCoro::Task<> AlipayCheckoutSession::createOrder()
{
    QPointer<AlipayCheckoutSession> alive(this);
    m_expiryTimer->stop();
    m_pollTimer->stop();
    const quint64 token = ++m_generation;
    // The fresh state has creating set to true, which makes refresh() return early until the
    // answer is in.
    m_state = CheckoutState{};
    m_currentClosed = false;
    emit changed();
    const BillingResult<AlipayDesktopOrder> created = co_await m_repository.createAlipayDesktopOrder(m_skuCode, m_offerId);
    if (!alive || token != m_generation)
        co_return;
    m_state.creating = false;
    if (!created.value) {
        qWarning().noquote() << "[PAY] create alipay order failed: " + created.failure->describe();
        m_state.createFailed = true;
        // Only a failure that carries a server reply gives a text, with the code standing in for
        // an empty message; otherwise createError stays none.
        if (const BillingApiException *reply = created.failure->api())
            m_state.createError = reply->resMessage && !reply->resMessage->isEmpty() ? *reply->resMessage : reply->resCode;
        emit changed();
        // The earlier orders are still watched: one of them may be paid yet.
        if (!m_earlier.isEmpty())
            schedulePoll(token, 0);
        co_return;
    }
    m_state.order = *created.value;
    emit changed();
    // Nothing is left to pay for such an order, so it finishes at once, without cashier, countdown
    // or polling.
    if (created.value->isActionNone()) {
        co_await finishPaid(token);
        co_return;
    }
    scheduleExpiry();
    // Each order that gets this far has the full number of rounds, however many an earlier one
    // used.
    m_rounds = 0;
    schedulePoll(token, 0);
    emit cashierReady(created.value->cashierFormHtml);
}

void AlipayCheckoutSession::scheduleExpiry()
{
    m_expiryTimer->stop();
    // The order's expireTime is compared with the wall clock in milliseconds; without one the
    // order gets 15 minutes from now.
    m_state.expiryMs = m_state.order && m_state.order->expireTime ? *m_state.order->expireTime
                                                                   : m_clock.nowMs() + kDefaultLifetimeMs;
    tickExpiry();
    // The call above may already have found the order expired, and then no timer is needed.
    if (!m_state.expired) {
        QPointer<AlipayCheckoutSession> alive(this);
        m_expiryTimer->start(1000, true, [alive] {
            if (alive)
                alive->tickExpiry();
        });
    }
}

void AlipayCheckoutSession::tickExpiry()
{
    const qint64 left = *m_state.expiryMs - m_clock.nowMs();
    m_state.remainingMs = left < 1 ? 0 : left;
    // Expiry only marks the state and ends the countdown. Polling goes on, so a payment made close
    // to the deadline is still noticed.
    if (m_state.remainingMs == 0 && !m_state.expired) {
        m_state.expired = true;
        m_expiryTimer->stop();
    }
    emit changed();
}

void AlipayCheckoutSession::schedulePoll(quint64 token, qint64 delayMs)
{
    QPointer<AlipayCheckoutSession> alive(this);
    // The timer fires once, and the next round is scheduled only when this one is through, so
    // rounds do not overlap and slow answers merely stretch the interval.
    m_pollTimer->start(delayMs, false, [alive, token] {
        if (alive && token == alive->m_generation)
            alive->pollRound(token);
    });
}

QCoro::Task<> AlipayCheckoutSession::pollRound(quint64 token)
{
    QPointer<AlipayCheckoutSession> alive(this);
    // 600 rounds with 1.5 s between them take about 15 minutes plus the time of the answers. The
    // session is not marked finished here, so a refresh can still follow.
    if (m_rounds >= kMaxPollRounds) {
        m_state.outcome = CheckoutOutcome::syncing;
        emit changed();
        emit syncing();
        co_return;
    }
    ++m_rounds;
    const QString current = m_state.order ? m_state.order->orderNo : QString();
    // The loop runs over a list built for this round, so removing a settled order from m_earlier
    // below does not disturb it.
    for (const QString &orderNo : watchedOrders()) {
        const BillingResult<PaymentOrderStatus> answer = co_await m_repository.fetchPaymentOrderStatus(orderNo);
        if (!alive || token != m_generation)
            co_return;
        // A failed query says nothing about the payment; the order stays watched and is asked
        // again next round.
        if (!answer.value)
            continue;
        const PaymentOrderStatus &status = *answer.value;
        if (status.isFulfilled()) {
            qInfo().noquote() << "[PAY] order paid orderNo=" + orderNo;
            co_await finishPaid(token);
            co_return;
        }
        if (status.isFulfilmentFailed()) {
            qWarning().noquote() << "[PAY] order paid but not fulfilled orderNo=" + orderNo;
            finishBenefitsPending();
            co_return;
        }
        if (!status.isTerminalFailure())
            continue;
        if (orderNo == current) {
            qInfo().noquote() << "[PAY] order not completed orderNo=" + orderNo + " status=" + status.paymentStatus;
            m_state.outcome = CheckoutOutcome::incomplete;
            emit changed();
            emit incomplete();
            // Earlier orders stay watched until they settle too.
            m_currentClosed = true;
        } else {
            m_earlier.removeAll(orderNo);
        }
    }
    // Once no order is left to watch, the chain of polls ends here.
    if (!watchedOrders().isEmpty())
        schedulePoll(token, kPollIntervalMs);
}

QCoro::Task<> AlipayCheckoutSession::finishPaid(quint64 token)
{
    QPointer<AlipayCheckoutSession> alive(this);
    m_pollTimer->stop();
    if (m_refreshStatus) {
        // The local copy keeps the callable alive while its coroutine runs, even if this session
        // is destroyed meanwhile.
        std::function<QCoro::Task<>()> refresh = m_refreshStatus;
        co_await refresh();
    }
    if (!alive || token != m_generation)
        co_return;
    m_finished = true;
    m_expiryTimer->stop();
    m_state.outcome = CheckoutOutcome::paid;
    emit changed();
    emit paid();
}

void AlipayCheckoutSession::finishBenefitsPending()
{
    // The money has arrived, so refresh() must do nothing from here on; it would otherwise create
    // a second order.
    m_finished = true;
    m_pollTimer->stop();
    m_expiryTimer->stop();
    m_state.outcome = CheckoutOutcome::benefitsPending;
    if (m_refreshStatus)
        m_refreshStatus();
    emit changed();
    emit benefitsPending();
}

} // namespace vexo
