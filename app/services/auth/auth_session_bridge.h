#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace vexo {

// How one window reaches the others on the "vexo/auth_session" channel.
struct AuthSessionChannel
{
    using Handler = std::function<void(const QByteArray &message)>;
    // Serves messages other windows send to this one; an empty handler removes it.
    std::function<void(Handler)> setHandler;
    // To the other windows; done(false) when nobody listened.
    std::function<void(const QByteArray &message, std::function<void(bool delivered)> done)> send;
};

// In-process stand-in of the window channels for windows that share one event loop (tests, and
// hosts without a window broker). Messages are delivered queued, never re-entrantly.
class InProcessAuthSessionHub : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    [[nodiscard]] AuthSessionChannel channelFor(qint64 windowId);

private:
    QHash<qint64, AuthSessionChannel::Handler> m_handlers;
};

// One window's end of "vexo/auth_session". The main window registers a handler for
// "auth_session_lost"; a secondary window reports a lost session with it.
class AuthSessionBridge
{
public:
    static inline const QString kChannel = QStringLiteral("vexo/auth_session");
    static inline const QString kSessionLost = QStringLiteral("auth_session_lost");
    using MainHandler = std::function<void(bool forceSignOut)>;

    explicit AuthSessionBridge(AuthSessionChannel channel);

    // The first call installs the main window's handler; later calls do nothing.
    void registerMainWindow();
    // Set by the main window root; called for every "auth_session_lost" with its "forceSignOut".
    void setMainHandler(MainHandler handler) { m_mainHandler = std::move(handler); }
    void notifyMainWindowSessionLost(bool forceSignOut = false);

    [[nodiscard]] static QByteArray encodeSessionLost(bool forceSignOut);

private:
    void receive(const QByteArray &message);

    AuthSessionChannel m_channel;
    MainHandler m_mainHandler;
    bool m_registered = false;
};

} // namespace vexo
