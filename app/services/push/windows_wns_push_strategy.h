#pragma once

#include "platform/engine/standard_value.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

namespace engine {
class BinaryMessenger;
class EventChannel;
}

// The app's side of the host's push channel: the channel URI it registers as this computer's
// device token, the host's diagnostics, and the notifications the host hands over. One per main
// window, on its messenger. UI thread only.
class WindowsWnsPushStrategy : public QObject
{
    Q_OBJECT

public:
    static inline const QString kMethodChannel = QStringLiteral("com.tessaro.pelmora/windows_wns_push");
    static inline const QString kEventChannel = QStringLiteral("com.tessaro.pelmora/windows_wns_push_event");
    static constexpr int kTokenWaitMs = 30'000;

    // No messenger: no channel, so no token and an error in the diagnostics.
    explicit WindowsWnsPushStrategy(engine::BinaryMessenger *messenger, QObject *parent = nullptr);
    ~WindowsWnsPushStrategy() override;

    // The cached channel URI, else one from the host (the current one, else a requested one, else
    // the next deviceToken event within kTokenWaitMs); none when the host has none. Never throws.
    QCoro::Task<std::optional<QString>> getDeviceToken();
    // What a channel request on the spot gave: a URI, the host's coded error, or another failure.
    struct ChannelRequest
    {
        std::optional<QString> uri; // none: no URI came, not even by the deviceToken event in time
        QString errorCode;
        QString errorMessage;
        QString failure;
    };
    // Asks the host for a fresh channel; a URI that came becomes the device token.
    QCoro::Task<ChannelRequest> requestChannelForTest();
    // The host's diagnostics with text keys; {"error": ...} without a channel or on a coded error.
    QCoro::Task<QVariantMap> fetchDiagnostics();
    [[nodiscard]] const QString &currentToken() const { return m_token; }
    // The payload text of a "notification" event, or none when it carries no text payload.
    [[nodiscard]] static std::optional<QString> notificationPayload(const QVariantMap &event);

signals:
    // A new device token from the host (a fresh channel).
    void deviceTokenChanged(const QString &token);
    // A "notification" event of the host, as it came.
    void notificationReceived(const QVariantMap &event);

private:
    struct Answer
    {
        std::optional<engine::StandardValue> value;
        QString errorCode;
        QString errorMessage;
        bool missing = false;
    };
    QCoro::Task<Answer> invoke(QString method);
    void ensureListening();
    // The token of the next deviceToken event within kTokenWaitMs, else none.
    QCoro::Task<std::optional<QString>> nextTokenEvent();
    void onEvent(const engine::StandardValue &event);

    engine::BinaryMessenger *m_messenger = nullptr;
    std::unique_ptr<engine::EventChannel> m_events;
    QString m_token;
};

} // namespace vexo
