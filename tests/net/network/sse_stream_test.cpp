/*
 * Follows the push subscription from opening it, through reading its chunks and turning them into
 * events, to giving the connection back. Chunks are either fed by hand to a frame parser, with
 * finish called after the last one, or pulled through a record stream that parses them itself. The
 * gateway's count of open subscriptions shows when a stream is held and when it has really gone,
 * so tests wait on it rather than on the client's view.
 */
#include "network/http_byte_stream.h"
#include "network/http_client.h"
#include "network/sse_frame_parser.h"
#include "network/sse_record_stream.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/push_state.h"

#include <QTimer>

using namespace vexo;
using vexo::test::waitUntil;

class SilentPushStream : public vexo::test::HttpManagerFixture
{
protected:
    // Signs in and subscribes; the stream, once the gateway holds the subscription, or none.
    std::shared_ptr<HttpByteStream> subscribe()
    {
        signIn(QStringLiteral("10001"));
        const HttpStreamResult result = run(http().getStream());
        if (!result.ok()) {
            // ASSERT cannot be used in a function that returns a value, so the failure is recorded
            // and null returned; callers must check for it before reading.
            ADD_FAILURE() << "subscription failed: " << (result.error ? result.error->message.toStdString() : "");
            return nullptr;
        }
        if (!waitUntil([&] { return push().openCount() == 1; })) {
            ADD_FAILURE() << "the gateway never held the subscription";
            return nullptr;
        }
        return result.stream;
    }

    gateway::PushState &push() { return gateway().areaState<gateway::PushState>(); }
};

TEST_F(SilentPushStream, EventsArriveThroughTheSubscriptionUntilTheGatewayCloses)
{
    const std::shared_ptr<HttpByteStream> stream = subscribe();
    ASSERT_TRUE(stream);
    EXPECT_EQ(QString::fromUtf8(gateway().requestLog().constLast().value("accept")), QStringLiteral("text/event-stream"));
    push().broadcast("event: notice\ndata: {\"id\":1}\n\n");
    push().broadcast("data: two\n\n");

    SseFrameParser parser;
    QList<SseEvent> events;
    // Fires from the event loop while a read is waiting. Without this close the subscription stays
    // open and the loop below never gets its end.
    QTimer::singleShot(300, [this] { push().closeAll(); });
    while (auto chunk = run(stream->next()))
        events += parser.feed(*chunk).toEvents();
    events += parser.finish().toEvents();
    // Two broadcasts yield three events, since the gateway's opening comment comes through first
    // as a keepalive.
    ASSERT_EQ(events.size(), 3);
    EXPECT_TRUE(SseFrameParser::isKeepalive(events[0]));
    EXPECT_EQ(events[1].value("event"), QStringLiteral("notice"));
    EXPECT_EQ(events[1].value("data"), QStringLiteral("{\"id\":1}"));
    EXPECT_EQ(events[2].value("data"), QStringLiteral("two"));
}

// Qt opens at most six connections to one host per access manager. Streams held open past that many
// must neither wait themselves nor hold back an ordinary request, which would otherwise wait for a
// connection until its connect time-out.
TEST_F(SilentPushStream, HeldOpenStreamsNeverHoldBackOtherRequests)
{
    timeoutMs = 3000;
    signIn(QStringLiteral("10001"));
    const int count = 2 * HttpClient::kStreamsPerManager + 1;
    std::vector<std::shared_ptr<HttpByteStream>> streams;
    for (int i = 0; i < count; ++i) {
        const HttpStreamResult result = run(http().getStream());
        ASSERT_TRUE(result.ok()) << "stream " << i << ": " << (result.error ? result.error->message.toStdString() : "");
        streams.push_back(result.stream);
    }
    ASSERT_TRUE(waitUntil([&] { return push().openCount() == count; }));

    const HttpResult plain = run(http().get(QStringLiteral("/quarnasst-account/tokens")));
    ASSERT_TRUE(plain.ok()) << plain.error->message.toStdString();
    EXPECT_EQ(gateway().requestsTo(QStringLiteral("/quarnasst-account/tokens")).size(), 1);
    EXPECT_EQ(push().openCount(), count) << "every stream is still held open";

    // Streams that end give their place back: new ones still open at once.
    streams.resize(2);
    // The resize dropped the last references to all but two streams. Waiting until the gateway
    // sees them go ensures that the new ones are opened after places were freed.
    ASSERT_TRUE(waitUntil([&] { return push().openCount() == 2; }));
    for (int i = 0; i < HttpClient::kStreamsPerManager; ++i) {
        const HttpStreamResult result = run(http().getStream());
        ASSERT_TRUE(result.ok()) << "stream " << i << " after the others ended";
        streams.push_back(result.stream);
    }
    EXPECT_TRUE(waitUntil([&] { return push().openCount() == 2 + HttpClient::kStreamsPerManager; }));
}

TEST_F(SilentPushStream, WithoutASessionNothingIsSent)
{
    const HttpStreamResult result = run(http().getStream());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message, QStringLiteral("Missing user session"));
    // The error is raised before any request leaves, as the empty log shows; this test never calls
    // signIn.
    EXPECT_TRUE(gateway().requestLog().isEmpty());
}

TEST_F(SilentPushStream, RecordStreamEndsAtOnceWithTheParsersErrorAndCancelsTheBody)
{
    const std::shared_ptr<HttpByteStream> stream = subscribe();
    ASSERT_TRUE(stream);
    push().broadcast("data: kept\n\n");
    // This frame has no line end and comes to 106 bytes, 6 for the field prefix and 100 of filler,
    // over the parser's limit of 64. The 12 bytes of the frame before it fit.
    push().broadcast("data: " + QByteArray(100, 'x'));

    // The test's own pointer keeps the stream alive throughout, so the count reaches zero at the
    // end through the record stream's cancel, not through a dropped reference.
    SseRecordStream records(stream, SseFrameParser(64));
    QList<SseEvent> events;
    while (auto batch = run(records.next()))
        events += batch->toEvents();
    ASSERT_TRUE(records.error().has_value());
    EXPECT_TRUE(records.error()->contains(QStringLiteral("exceeds"))) << records.error()->toStdString();
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(SseFrameParser::isKeepalive(events[0]));
    EXPECT_EQ(events[1].value("data"), QStringLiteral("kept"));
    EXPECT_FALSE(run(records.next()).has_value());
    // The body is cancelled, not drained: the gateway sees the subscription go.
    EXPECT_TRUE(waitUntil([&] { return push().openCount() == 0; }));
}

TEST_F(SilentPushStream, RecordStreamReadsTheUnterminatedLastFrameAtTheEnd)
{
    const std::shared_ptr<HttpByteStream> stream = subscribe();
    ASSERT_TRUE(stream);
    push().broadcast("data: last");
    // No blank line follows the frame, so only the close can complete it; the delay lets reading
    // start first.
    QTimer::singleShot(300, [this] { push().closeAll(); });

    SseRecordStream records(stream);
    QList<SseEvent> events;
    while (auto batch = run(records.next()))
        events += batch->toEvents();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.constLast().value("data"), QStringLiteral("last"));
}
