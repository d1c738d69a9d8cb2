// A stored object read at any position over https, as the media player reads a recording.

#include "network/ranged_http_stream.h"
#include "network/extra_trust.h"
#include "tests/support/extra_trust_scope.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/object_store_state.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace vexo {
namespace {

using gateway::ObjectStoreState;
using test::waitUntil;

class RangedHttpStreamFixture : public test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        ASSERT_TRUE(gateway().listenLocalTls());
    }

    // Stores the bytes; their signed https address.
    QUrl store(const QString &key, const QByteArray &bytes)
    {
        auto &state = gateway().areaState<ObjectStoreState>();
        state.objects.insert(key, ObjectStoreState::Object(bytes, "audio/mp4", gateway::ossEtagOf(bytes)));
        return ObjectStoreState::signedGetUrl(gateway().tlsBaseUrl(), key, QDateTime::currentSecsSinceEpoch() + 3600);
    }

    // Runs the read on a thread of its own, as the player does, while this one serves the store.
    template<typename Read>
    auto offThread(Read read)
    {
        auto result = std::async(std::launch::async, std::move(read));
        EXPECT_TRUE(waitUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
        return result.get();
    }

    [[nodiscard]] int getsOf(const QString &key)
    {
        int count = 0;
        for (const auto &request : gateway().requestLog())
            count += request.methodName() == QLatin1String("GET") && request.path().endsWith(key);
        return count;
    }

    static QByteArray patterned(qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 7919 + (i >> 11)) & 0xff);
        return bytes;
    }

    // What the stream gives from `at`, `count` bytes asked for, in the reads a demuxer makes.
    static QByteArray readAt(RangedHttpStream &stream, qint64 at, qint64 count)
    {
        if (!stream.seek(at))
            return "seek failed";
        QByteArray out;
        while (out.size() < count) {
            const QByteArray piece = stream.read(std::min<qint64>(32768, count - out.size()));
            if (piece.isEmpty())
                break;
            out += piece;
        }
        return out;
    }
};

// Every position reads the object's own bytes, from a store that honours ranges and from one that
// sends the whole object each time; a step back within what is kept, or a short step ahead, takes
// no new request, a jump far ahead or back does.
TEST_F(RangedHttpStreamFixture, EveryPositionReadsTheObjectsBytesWhereverTheReaderJumps)
{
    const test::ExtraTrustScope trust(gateway().certificatePem());
    ASSERT_TRUE(trust.ok());
    constexpr qint64 kSize = 7 * 1024 * 1024 + 333;
    const QByteArray bytes = patterned(kSize);
    for (const bool rangesHonoured : {true, false}) {
        SCOPED_TRACE(rangesHonoured ? "ranges honoured" : "ranges ignored");
        const QString key = QStringLiteral("quarnasst/stream-%1.m4a").arg(rangesHonoured);
        const QUrl url = store(key, bytes);
        if (!rangesHonoured)
            gateway().areaState<ObjectStoreState>().addFault(
                {.action = ObjectStoreState::Fault::Action::ignoreRange, .kind = ObjectStoreState::Kind::get, .count = 1000});
        RangedHttpStream stream(url, extraTrustConfiguration());
        EXPECT_EQ(offThread([&] { return stream.size(); }), kSize);

        // The index at the end first, then the samples from the start, as an m4a is opened.
        EXPECT_TRUE(offThread([&] { return readAt(stream, kSize - 40000, 40000); }) == bytes.right(40000));
        const int afterEnd = stream.fetchesStarted();
        EXPECT_EQ(afterEnd, 2);
        EXPECT_TRUE(offThread([&] { return readAt(stream, 0, 3 * 1024 * 1024); }) == bytes.left(3 * 1024 * 1024));
        EXPECT_EQ(stream.fetchesStarted(), afterEnd + 1);
        // Back a little and a little ahead: what is kept and what comes next.
        EXPECT_TRUE(offThread([&] { return readAt(stream, 3 * 1024 * 1024 - 100000, 50000); })
                    == bytes.mid(3 * 1024 * 1024 - 100000, 50000));
        EXPECT_TRUE(offThread([&] { return readAt(stream, 3 * 1024 * 1024 + 200000, 50000); })
                    == bytes.mid(3 * 1024 * 1024 + 200000, 50000));
        EXPECT_EQ(stream.fetchesStarted(), afterEnd + 1);
        // Far back, then past the end.
        EXPECT_TRUE(offThread([&] { return readAt(stream, 1000, 1000); }) == bytes.mid(1000, 1000));
        EXPECT_EQ(stream.fetchesStarted(), afterEnd + 2);
        EXPECT_TRUE(offThread([&] { return readAt(stream, kSize, 100); }).isEmpty());
        EXPECT_EQ(getsOf(key), stream.fetchesStarted());
    }
}

// A store whose certificate the app has not been told to trust is never read: not with nothing
// named, not with another server's authority named.
TEST_F(RangedHttpStreamFixture, AStoreWithACertificateTheAppDoesNotTrustIsNeverRead)
{
    gateway::GatewayServer other;
    ASSERT_TRUE(other.listenLocalTls());
    const QUrl url = store(QStringLiteral("quarnasst/untrusted.m4a"), patterned(100000));
    for (const bool otherNamed : {false, true}) {
        SCOPED_TRACE(otherNamed ? "another authority named" : "nothing named");
        std::optional<test::ExtraTrustScope> trust;
        if (otherNamed) {
            ASSERT_TRUE(trust.emplace(other.certificatePem()).ok());
        }
        RangedHttpStream stream(url, extraTrustConfiguration());
        const auto [length, read] = offThread([&] { return std::pair(stream.size(), stream.read(1000)); });
        EXPECT_EQ(length, 0);
        EXPECT_TRUE(read.isEmpty());
        EXPECT_FALSE(stream.errorString().isEmpty());
        EXPECT_EQ(getsOf(QStringLiteral("untrusted.m4a")), 0) << "a request went through";
    }
}

// A read that waits on a store slow to answer ends at once when the stream is aborted, as a player
// closing in the middle of its read needs; a store that never sends ends it at the stall bound.
TEST_F(RangedHttpStreamFixture, AWaitingReadEndsOnAnAbortAndAtTheStallBound)
{
    const test::ExtraTrustScope trust(gateway().certificatePem());
    ASSERT_TRUE(trust.ok());
    const QUrl url = store(QStringLiteral("quarnasst/slow.m4a"), patterned(100000));
    for (const bool aborted : {true, false}) {
        SCOPED_TRACE(aborted ? "aborted" : "stalled");
        gateway().areaState<ObjectStoreState>().addFault(
            {.action = ObjectStoreState::Fault::Action::delay, .kind = ObjectStoreState::Kind::get, .count = 1, .delayMs = 8000});
        RangedHttpStream stream(url, extraTrustConfiguration(), std::chrono::milliseconds(aborted ? 20000 : 800));
        QElapsedTimer waited;
        waited.start();
        auto read = std::async(std::launch::async, [&] { return stream.read(1000); });
        if (aborted) {
            EXPECT_FALSE(waitUntil([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 300));
            stream.abort();
        }
        EXPECT_TRUE(waitUntil([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
        EXPECT_TRUE(read.get().isEmpty());
        EXPECT_LT(waited.elapsed(), 4000);
    }
}

} // namespace
} // namespace vexo
