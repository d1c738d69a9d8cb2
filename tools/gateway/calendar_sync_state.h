#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace vexo::gateway {

// The external calendar accounts of each user and the browser authorisations under way, as the
// schedule service keeps them.
struct CalendarSyncAccount
{
    bool connected = false;
    QString email;
    QJsonArray calendars; // ExternalCalendarInfo objects
    int syncCount = 0;
};

struct CalendarSyncAuthorisation
{
    QString userId;
    QString provider;
    QString status = QStringLiteral("pending"); // pending, success, failed, expired
};

class CalendarSyncState
{
public:
    // provider: "outlook" or "google".
    CalendarSyncAccount &account(const QString &userId, const QString &provider)
    {
        return m_accounts[userId + QLatin1Char('\n') + provider];
    }

    // A new authorisation of the user; its id.
    QString openAuthorisation(const QString &userId, const QString &provider)
    {
        const QString id = QStringLiteral("cal-oauth-%1").arg(++m_issued);
        m_authorisations.insert(id, {userId, provider, QStringLiteral("pending")});
        return id;
    }
    CalendarSyncAuthorisation *authorisation(const QString &id)
    {
        const auto it = m_authorisations.find(id);
        return it == m_authorisations.end() ? nullptr : &it.value();
    }

    // The calendars a freshly connected account offers, none of them selected yet.
    static QJsonArray sampleCalendars(const QString &provider, const QString &email)
    {
        QJsonArray calendars;
        const QList<std::pair<QString, QString>> names{{QStringLiteral("primary"), QStringLiteral("Calendar")},
                                                       {QStringLiteral("team"), QStringLiteral("Team")},
                                                       {QStringLiteral("holidays"), QStringLiteral("Holidays")}};
        for (const auto &[id, name] : names) {
            calendars.append(QJsonObject{{"provider", provider},
                                         {"accountId", email},
                                         {"accountEmail", email},
                                         {"calendarId", provider + QLatin1Char('-') + id},
                                         {"calendarName", name},
                                         {"ownerEmail", email},
                                         {"role", id == QLatin1String("holidays") ? "reader" : "owner"},
                                         {"selected", false}});
        }
        return calendars;
    }

private:
    QHash<QString, CalendarSyncAccount> m_accounts;
    QHash<QString, CalendarSyncAuthorisation> m_authorisations;
    int m_issued = 0;
};

} // namespace vexo::gateway
