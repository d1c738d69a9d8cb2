// The capture streams of the sound server read at the pace of its fragments: a reader wakes about
// once a fragment and gets all that waits, however small the pieces the server sends, and every
// byte of the stream still reaches it. The connection's own loop thread keeps the same pace.

#include "pulse_test_support.h"

#include "platform/audio/audio_system.h"
#include "tests/support/thread_sleeps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using Stream = vexo::audio::PacketCaptureStream;

struct ReadPace
{
    int wakes = 0;
    qint64 loopSleeps = 0;
    int packets = 0;
    qint64 bytes = 0;
    double seconds = 0;
};

// Reads the way the capture threads do, for `seconds` after the stream first delivered.
ReadPace readFor(Stream &stream, double seconds)
{
    ReadPace pace;
    QByteArray packet;
    auto drain = [&](bool count) {
        qsizetype size = 0;
        while (stream.nextPacketSize(size) == Stream::Status::Ok && size > 0) {
            bool silent = false;
            if (stream.readPacket(packet, silent) != Stream::Status::Ok)
                return;
            if (count) {
                ++pace.packets;
                pace.bytes += packet.size();
            }
        }
    };
    // An idle null sink starts late: wait for the first packet, then settle for a moment.
    EXPECT_TRUE(vexo::test::waitFor([&] {
        qsizetype size = 0;
        stream.waitForPacket(50);
        return stream.nextPacketSize(size) == Stream::Status::Ok && size > 0;
    }, 8000));
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < settle) {
        drain(false);
        stream.waitForPacket(50);
    }
    drain(false);
    const qint64 loopSleepsBefore = vexo::test::threadSleeps("pulse-loop");
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        stream.waitForPacket(50);
        ++pace.wakes;
        drain(true);
    }
    pace.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pace.loopSleeps = vexo::test::threadSleeps("pulse-loop") - loopSleepsBefore;
    return pace;
}

struct PaceCase
{
    const char *name;
    std::function<std::unique_ptr<Stream>(vexo::audio::AudioSystem &, QString *)> open;
};

TEST(PulseCaptureStream, ReadsOnceAFragmentAndLosesNothing)
{
    // The tone keeps the null sink rendering in small blocks, so its monitor arrives in pieces.
    vexo::test::TonePlayer tone(440.0);
    const PaceCase cases[] = {
        {"loopback of the default sink", [](vexo::audio::AudioSystem &system, QString *why) { return system.openLoopback(why); }},
        {"sine source at 16 kHz mono",
         [](vexo::audio::AudioSystem &system, QString *why) { return system.openMicrophone({}, 16000, 1, why); }},
    };
    for (const PaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto system = vexo::audio::createPulseAudioSystem(QStringLiteral("vexo-tests"));
        QString why;
        std::unique_ptr<Stream> stream = c.open(*system, &why);
        ASSERT_TRUE(stream) << why.toStdString();
        const vexo::audio::StreamFormat format = stream->format();
        const ReadPace pace = readFor(*stream, 2.0);
        const double expectedBytes = double(format.sampleRate) * format.frameBytes() * pace.seconds;
        // Every byte of real time arrives (the bounds leave room for a burst at either end).
        EXPECT_GT(double(pace.bytes), 0.8 * expectedBytes);
        EXPECT_LT(double(pace.bytes), 1.2 * expectedBytes);
        // 80 ms fragments are 12.5 a second; a reader woken for each of the server's pieces wakes
        // several times as often.
        EXPECT_LE(pace.wakes, int(35 * pace.seconds)) << pace.packets << " packets";
        EXPECT_LE(pace.packets, int(35 * pace.seconds));
        // The server's pieces come every few milliseconds behind the tone's short buffer; a loop
        // that slept between each of them would sleep well over a hundred times a second.
        EXPECT_LE(pace.loopSleeps, qint64(40 * pace.seconds));
    }
}

} // namespace
