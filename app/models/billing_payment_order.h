#pragma once

#include <QCborMap>
#include <QString>

#include <optional>

namespace vexo {

// A created payment order: the cashier page to show and how long it can be paid.
struct AlipayDesktopOrder
{
    QString orderNo;
    QString cashierFormHtml;
    QString paymentAction = QStringLiteral("EMBEDDED_IFRAME"); // case as sent
    std::optional<qint64> amountMinor;
    std::optional<QString> currency;
    std::optional<QString> displayName;
    std::optional<qint64> expireTime;

    [[nodiscard]] static AlipayDesktopOrder fromJson(const QCborMap &json);
    // Already settled: nothing to pay.
    [[nodiscard]] bool isActionNone() const;
    // Payable in the embedded cashier page.
    [[nodiscard]] bool isEmbeddedIframe() const;
    // "¥29.90", "¥30", "$5"; empty without an amount.
    [[nodiscard]] QString amountDisplay() const;
    bool operator==(const AlipayDesktopOrder &) const = default;
};

// One answer of the order status request.
struct PaymentOrderStatus
{
    QString paymentStatus; // upper-cased
    std::optional<QString> fulfillmentStatus; // upper-cased
    std::optional<QString> nextAction; // upper-cased
    bool entitlementGranted = false;

    [[nodiscard]] static PaymentOrderStatus fromJson(const QCborMap &json);
    // The money arrived (whatever became of the benefits).
    [[nodiscard]] bool isPaid() const;
    // Paid and the benefits granted (a server that reports no fulfilment grants them with the
    // payment); paid with the fulfilment still running is neither this nor a failure.
    [[nodiscard]] bool isFulfilled() const;
    // Paid but the server could not grant the benefits.
    [[nodiscard]] bool isFulfilmentFailed() const;
    // Paying this order can no longer succeed; never true for a paid one.
    [[nodiscard]] bool isTerminalFailure() const;
    bool operator==(const PaymentOrderStatus &) const = default;
};

} // namespace vexo
