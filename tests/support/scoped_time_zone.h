#pragma once

#include <QByteArray>
#include <QDate>
#include <QtGlobal>

#include <ctime>

namespace vexo::test {

// Runs a test body under another system zone and puts the process's zone back afterwards.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_was(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_was);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    bool m_had;
    QByteArray m_was;
};

// Days on which the clock changes: New York on 8 March and 1 November 2026 at 02:00, Berlin on
// 29 March (02:00) and 25 October (03:00).
struct ClockChangeDay
{
    const char *zone;
    QDate day;
};
inline const ClockChangeDay kClockChangeDays[] = {
    {"America/New_York", QDate(2026, 3, 8)},
    {"America/New_York", QDate(2026, 11, 1)},
    {"Europe/Berlin", QDate(2026, 3, 29)},
    {"Europe/Berlin", QDate(2026, 10, 25)},
};

} // namespace vexo::test
