/*
 * Records a meeting over the live stream and then reads it back over REST, to check that both
 * sides see the same stored data. The fixture's client and listener drive the stream;
 * restConfig(), restHooks() and restFor() build a REST service for the same user and gateway. The
 * stop acknowledgement has to arrive before the REST calls, since it marks the end of the live
 * part.
 */
#include "i18n/message_facility.h"
#include "network/http_manager.h"
#include "services/meeting/meeting_service.h"
#include "tests/net/meeting/meeting_stream_harness.h"

#include <cstring>

namespace vexo {
namespace {

// A frame at speech level, so the stand-in transcribes it.
QByteArray loud(int index)
{
    QByteArray pcm(int(kMeetingFrameBytes), char(0x30));
    // The index overwrites the first bytes, so no two frames are identical; the frame must be at
    // least as long as an int.
    std::memcpy(pcm.data(), &index, sizeof index);
    return pcm;
}

class MeetingLiveStoreTest : public test::MeetingStreamFixture
{
protected:
    // The REST calls of the same user the live session belongs to.
    std::unique_ptr<MeetingService> restFor(HttpManager &http) { return std::make_unique<MeetingService>(http, [this] { return userId; }, texts); }
    HttpHooks restHooks()
    {
        HttpHooks hooks;
        // Without a user the id becomes an empty string, because the hook returns a plain string
        // and not an optional.
        hooks.headers.userId = [this] { return userId.value_or(QString()); };
        hooks.headers.userToken = [this] { return env.userToken; };
        return hooks;
    }
    HttpConfig restConfig()
    {
        HttpConfig c;
        c.baseUrl = baseUrl().toString();
        return c;
    }

    MessageFacility texts;
};

TEST_F(MeetingLiveStoreTest, AMeetingRecordedLiveIsListedWithWhatWasTranscribed)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    // Each frame is stamped with its start time, so the twelve frames follow one another without
    // gaps.
    for (int i = 0; i < 12; ++i)
        client->offerAudioFrame(i * kMeetingFrameMs, loud(i));
    // Waits for a transcribed segment before stopping, so the stored detail has text to compare.
    ASSERT_TRUE(test::waitUntil([&] { return listener.segments >= 1; }));
    // The argument decides whether the meeting is kept: 1 here leaves it listed, while 0 in the
    // next test leaves nothing.
    client->sendStop(1);
    ASSERT_TRUE(test::waitUntil([&] { return listener.stopAcks == 1; }));

    HttpManager http([this] { return restConfig(); }, restHooks());
    http.refreshHeaderCache();
    const std::unique_ptr<MeetingService> rest = restFor(http);
    const MeetingPage page = QCoro::waitFor(rest->fetchMeetings(1, 1));
    ASSERT_FALSE(page.errorMessage.has_value()) << page.errorMessage->toStdString();
    ASSERT_EQ(page.items.size(), 1);
    const QString meetingId = listener.meetingIds.constLast();
    EXPECT_EQ(page.items.first().meetingId, meetingId);

    const MeetingDetailResult detail = QCoro::waitFor(rest->fetchMeetingDetail(meetingId));
    ASSERT_TRUE(detail.detail.has_value());
    // The stored segment count must equal the number the listener received live, so none was lost
    // or doubled.
    ASSERT_EQ(detail.detail->segments.size(), listener.segments);
    EXPECT_TRUE(detail.detail->segments.first().text.startsWith(QStringLiteral("Speech")));
}

TEST_F(MeetingLiveStoreTest, AMeetingStoppedWithoutSavingIsGone)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    client->sendStop(0);
    ASSERT_TRUE(test::waitUntil([&] { return listener.stopAcks == 1; }));
    HttpManager http([this] { return restConfig(); }, restHooks());
    http.refreshHeaderCache();
    const std::unique_ptr<MeetingService> rest = restFor(http);
    EXPECT_TRUE(QCoro::waitFor(rest->fetchMeetings(1, 1)).items.isEmpty());
    // Both values of the second argument are tried, so the meeting cannot remain in the other
    // listing.
    EXPECT_TRUE(QCoro::waitFor(rest->fetchMeetings(1, 0)).items.isEmpty());
}

} // namespace
} // namespace vexo
