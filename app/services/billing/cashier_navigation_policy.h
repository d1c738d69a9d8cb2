#pragma once

#include <QStringList>
#include <QUrl>

#include <optional>

namespace vexo {

// Where the embedded cashier may go: https pages of the payment hosts (and their subdomains), the
// blank page its HTML is loaded on, and, in runs against the stand-in gateway, that gateway's own
// loopback origin. Files, custom schemes, plain http elsewhere and other hosts are refused.
class CashierNavigationPolicy
{
public:
    static inline const QStringList kPaymentHosts{QStringLiteral("alipay.com"), QStringLiteral("alipayobjects.com")};

    // standIn: the stand-in gateway's base URL, honoured only when it is on the loopback address.
    explicit CashierNavigationPolicy(QStringList httpsHosts = kPaymentHosts, std::optional<QUrl> standIn = std::nullopt);

    [[nodiscard]] bool allows(const QUrl &url) const;
    [[nodiscard]] bool operator==(const CashierNavigationPolicy &other) const = default;

private:
    QStringList m_hosts;
    std::optional<QUrl> m_standIn;
};

} // namespace vexo
