/*
 * Carries the news of a lost session from one window to the others as a small JSON message. The
 * sender encodes a method name and a forceSignOut flag and hands the bytes to its channel; the
 * receiving bridge parses them, drops what it does not recognise and calls its main handler. The
 * hub supplies such channels inside one process, keeping one handler per window id.
 */
#include "services/auth/auth_session_bridge.h"

#include "common/json_read.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace vexo {

AuthSessionChannel InProcessAuthSessionHub::channelFor(qint64 windowId)
{
    QPointer<InProcessAuthSessionHub> self(this);
    AuthSessionChannel channel;
    channel.setHandler = [self, windowId](AuthSessionChannel::Handler handler) {
        if (!self)
            return;
        if (handler)
            self->m_handlers.insert(windowId, std::move(handler));
        else
            self->m_handlers.remove(windowId);
    };
    channel.send = [self, windowId](const QByteArray &message, std::function<void(bool)> done) {
        // Delivery waits for the next event loop turn, so send returns before a handler runs. With
        // the hub as context object, its destruction cancels a pending delivery, and done is then
        // not called.
        QTimer::singleShot(0, self, [self, windowId, message, done] {
            bool delivered = false;
            for (auto it = self->m_handlers.cbegin(); it != self->m_handlers.cend(); ++it) {
                // A window never hears its own message: with handlers for 1 and 2, a send from 1
                // reaches only 2, and with 1 alone done gets false.
                if (it.key() == windowId)
                    continue;
                it.value()(message);
                delivered = true;
            }
            if (done)
                done(delivered);
        });
    };
    return channel;
}

AuthSessionBridge::AuthSessionBridge(AuthSessionChannel channel)
    : m_channel(std::move(channel))
{
}

void AuthSessionBridge::registerMainWindow()
{
    if (m_registered)
        return;
    m_registered = true;
    if (m_channel.setHandler)
        m_channel.setHandler([this](const QByteArray &message) { receive(message); });
    qInfo("[AuthSessionBridge] registerMainWindow ok");
}

void AuthSessionBridge::receive(const QByteArray &message)
{
    const std::optional<json::WireTree> call = json::WireTree::parse(message);
    if (!call || json::at(call->root(), "method").toString() != kSessionLost)
        return;
    const bool force = json::isJsonTrue(json::at(json::objectAt(call->root(), "arguments"), "forceSignOut"));
    // The handler is looked up per message, so it may be set after registration; a message
    // arriving earlier is dropped, not queued.
    if (!m_mainHandler) {
        qInfo("[AuthSessionBridge] main handler not bound yet");
        return;
    }
    m_mainHandler(force);
}

QByteArray AuthSessionBridge::encodeSessionLost(bool forceSignOut)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("method"), kSessionLost},
                                     {QStringLiteral("arguments"), QJsonObject{{"forceSignOut", forceSignOut}}}})
        .toJson(QJsonDocument::Compact);
}

void AuthSessionBridge::notifyMainWindowSessionLost(bool forceSignOut)
{
    qInfo().noquote() << "[AuthSessionBridge] notifyMainWindowSessionLost forceSignOut=" + QString::number(forceSignOut);
    if (!m_channel.send) {
        qWarning("[AuthSessionBridge] notify main failed: no channel");
        return;
    }
    // Delivered means that another window had a handler, not that it acted on the message.
    m_channel.send(encodeSessionLost(forceSignOut), [](bool delivered) {
        if (!delivered)
            qWarning("[AuthSessionBridge] notify main failed: nobody listens");
    });
}

} // namespace vexo
