#pragma once

#include "mock/manual_clock.h"
#include "tests/net/meeting/test_connect_environment.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/speech_recognition_hub.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

namespace vexo::test {

// One 320 ms frame at speech level or silent, as the recorder hands it over.
inline QString speechFrame(bool loud = true)
{
    return QString::fromLatin1(QByteArray(gateway::SpeechRecognitionHub::frameBytes, loud ? char(0x30) : char(0)).toBase64());
}

// The in-process stand-in with a signed-in user's handshake headers, on simulated time.
class SpeechFixture : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        env.userToken = issueToken(env.userId);
    }

    gateway::SpeechRecognitionHub &hub() { return *gateway().findChild<gateway::SpeechRecognitionHub *>(); }
    // Lets real sockets deliver what is in flight without moving simulated time.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        waitUntil([] { return false; }, 3);
    }
    // Moves simulated time in steps, letting the sockets work between them.
    void advance(qint64 ms, qint64 step = 500)
    {
        for (qint64 done = 0; done < ms; done += step) {
            clock.advanceBy(qMin(step, ms - done));
            settle();
        }
    }

    TestConnectEnvironment env;
    ManualClock clock;
};

} // namespace vexo::test
