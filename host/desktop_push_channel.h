#pragma once

#include "platform/engine/event_channel.h"
#include "platform/engine/method_channel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace vexo::host {

inline constexpr const char *kPushMethodChannel = "com.tessaro.pelmora/windows_wns_push";
inline constexpr const char *kPushEventChannel = "com.tessaro.pelmora/windows_wns_push_event";

// Where this machine gets push channel URIs from (the gateway's push endpoint on Linux).
class PushChannelSource
{
public:
    virtual ~PushChannelSource() = default;
    // Asks for a fresh channel URI. Exactly one of the two callbacks follows, from any thread.
    virtual void requestChannel(std::function<void(QString uri)> onCreated, std::function<void(QString failure)> onFailed) = 0;
    // Where what happens on the channel goes; each callback may be called from any thread.
    struct Receiver
    {
        std::function<void(QByteArray payload)> push;
        std::function<void(QString failure)> error; // the source's own connection failed
        std::function<void()> channelLost;          // the service no longer knows the channel
    };
    // An empty receiver detaches the one before.
    virtual void setReceiver(Receiver receiver) { (void)receiver; }
};

// The push channel of the main window: the app asks for the channel URI it registers as its
// device token, and listens for channel URIs, failures and incoming notifications.
// Every state change runs on the window's (UI) thread: outcomes and notifications from other
// threads are posted there first, so no lock is held while an event or an answer goes out.
class DesktopPushChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultRequestTimeoutMs = 30'000;
    // Notifications that arrive while nobody listens wait here; the oldest goes first when full.
    static constexpr int kHeldNotifications = 8;

    // The messenger must outlive the channel. UI thread.
    DesktopPushChannel(engine::BinaryMessenger &messenger, std::shared_ptr<PushChannelSource> source,
                       int requestTimeoutMs = kDefaultRequestTimeoutMs);
    ~DesktopPushChannel() override;

    // A notification event ({"type": "notification", ...}); safe from any thread.
    void deliverNotification(engine::ValueMap event);
    // A push that reached this running program: its toast, then its notification event with the
    // payload as it came. Safe from any thread.
    void pushReceived(QByteArray payload);
    // How a push is shown on the desktop; none shows nothing. UI thread.
    void setToast(std::function<void(const QByteArray &payload)> toast) { m_toast = std::move(toast); }
    // The failure of the push source itself (its connection lost, say); safe from any thread.
    void reportError(QString failure);
    // The service forgot the channel: a fresh one is asked for, and its deviceToken event tells
    // the app. Safe from any thread.
    void channelLost();

    [[nodiscard]] const QString &channelUri() const { return m_channelUri; }
    [[nodiscard]] const QString &lastError() const { return m_lastError; }
    [[nodiscard]] bool requestInFlight() const { return m_requestGeneration != 0; }
    [[nodiscard]] int heldNotifications() const { return int(m_held.size()); }

    // The method channel's handler, public for tests. UI thread.
    void handleCall(const engine::MethodCall &call, engine::MethodResultPtr result);

private:
    void requestChannel(engine::MethodResultPtr result);
    void settle(quint64 generation, bool created, const QString &text);
    void send(const engine::ValueMap &event);
    [[nodiscard]] engine::StandardValue diagnostics() const;

    engine::MethodChannel m_methods;
    engine::EventChannel m_events;
    std::shared_ptr<PushChannelSource> m_source;
    std::function<void(const QByteArray &)> m_toast;
    QTimer m_requestTimer;
    QString m_channelUri;
    QString m_lastError;
    std::vector<engine::MethodResultPtr> m_waiting;
    engine::EventSinkPtr m_sink;
    std::deque<engine::ValueMap> m_held;
    // The running request's number; 0 when none runs. A late outcome of an earlier one is dropped.
    quint64 m_requestGeneration = 0;
    quint64 m_requestSerial = 0;
};

} // namespace vexo::host
