/*
 * Gives tests a gateway, a speech synthesis client and a manual clock, plus a view of what the hub
 * received. SetUp issues the token for the handshake; a test then makes a client, drives it, lets
 * events run with settle and reads its requests back from the hub's raw log.
 */
#pragma once

#include "mock/manual_clock.h"
#include "services/speech/common_tts_ws_client.h"
#include "tests/net/meeting/test_connect_environment.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/speech_synthesis_hub.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace vexo::test {

// The stand-in's speech synthesis with a signed-in user's handshake, on simulated time.
class SpeechSynthesisFixture : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        env.userToken = issueToken(env.userId);
    }

    // Looks the hub up at each call and needs a gateway that has one, since the result is not
    // checked.
    gateway::SpeechSynthesisHub &hub() { return *gateway().findChild<gateway::SpeechSynthesisHub *>(); }
    // The pointers and callbacks refer to this fixture, so the client must not outlive it.
    std::unique_ptr<CommonTtsWsClient> makeClient()
    {
        return std::make_unique<CommonTtsWsClient>(
            CommonTtsWsClientDeps { &env, &clock, [this] { return baseUrl(); }, [this]() -> std::optional<QString> { return env.userId; } });
    }
    static void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        waitUntil([] { return false; }, 5);
    }
    void control(const QString &pathAndQuery)
    {
        // The manager must outlive the reply, hence the order of the two. A finished reply passes
        // here whatever its status.
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.post(QNetworkRequest(baseUrl().resolved(QUrl(pathAndQuery))), QByteArray()));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    }
    int requests()
    {
        int count = 0;
        for (const QString &frame : hub().rawLog())
            count += frame.contains(QLatin1String("\"REQ_TTS_TEXT\"")) ? 1 : 0;
        return count;
    }
    QJsonObject lastRequest()
    {
        // Goes from the newest frame back; an empty result means no such frame, or one without
        // pdata.
        for (qsizetype i = hub().rawLog().size() - 1; i >= 0; --i) {
            const QJsonObject frame = QJsonDocument::fromJson(hub().rawLog()[i].toUtf8()).object();
            if (frame.value(QStringLiteral("event")) == QLatin1String("REQ_TTS_TEXT"))
                return frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("pdata")).toObject();
        }
        return {};
    }

    TestConnectEnvironment env;
    ManualClock clock;
};

} // namespace vexo::test
