/*
 * Turns a control request's JSON into a fault and hands faults out to matching calls until their
 * counts run down.
 */
#include "tools/gateway/gateway_faults.h"

namespace vexo::gateway {

std::optional<GatewayFault> GatewayFault::fromJson(const QJsonObject &object)
{
    GatewayFault fault;
    // Upper case here, because take() compares the method exactly.
    fault.method = object.value(QStringLiteral("method")).toString().trimmed().toUpper();
    fault.path = object.value(QStringLiteral("path")).toString().trimmed();
    fault.count = object.value(QStringLiteral("count")).toInt(1);
    fault.status = object.value(QStringLiteral("status")).toInt(0);
    fault.resCode = object.value(QStringLiteral("resCode")).toString();
    fault.resMessage = object.value(QStringLiteral("resMessage")).toString();
    fault.delayMs = object.value(QStringLiteral("delayMs")).toInt(0);
    fault.drop = object.value(QStringLiteral("drop")).toBool(false);
    // A status must be 0 or 100 to 599; a missing count reads as 1 and passes, while an explicit 0
    // is refused.
    if (!fault.path.startsWith(QLatin1Char('/')) || fault.count < 1 || fault.delayMs < 0
        || (fault.status != 0 && (fault.status < 100 || fault.status > 599)))
        return std::nullopt;
    return fault;
}

void FaultTable::add(const GatewayFault &fault)
{
    if (fault.count > 0)
        m_faults.append(fault);
}

std::optional<GatewayFault> FaultTable::take(const QString &method, const QString &path)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->path != path || (!it->method.isEmpty() && it->method != method))
            continue;
        // Copied before the count drops, since the entry may be erased: with count 2, the second
        // matching call removes it.
        GatewayFault used = *it;
        if (--it->count <= 0)
            m_faults.erase(it);
        return used;
    }
    return std::nullopt;
}

} // namespace vexo::gateway
