/*
 * Gives the settings tests a signed-in user and two ways to bend the gateway's next answer: an
 * exact scripted body, or a fault. It can also return the last body sent to a route, so a test can
 * check what left the client.
 */
#pragma once

#include "network/http_json.h"
#include "tests/net/network/http_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vexo::test {

// A signed-in manager on the stand-in, with the settings routes' scripted answers at hand.
class SettingsGatewayFixture : public HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        // Runs after the base SetUp, so each test body starts with this user signed in.
        signIn(QStringLiteral("30017"));
    }

    // The next call of the route answers with exactly this status and body (JSON text).
    void script(const QString &method, const QString &path, int status, const char *body)
    {
        // Malformed JSON parses to a null document and fails here, showing the text. The assertion
        // leaves only this helper, not the calling test.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray(body));
        ASSERT_FALSE(document.isNull()) << body;
        const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        HttpJson::PostArgs args;
        // A count of 1 limits the script to one call; the next one gets the route's usual answer.
        args.data = QJsonValue(
            QJsonObject{{"method", method}, {"path", path}, {"status", status}, {"body", value}, {"count", 1}});
        ASSERT_TRUE(HttpJson::wireEnvelope(run(HttpJson::post(http(), QStringLiteral("/__control/settings/answer"),
                                                              std::move(args))))
                        .isOk());
    }

    void fail(const QString &method, const QString &path, int status, const QString &resCode = {})
    {
        // Set directly on the gateway object, so unlike script() it needs no request of its own.
        gateway::GatewayFault fault;
        fault.method = method;
        fault.path = path;
        fault.status = status;
        fault.resCode = resCode;
        gateway().addFault(fault);
    }

    [[nodiscard]] QJsonObject lastBody(const QString &path)
    {
        const QList<gateway::GatewayRequest> requests = gateway().requestsTo(path);
        // With no request logged the result is an empty object, so a comparison fails cleanly
        // instead of reading past an empty list.
        return requests.isEmpty() ? QJsonObject{} : requests.last().bodyObject();
    }
};

} // namespace vexo::test
