#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

// The computer's own calendar. This platform has none to write to: creating or updating gives no
// event id and deleting reports failure.
class DesktopSystemCalendarBridge
{
public:
    virtual ~DesktopSystemCalendarBridge() = default;
    [[nodiscard]] static DesktopSystemCalendarBridge &instance();

    virtual QCoro::Task<std::optional<QString>> createOrUpdateEvent(QVariantMap arguments);
    virtual QCoro::Task<bool> deleteEvent(QString calendarId, QString eventId);
};

struct SystemCalendarOperateResult
{
    bool ok = false;
    QString message;
    int successCount = 0;
    int failureCount = 0;
};

// Applies the server's lists of changed device-calendar events (from a confirmed chat card or a
// saved or deleted schedule) through the bridge. Never throws.
class SystemCalendarOperateService
{
public:
    explicit SystemCalendarOperateService(DesktopSystemCalendarBridge &bridge = DesktopSystemCalendarBridge::instance());

    // update false means delete. A single object counts as a list of one; anything else but a
    // list is no events.
    QCoro::Task<SystemCalendarOperateResult> operate(QJsonValue events, bool update);

private:
    DesktopSystemCalendarBridge &m_bridge;
};

} // namespace vexo
