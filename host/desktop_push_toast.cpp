#include "host/desktop_push_toast.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

namespace vexo::host {

namespace {

QString textOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// The notification service may read the body as markup: the text is shown as it stands.
QString escapeMarkup(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

PushToastTexts pushToastTexts(const QByteArray &payload)
{
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    PushToastTexts texts{textOf(object, "title"), textOf(object, "content")};
    if (texts.body.isEmpty())
        texts.body = textOf(object, "body");
    if (texts.title.isEmpty())
        texts.title = QStringLiteral("Vexo");
    if (texts.body.isEmpty())
        texts.body = QStringLiteral("Received a system notification");
    return texts;
}

QDBusPendingCall showPushToast(const QDBusConnection &bus, const QByteArray &payload)
{
    const PushToastTexts texts = pushToastTexts(payload);
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << QStringLiteral("Vexo") << 0u << QString() << texts.title << escapeMarkup(texts.body) << QStringList()
           << QVariantMap() << -1;
    // Never awaited on the caller's thread: a desktop without the service must not hold it up.
    return QDBusConnection(bus).asyncCall(notify);
}

} // namespace vexo::host
