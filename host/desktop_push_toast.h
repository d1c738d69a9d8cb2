#pragma once

#include <QByteArray>
#include <QString>

class QDBusConnection;
class QDBusPendingCall;

namespace vexo::host {

// The two lines of a push's desktop notification.
struct PushToastTexts
{
    QString title;
    QString body;
};

// From the payload's JSON object: "title", and "content" or else "body", each only when it is a
// text; "Vexo" and "Received a system notification" when empty. A payload that is no JSON object
// gives the defaults.
[[nodiscard]] PushToastTexts pushToastTexts(const QByteArray &payload);

// Sends the payload's toast to the desktop's notification service ("org.freedesktop.Notifications"
// on bus), its texts shown literally, without waiting for the answer (which the call carries).
QDBusPendingCall showPushToast(const QDBusConnection &bus, const QByteArray &payload);

} // namespace vexo::host
