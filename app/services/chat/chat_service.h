#pragma once

#include "network/http_types.h"
#include "network/sse_idle_watchdog.h"
#include "services/auth/user_session.h"
#include "services/chat/chat_reply_stream.h"
#include "services/core/user_location.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class Clock;
class HttpManager;

// Named arguments of ChatService::sendMessage.
struct ChatServiceSendOptions
{
    QString mode;
    QString knowledgeChannel = QStringLiteral("auto");
    std::optional<QString> originalMessageId;
};

// The stop request's answer envelope, its codes in text form (empty when absent).
struct ChatStopAnswer
{
    QString resCode;
    QString resMessage;
};

// The assistant's chat endpoints: a message (or a new answer, or the rest of an interrupted one) is
// one POST answered as an event stream, read into ChatStreamEvent values. Every failure reaches the
// listener as an error event; the sequences never end with an error. One request in flight per
// service. UI thread only.
class ChatService : public QObject
{
    Q_OBJECT

public:
    static inline const QString kChatPath = QStringLiteral("/quarnasst-sysagent/v0/conversation/chat");
    static inline const QString kRechatPath = QStringLiteral("/quarnasst-sysagent/v0/conversation/rechat");
    static inline const QString kRecoverPath = QStringLiteral("/quarnasst-sysagent/v0/conversation/chat/recover");
    static inline const QString kStopPath = QStringLiteral("/quarnasst-sysagent/v0/conversation/chat/stop");
    // How long a send waits for the device location before it goes out without one.
    static constexpr qint64 kLocationWaitMs = 3000;

    struct Sources
    {
        std::function<std::optional<UserSession>()> session;
        std::function<std::optional<UserLocation>()> cachedLocation;
        // Resolves the location when none with coordinates is cached; may be empty.
        std::function<QCoro::Task<std::optional<UserLocation>>()> resolveLocation;
        std::function<QString()> timeZoneId;
        // The stream watchdog's gateway probe (every 8 s after the latest chunk).
        SseIdleWatchdog::Probe probeReachable;
    };

    using SendOptions = ChatServiceSendOptions;

    // The clock drives the watchdog and the location wait; it must outlive the service.
    ChatService(HttpManager &http, Clock &clock, Sources sources, QObject *parent = nullptr);
    // The same on a clock of its own.
    ChatService(HttpManager &http, std::unique_ptr<Clock> clock, Sources sources, QObject *parent = nullptr);
    ~ChatService() override;

    [[nodiscard]] ChatReplyStream sendMessage(std::optional<QJsonArray> attachmentContents,
                                              std::optional<QString> conversationId, QString model, QString text,
                                              SendOptions options = {});
    [[nodiscard]] ChatReplyStream rechat(QString conversationId, QString messageId, QString mode, QString model);
    [[nodiscard]] ChatReplyStream recover(QString userMessageId);
    // The answer's envelope, also from a refusing status's body; never fails ("ERROR" with the cause
    // instead).
    QCoro::Task<ChatStopAnswer> stopGeneration(QString conversationId, QString messageId);

    void cancel();
    void dispose();

    // The "inputs" map of a request (location fields empty when none is given).
    [[nodiscard]] QJsonObject buildInputs(const UserSession &session, const std::optional<UserLocation> &location) const;
    // The "contents" of a new message: the typed text (when non-empty), then the attachments.
    [[nodiscard]] static QJsonArray buildContents(const QString &text, const std::optional<QJsonArray> &attachments);

private:
    static QCoro::Task<void> streamRequest(QPointer<ChatService> self, QString path, QJsonObject body,
                                           std::shared_ptr<ChatReplySubscription> sink);
    QCoro::Task<std::optional<UserLocation>> locationForSend();
    [[nodiscard]] ChatReplyStream notSignedIn() const;

    std::unique_ptr<Clock> m_ownClock;
    HttpManager &m_http;
    Clock &m_clock;
    Sources m_sources;
    CancelTokenPtr m_currentToken;
};

} // namespace vexo
