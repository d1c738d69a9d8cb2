#include "services/push/push_session_binding.h"

#include "services/push/push_device_token_service.h"
#include "services/push/windows_wns_push_strategy.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <utility>

namespace vexo {

PushSessionBinding::PushSessionBinding(WindowsWnsPushStrategy &strategy, PushDeviceTokenService &service,
                                       QObject *parent)
    : QObject(parent), m_strategy(strategy), m_service(service)
{
    // A fresh channel replaces the old one on the server while someone is signed in.
    connect(&m_strategy, &WindowsWnsPushStrategy::deviceTokenChanged, this, [this](const QString &token) {
        // During a bind the token answer brings the same channel; that bind sends it.
        if (m_userId.isEmpty() || m_binding)
            return;
        QCoro::Task<> task = send(m_userId, token.trimmed());
        QCoro::connect(std::move(task), this, [] {});
    });
}

QCoro::Task<> PushSessionBinding::tryBind(QString userId)
{
    userId = userId.trimmed();
    // The same user's bind already on its way sends what this one would.
    if (userId.isEmpty() || (m_binding && m_userId == userId))
        co_return;
    // The binding may go (its window closed) while a request is out.
    const QPointer<PushSessionBinding> self(this);
    if (!m_userId.isEmpty() && m_userId != userId) {
        QCoro::Task<> previous = unbind();
        co_await previous;
        if (!self)
            co_return;
    }
    m_userId = userId;
    m_binding = true;
    QCoro::Task<std::optional<QString>> tokenTask = m_strategy.getDeviceToken();
    const std::optional<QString> token = co_await tokenTask;
    if (!self)
        co_return;
    if (token && m_userId == userId) {
        QCoro::Task<> sending = send(userId, token->trimmed());
        co_await sending;
        if (!self)
            co_return;
    }
    m_binding = false;
}

QCoro::Task<> PushSessionBinding::send(QString userId, QString token)
{
    if (token.isEmpty() || token == m_sentToken || token == m_pendingToken)
        co_return;
    const QPointer<PushSessionBinding> self(this);
    m_pendingToken = token;
    QCoro::Task<bool> binding = m_service.bind(userId, token);
    const bool taken = co_await binding;
    if (!self)
        co_return;
    if (m_pendingToken == token)
        m_pendingToken.clear();
    if (taken && userId == m_userId)
        m_sentToken = token;
    emit sendSettled();
}

void PushSessionBinding::forget()
{
    m_userId.clear();
    m_sentToken.clear();
    m_pendingToken.clear();
}

QCoro::Task<> PushSessionBinding::unbind()
{
    const QString userId = std::exchange(m_userId, QString());
    QString token = std::exchange(m_sentToken, QString());
    if (token.isEmpty() && !m_pendingToken.isEmpty()) {
        // A sign-out while the bind is on its way removes what that bind adds, but only once the
        // server has answered it: sent at once, the delete could overtake the bind and leave the
        // mapping behind.
        token = m_pendingToken;
        const QPointer<PushSessionBinding> self(this);
        while (self && m_pendingToken == token) {
            auto settled = qCoro(this, &PushSessionBinding::sendSettled);
            co_await settled;
        }
        if (!self)
            co_return;
    }
    if (userId.isEmpty() || token.isEmpty())
        co_return;
    QCoro::Task<bool> dropping = m_service.unbind(userId, token);
    co_await dropping;
}

} // namespace vexo
