#pragma once

#include <QHash>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace vexo::gateway {

// One reply being streamed: timed writes of raw event-stream bytes, then the connection closes.
class ChatReplyPlayer : public QObject
{
    Q_OBJECT

public:
    struct Step
    {
        QByteArray bytes;
        int delayMs = 0;
    };

    ChatReplyPlayer(std::shared_ptr<QHttpServerResponder> responder, QTcpSocket *socket, QList<Step> steps,
                    std::function<void()> onComplete);

    void start();
    // After the last step the connection is reset instead of closed, as a dropped link ends it.
    void resetAtEnd() { m_resetAtEnd = true; }
    // Stops writing and closes the connection; the reply does not complete.
    void stop();
    [[nodiscard]] bool isDone() const { return m_done; }

private:
    void next();

    std::shared_ptr<QHttpServerResponder> m_responder;
    QPointer<QTcpSocket> m_socket;
    QList<Step> m_steps;
    std::function<void()> m_onComplete;
    QTimer m_timer;
    bool m_done = false;
    bool m_resetAtEnd = false;
};

// The chat area's memory: each user's conversations with their messages in the server's stored
// form, and the replies being streamed (by assistant message id).
struct ChatState
{
    struct Conversation
    {
        QString conversationId;
        QString title;
        qint64 updatedAtMs = 0;
        bool isRead = true;
        // Oldest first, each {"messageId", "role", "contentJson", "timestamp"}.
        QList<QJsonObject> messages;
    };

    QHash<QString, QList<Conversation>> byUser;
    QHash<QString, std::shared_ptr<ChatReplyPlayer>> streaming;
    QHash<QString, QString> feedback; // message id to the latest feedback type
    QStringList sharedIds;
    int serial = 0;
    // Gap between the frames of every reply (a test slows replies down to act while they stream).
    int frameDelayMs = 0;

    QString nextId(const QString &prefix) { return QStringLiteral("%1-%2").arg(prefix).arg(++serial, 5, 10, QLatin1Char('0')); }
    Conversation *find(const QString &userId, const QString &conversationId);
    Conversation &create(const QString &userId, const QString &title);
    // The entry and its conversation; none when the user holds no such message.
    std::optional<std::pair<Conversation *, qsizetype>> findMessage(const QString &userId, const QString &messageId);
};

} // namespace vexo::gateway
