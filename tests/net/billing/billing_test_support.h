#pragma once

#include "network/http_json.h"
#include "services/billing/billing_repository.h"
#include "tests/net/network/http_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo::test {

// A signed-in manager on the stand-in with its billing client and the billing control routes.
class BillingGatewayFixture : public HttpManagerFixture
{
public:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        signIn(QStringLiteral("40021"));
    }

    BillingRepository &repo()
    {
        if (!m_repo)
            m_repo = std::make_unique<BillingRepository>(http());
        return *m_repo;
    }

    // The next call of the route answers with exactly this status and body (JSON text, sent as is).
    void script(const QString &method, const QString &path, const char *body, int status = 200, int count = 1)
    {
        control(QStringLiteral("/__control/billing/answer"),
                {{"method", method}, {"path", path}, {"status", status}, {"body", QString::fromUtf8(body)}, {"count", count}});
    }

    QJsonObject control(const QString &path, const QJsonObject &body)
    {
        HttpJson::PostArgs args;
        args.data = QJsonValue(body);
        const HttpResult answer = run(HttpJson::post(http(), path, std::move(args)));
        return HttpJson::asMap(answer);
    }

    // Moves an order on: "pay", "fulfil-fail", "fail", "expire", "close".
    bool move(const QString &step, const QString &orderNo)
    {
        return HttpJson::isOk(control(QStringLiteral("/__control/billing/") + step, {{"orderNo", orderNo}}));
    }

    void setUser(QJsonObject fields)
    {
        fields.insert("userId", userId);
        control(QStringLiteral("/__control/billing/user"), fields);
    }

    // The user's orders as the stand-in keeps them: number → status.
    QJsonArray storedOrders()
    {
        HttpJson::GetArgs args;
        args.query = {{QStringLiteral("userId"), userId}};
        const HttpResult answer = run(HttpJson::get(http(), QStringLiteral("/__control/billing/orders"), std::move(args)));
        return HttpJson::asMap(answer).value("resContent").toObject().value("orders").toArray();
    }

    int paidOrders()
    {
        int paid = 0;
        for (const QJsonValue &order : storedOrders())
            paid += order.toObject().value("status").toString() == QLatin1String("PAID");
        return paid;
    }

    [[nodiscard]] QList<gateway::GatewayRequest> requests(const QString &path) { return gateway().requestsTo(path); }

    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }

private:
    std::unique_ptr<BillingRepository> m_repo;
};

} // namespace vexo::test
