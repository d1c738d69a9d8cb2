#pragma once

// The copy-data hand-over between instances over a local socket owned by the running main
// window. A message carries its kind number and payload; each is answered with a result once
// the running window has handled it, so the sender sees messages handled in order.
// Frames (little-endian): kind u32, payload size u32, payload; answer: result i64.
// Kind 0 is the probe "is there a window to hand over to" (answer 1 yes, 0 no).

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QLocalServer;

namespace vexo::os {

inline constexpr quint32 kHandoverProbe = 0;

struct HandoverMessage
{
    quint32 kind = 0;
    QByteArray payload;
};

// The socket path derived from a name, in the user's runtime folder.
[[nodiscard]] QString handoverSocketPath(const QString &name);

class HandoverServer : public QObject
{
    Q_OBJECT

public:
    // isFindable answers the probe; handle answers every other message. UI thread.
    HandoverServer(std::function<bool()> isFindable, std::function<qint64(const HandoverMessage &)> handle,
                   QObject *parent = nullptr);
    ~HandoverServer() override;

    // Removes a stale socket of a dead instance first. False (logged) when it cannot listen.
    bool listen(const QString &name);

private:
    void onConnection();

    std::unique_ptr<QLocalServer> m_server;
    std::function<bool()> m_isFindable;
    std::function<qint64(const HandoverMessage &)> m_handle;
};

enum class HandoverResult {
    delivered, // the running window took the messages
    noWindow,  // no server, it closed, or the probe says no: nothing is sent then
    noAnswer,  // the running instance stayed silent past the limit (hung)
};

// How long a later start waits for the running instance, all steps together.
inline constexpr std::chrono::milliseconds kHandoverWaitLimit{5000};

// Blocking client side: sends each message and waits for its answer, never longer than limit.
HandoverResult sendHandover(const QString &name, const QList<HandoverMessage> &messages,
                            std::chrono::milliseconds limit = kHandoverWaitLimit);

} // namespace vexo::os
