/*
 * Resolves the zone name once in init() from a replaceable source and then serves it from memory;
 * until init() has run, current() asks the platform on every call.
 */
#include "services/core/timezone_service.h"

#include <QDateTime>
#include <QTimeZone>

#include <exception>

namespace vexo {

TimezoneService::TimezoneService(ZoneIdSource source)
    : m_source(source ? std::move(source) : ZoneIdSource(&TimezoneService::systemZoneId))
{
}

void TimezoneService::init()
{
    std::optional<QString> id;
    try {
        id = m_source();
    } catch (const std::exception &) {
        id.reset();
    } catch (...) {
        id.reset();
    }
    // A missing, blank or throwing source ends up as the same empty string here, so one test
    // selects the platform's abbreviation.
    const QString trimmed = id ? id->trimmed() : QString();
    m_cached = trimmed.isEmpty() ? platformZoneName() : trimmed;
}

QString TimezoneService::current() const
{
    return m_cached.isEmpty() ? platformZoneName() : m_cached;
}

std::optional<QString> TimezoneService::systemZoneId()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(id);
}

QString TimezoneService::platformZoneName()
{
    return QDateTime::currentDateTime().timeZoneAbbreviation();
}

} // namespace vexo
