#pragma once

#include "network/http_manager.h"
#include "tests/support/gateway_fixture.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace vexo::test {

// A manager pointed at the in-process gateway, with header sources a test can change.
class HttpManagerFixture : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        hooks.headers.languageTag = [this] { return language; };
        hooks.headers.timeZone = [this] { return timeZone; };
        hooks.headers.userId = [this] { return userId; };
        hooks.headers.userToken = [this] { return userToken; };
        hooks.headers.appVersion = [this] { return appVersion; };
        hooks.reportHttpSuccessEvidence = [this] { ++evidence; };
    }

    HttpManager &http()
    {
        if (!m_http)
            m_http = std::make_unique<HttpManager>([this] { return config(); }, hooks);
        return *m_http;
    }

    [[nodiscard]] HttpConfig config() const
    {
        HttpConfig c;
        c.baseUrl = baseUrl().toString();
        c.connectTimeoutMs = timeoutMs;
        c.sendTimeoutMs = timeoutMs;
        c.receiveTimeoutMs = timeoutMs;
        return c;
    }

    // Signs the manager's headers in as the user with a token the stand-in issued; returns the token.
    QString signIn(const QString &id)
    {
        userId = id;
        userToken = issueToken(id);
        http().refreshHeaderCache();
        return userToken;
    }

    // Destroys the manager as its window's teardown does; requests still running go on without it.
    void dropHttp() { m_http.reset(); }

    template<class T>
    T run(QCoro::Task<T> &&task)
    {
        return QCoro::waitFor(std::move(task));
    }

    HttpHooks hooks;
    QString language = QStringLiteral("zh-CN");
    QString timeZone = QStringLiteral("Asia/Shanghai");
    QString userId;
    QString userToken;
    QString appVersion = QStringLiteral("1.2.3");
    int timeoutMs = 30000;
    int evidence = 0;

private:
    std::unique_ptr<HttpManager> m_http;
};

} // namespace vexo::test
