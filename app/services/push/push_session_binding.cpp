#include "services/push/push_session_binding.h"

#include "services/push/push_device_token_service.h"
#include "services/push/windows_wns_push_strategy.h"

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
    if (userId.isEmpty())
        co_return;
    if (!m_userId.isEmpty() && m_userId != userId) {
        QCoro::Task<> previous = unbind();
        co_await previous;
    }
    m_userId = userId;
    m_binding = true;
    QCoro::Task<std::optional<QString>> tokenTask = m_strategy.getDeviceToken();
    const std::optional<QString> token = co_await tokenTask;
    if (token && m_userId == userId) {
        QCoro::Task<> sending = send(userId, token->trimmed());
        co_await sending;
    }
    m_binding = false;
}

QCoro::Task<> PushSessionBinding::send(QString userId, QString token)
{
    if (token.isEmpty() || token == m_sentToken)
        co_return;
    m_pendingToken = token;
    QCoro::Task<bool> binding = m_service.bind(userId, token);
    const bool taken = co_await binding;
    if (m_pendingToken == token)
        m_pendingToken.clear();
    if (taken && userId == m_userId)
        m_sentToken = token;
}

QCoro::Task<> PushSessionBinding::unbind()
{
    const QString userId = std::exchange(m_userId, QString());
    // A sign-out while the bind is on its way removes what that bind is about to add.
    QString token = std::exchange(m_sentToken, QString());
    if (token.isEmpty())
        token = std::exchange(m_pendingToken, QString());
    if (userId.isEmpty() || token.isEmpty())
        co_return;
    QCoro::Task<bool> dropping = m_service.unbind(userId, token);
    co_await dropping;
}

} // namespace vexo
