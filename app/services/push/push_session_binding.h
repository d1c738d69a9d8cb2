#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace vexo {

class PushDeviceTokenService;
class WindowsWnsPushStrategy;

// Keeps the server's device-token mapping in step with the signed-in user: bound after a sign-in,
// a restored session or an account switch, rebound when the host hands out a fresh channel, and
// dropped on sign-out. A pair already sent is not sent again. UI thread only.
class PushSessionBinding : public QObject
{
    Q_OBJECT

public:
    PushSessionBinding(WindowsWnsPushStrategy &strategy, PushDeviceTokenService &service, QObject *parent = nullptr);

    // Binds this computer's channel to the user; no channel, a blank user or a refusal binds nothing.
    // A different user bound before is unbound first.
    QCoro::Task<> tryBind(QString userId);
    // Removes the mapping last sent, if any.
    QCoro::Task<> unbind();
    // Forgets what was sent, with no request: it went to a server this computer no longer talks to
    // (an environment switch). The next tryBind sends again.
    void forget();

    [[nodiscard]] const QString &boundUserId() const { return m_userId; }
    [[nodiscard]] const QString &sentToken() const { return m_sentToken; }

signals:
    // A bind request got its answer.
    void sendSettled();

private:
    QCoro::Task<> send(QString userId, QString token);

    WindowsWnsPushStrategy &m_strategy;
    PushDeviceTokenService &m_service;
    QString m_userId;
    QString m_sentToken;
    QString m_pendingToken;
    bool m_binding = false;
};

} // namespace vexo
