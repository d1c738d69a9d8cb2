/*
 * Decides whether a URL may be opened: about:blank, one optional loopback origin, or https on a
 * listed host and its subdomains; the rest is refused.
 */
#include "services/billing/cashier_navigation_policy.h"

#include <QHostAddress>

namespace vexo {

namespace {

bool isLoopbackHost(const QString &host)
{
    // QHostAddress parses literal addresses and looks up no names, so "localhost" does not pass.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

CashierNavigationPolicy::CashierNavigationPolicy(QStringList httpsHosts, std::optional<QUrl> standIn)
    : m_hosts(std::move(httpsHosts))
{
    for (QString &host : m_hosts)
        host = host.trimmed().toLower();
    if (standIn && standIn->isValid() && isLoopbackHost(standIn->host()))
        m_standIn = standIn;
}

bool CashierNavigationPolicy::allows(const QUrl &url) const
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("about"))
        return url.path() == QLatin1String("blank");
    const QString host = url.host().toLower();
    // Comes before the https rule because this origin may be plain http. Default ports are filled
    // in, so an explicit 443 equals none on https.
    if (m_standIn && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && scheme == m_standIn->scheme().toLower() && host == m_standIn->host().toLower()
        && url.port(scheme == QLatin1String("https") ? 443 : 80)
            == m_standIn->port(scheme == QLatin1String("https") ? 443 : 80))
        return true;
    if (scheme != QLatin1String("https") || host.isEmpty() || !url.userInfo().isEmpty())
        return false;
    for (const QString &allowed : m_hosts) {
        // The added dot keeps the match on a label border: for "bank", "a.bank" passes and "abank"
        // does not.
        if (host == allowed || host.endsWith(QLatin1Char('.') + allowed))
            return true;
    }
    return false;
}

} // namespace vexo
