// How the recording window ties its live session to the window's other services: the window's
// connectivity verdict drives the session's recovery. Against the in-process stand-in gateway.

#include "pages/record/meeting_record_window_session.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/connectivity_service.h"
#include "tests/net/recording/record_session_harness.h"

namespace vexo {
namespace {

using test::waitUntil;

// The platform always reports a link; the probe alone decides.
class LinkAlwaysUp final : public ConnectivityService
{
public:
    QCoro::Task<QStringList> checkConnectivity() override { co_return QStringList{QStringLiteral("wifi")}; }
};

class RecordWindowWiringTest : public test::RecordSessionFixture
{
protected:
    void SetUp() override
    {
        test::RecordSessionFixture::SetUp();
        monitor = std::make_unique<ConnectivityMonitor>(
            link, [this]() -> QCoro::Task<bool> { co_return networkUsable; }, clock);
        monitor->start();
        ASSERT_TRUE(waitUntil([&] { return monitor->status() == NetworkConnectivityStatus::online; }));
    }
    void TearDown() override
    {
        monitor.reset();
        test::RecordSessionFixture::TearDown();
    }

    LinkAlwaysUp link;
    std::unique_ptr<ConnectivityMonitor> monitor;
};

// The network goes while recording and comes back: the window's verdict turning online brings the
// live stream back by itself, and the frames captured meanwhile are kept for the backfill.
TEST_F(RecordWindowWiringTest, TheNetworkComingBackResumesTheLiveStreamWithoutATap)
{
    followMeetingRecordConnectivity(*monitor, *session);
    ASSERT_TRUE(startRecording());
    capture.feed(10);
    flushWire();
    const QString meetingId = session->meetingId().value_or(QString());
    ASSERT_FALSE(meetingId.isEmpty());

    networkUsable = false;
    hub().refuseHandshakes(503);
    hub().dropAll();
    ASSERT_TRUE(waitUntil([&] { return session->networkOffline(); }));
    monitor->refresh();
    ASSERT_TRUE(waitUntil([&] { return monitor->status() == NetworkConnectivityStatus::offline; }));
    capture.feed(20);

    networkUsable = true;
    hub().refuseHandshakes(0);
    monitor->reportReachable();
    ASSERT_TRUE(waitUntil([&] { return !session->networkOffline() && client->canSendAudio(); }, 5000));
    EXPECT_EQ(session->meetingId(), meetingId);
    EXPECT_FALSE(session->reconnectFailed());
    const int sent = session->sentFrameCount();
    capture.feed(5);
    EXPECT_EQ(session->sentFrameCount(), sent + 5);
}

} // namespace
} // namespace vexo
