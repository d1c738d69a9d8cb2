// A face-to-face conversation through the signed-in main window, with this machine's RTC engine on
// the window's channels: the microphone comes from the private sound server, the stand-in's relay
// hears it, and its spoken answer is played back into the server's default sink.

#include "host/desktop_permissions_channel.h"
#include "host/ding_rtc_channel.h"
#include "pages/translation/face_to_face_translation_page.h"
#include "platform/engine/engine_messenger.h"
#include "tests/audio/media/pulse_test_support.h"
#include "tests/ui/shell/signed_in_window_fixture.h"
#include "tools/gateway/rtc_relay_hub.h"
#include "tools/gateway/speech_synthesis_hub.h"
#include "tools/gateway/translation_hub.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using vexo::test::TonePlayer;

constexpr int kRemoteRate = 24000;
// 24000 / 50 gives 480 samples, so one read from the recording stream is 960 bytes of 16-bit mono.
constexpr int kBlockSamples = kRemoteRate / 50; // 20 ms

// The monitor of a sink in 20 ms blocks, each reduced to its level, until stopped.
class SinkMonitor
{
public:
    // The recorder thread starts with the object and keeps the raw name pointer, so the string has
    // to stay valid until the stream is opened. The tests pass string literals.
    explicit SinkMonitor(const char *monitor)
        : m_thread([this, monitor] { run(monitor); })
    {
    }
    ~SinkMonitor()
    {
        // run() looks at the flag only between reads, so the join lasts until the read in progress
        // returns.
        m_stop = true;
        m_thread.join();
    }
    // Turns true once the first block is stored and never goes back. If the stream could not be
    // opened it stays false, and a test waiting for it times out instead of reading an empty
    // recording as silence.
    [[nodiscard]] bool live() const { return m_live.load(); }
    // Blocks above the level since the monitor started.
    [[nodiscard]] int loudBlocks(double level) const
    {
        // The recorder thread may be appending, and so reallocating the vector, while a test
        // counts.
        std::lock_guard lock(m_mutex);
        int loud = 0;
        for (double block : m_levels)
            loud += block > level ? 1 : 0;
        return loud;
    }

private:
    void run(const char *monitor)
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kRemoteRate), 1};
        // The fields set to -1 take the server's defaults. Only the last, the fragment size, is
        // fixed: at 960 bytes the server delivers every 20 ms instead of in large, late chunks.
        const pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(kBlockSamples * 2)};
        int error = 0;
        pa_simple *stream = pa_simple_new(nullptr, "vexo-tests", PA_STREAM_RECORD, monitor, "monitor", &spec, nullptr, &attr, &error);
        if (!stream)
            return;
        std::vector<int16_t> block(kBlockSamples);
        while (!m_stop.load()) {
            if (pa_simple_read(stream, block.data(), block.size() * 2, &error) != 0)
                break;
            // The level is worked out before the lock is taken, so a counting test is held up only
            // for the append.
            const double level = vexo::test::rms(block);
            {
                std::lock_guard lock(m_mutex);
                m_levels.push_back(level);
            }
            // Set after the append, so a live monitor has at least one level stored.
            m_live = true;
        }
        pa_simple_free(stream);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_live{false};
    mutable std::mutex m_mutex;
    std::vector<double> m_levels;
    // Declared last because members are initialised in this order: the flags, mutex and vector
    // must exist before the thread runs and uses them.
    std::thread m_thread;
};

// A sentence spoken by espeak-ng into a WAV file; false when the program is missing or fails.
bool speakToFile(const QString &text, const QString &path)
{
    QProcess speaker;
    speaker.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, text});
    // waitForFinished() is also false when the program could not be started, so a missing program
    // and a failed run give the same result. The size check refuses a file that is no longer than
    // a plain 44-byte WAV header.
    return speaker.waitForFinished(20000) && speaker.exitStatus() == QProcess::NormalExit && speaker.exitCode() == 0
           && QFileInfo(path).size() > 44;
}

// How long a spoken WAV is loud, counted in 20 ms blocks at the relay's speech level.
double loudSecondsOf(const QString &path)
{
    QFile file(path);
    // Zero fails the caller's minimum length check, so an unreadable file cannot pass as a short
    // sentence.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray wav = file.readAll();
    const QByteArray pcm = vexo::gateway::SpeechSynthesisHub::pcmFromSpeechWav(wav);
    // A 50th of a second in samples, times two bytes each. A shorter remainder at the end of the
    // clip is not counted.
    const qsizetype block = vexo::gateway::SpeechSynthesisHub::sampleRate / 50 * 2;
    int loud = 0;
    for (qsizetype at = 0; at + block <= pcm.size(); at += block)
        loud += vexo::test::rms(vexo::test::samplesOf(pcm.mid(at, block))) >= vexo::gateway::RtcRelayHub::speechLevel ? 1 : 0;
    // Each loud block stands for 0.02 s, so 75 of them give 1.5 s.
    return loud * 0.02;
}

// The signed-in main window whose channels carry what the desktop host registers for them: the
// permissions channel over the live sound server and the RTC engine the host makes for the gateway.
class FaceToFaceRelayFixture : public SignedInWindowFixture
{
protected:
    // The window gets the app side of the messenger and the host channels below sit on its native
    // side, so the page's calls reach the real channels.
    vexo::engine::BinaryMessenger *windowMessenger() override { return &messenger.appSide(); }
    void prepareGateway() override
    {
        // The host finds the relay through the gateway the run names.
        previousGatewayUrl = qgetenv("VEXO_GATEWAY_URL");
        // Set before the engine is created, so this test's address is in place whenever the engine
        // looks it up.
        qputenv("VEXO_GATEWAY_URL", baseUrl().toString().toUtf8());
        permissions = std::make_unique<vexo::host::DesktopPermissionsChannel>(messenger.nativeSide(), vexo::host::systemPermissionSources());
        rtc = std::make_unique<vexo::host::DingRtcChannel>(messenger.nativeSide(), vexo::host::DingRtcChannel::createDefaultEngine());
    }
    void TearDown() override
    {
        // The base fixture is taken down while both channels still exist. The channels go next,
        // before the messenger they were built on, which is a member and lives until the fixture
        // is destroyed.
        SignedInWindowFixture::TearDown();
        rtc.reset();
        permissions.reset();
        qputenv("VEXO_GATEWAY_URL", previousGatewayUrl);
    }
    // Null while another kind of page is showing, which is why the tests check it right after
    // navigating.
    FaceToFaceTranslationPage *page() const { return qobject_cast<FaceToFaceTranslationPage *>(shell()->currentPage()); }
    vexo::gateway::TranslationHub &hub() { return *gateway().findChild<vexo::gateway::TranslationHub *>(); }
    vexo::gateway::RtcRelayHub &relay() { return *gateway().findChild<vexo::gateway::RtcRelayHub *>(); }
    // Counts over the hub's whole log so far, not just since the last call.
    int stops()
    {
        int count = 0;
        for (const QString &frame : hub().rawLog())
            count += frame.contains(QLatin1String("REQ_TRANSLATE_STOP")) ? 1 : 0;
        return count;
    }
    // Text and state must match in the same row, so a live row stops matching once it turns final.
    // The character after the number matters in the search text: "utterance 1 (" does not match
    // "utterance 10 (".
    bool hasRow(const QString &part, bool final)
    {
        for (const AsrTextData &row : page()->rows()) {
            if (row.isFinal() == final && row.sourceText().contains(part))
                return true;
        }
        return false;
    }

    // Declared before the channels so that it is destroyed after them.
    vexo::engine::EngineMessenger messenger;
    std::unique_ptr<vexo::host::DesktopPermissionsChannel> permissions;
    std::unique_ptr<vexo::host::DingRtcChannel> rtc;
    QByteArray previousGatewayUrl;
    // Speech is played into the second sink, whose monitor is the microphone; the relay's answer
    // goes to the default sink, so the two never mix.
    vexo::test::DefaultSourceRestore sourceRestore;
};

TEST_F(FaceToFaceRelayFixture, SpeechIntoTheMicrophoneIsHeardTranslatedAndAnsweredAloudUntilStop)
{
    // The source is switched before the conversation starts, so it is in place when the microphone
    // is opened. Reading it back ends the test here if the server did not take the change.
    vexo::test::pactl({QStringLiteral("set-default-source"), QStringLiteral("vexo_sink_b.monitor")});
    ASSERT_EQ(vexo::test::defaultSource(), QStringLiteral("vexo_sink_b.monitor"));
    SinkMonitor played("vexo_sink_a.monitor");
    // Without a running recorder, the later check for zero loud blocks would pass whatever was
    // played.
    ASSERT_TRUE(waitUntil([&] { return played.live(); }, 10000));

    emit shell()->sidebar()->navRequested(QStringLiteral("translation"));
    ASSERT_NE(page(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return page()->socket().state() == WsConnectionState::connected; }, 10000));
    click(page()->findChild<QToolButton *>(QStringLiteral("face-to-face-start")));
    ASSERT_TRUE(waitUntil([&] { return page()->phase() == FaceToFaceTranslationPage::Phase::translating; }, 15000))
        << "phase " << int(page()->phase());
    EXPECT_EQ(relay().joinedCount(), 1) << "the window's engine joined the chat's channel";
    EXPECT_EQ(played.loudBlocks(300), 0) << "nothing is played before anyone spoke";

    {
        // The block limits the player's life: the final row awaited after it depends on the tone
        // having ended.
        TonePlayer speaking(440, "vexo_sink_b");
        ASSERT_TRUE(waitUntil([&] { return hasRow(QStringLiteral("utterance 1 …"), false); }, 10000))
            << "the live text of a stretch still spoken";
        snapshot(QStringLiteral("face-to-face-live-text"));
        // Keeps the tone going after the live text appeared, so that the stretch is well over the
        // one second checked below.
        QTest::qWait(1200);
    }
    ASSERT_TRUE(waitUntil([&] { return hasRow(QStringLiteral("utterance 1 ("), true); }, 10000)) << "the stretch ended in silence";
    ASSERT_EQ(page()->rows().size(), 1) << "the live row became the final one";
    const QString heard = page()->rows().first().sourceText();
    // Takes what follows the first bracket, up to the next space: "utterance 1 (2.4 s)" gives "2.4
    // s)" and then 2.4. A text without a bracket gives 0 and fails the lower bound.
    const double seconds = heard.section(QLatin1Char('('), 1).section(QLatin1Char(' '), 0, 0).toDouble();
    EXPECT_GT(seconds, 1.0) << heard.toStdString() << ": the microphone's audio reached the relay as it was spoken";
    EXPECT_LT(seconds, 6.0) << heard.toStdString();
    // Ten blocks are 200 ms of sound above the level, so a single click is not taken for an
    // answer.
    ASSERT_TRUE(waitUntil([&] { return played.loudBlocks(300) >= 10; }, 10000)) << "the relay's spoken answer is heard on the default sink";

    const qint64 micBytes = relay().micBytesReceived();
    EXPECT_GT(micBytes, 16000 * 2) << "more than a second of microphone audio";
    VexoButton *stop = page()->findChild<VexoButton *>(QStringLiteral("face-to-face-stop"));
    ASSERT_NE(stop, nullptr);
    click(stop);
    ASSERT_TRUE(waitUntil([&] { return stops() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return relay().joinedCount() == 0; }, 10000)) << "the channel was left";
    EXPECT_EQ(page()->phase(), FaceToFaceTranslationPage::Phase::init);
    // Read only after the channel was left, so audio still on its way when stop was clicked does
    // not count against the check.
    const qint64 afterStop = relay().micBytesReceived();
    QTest::qWait(600);
    EXPECT_EQ(relay().micBytesReceived(), afterStop) << "the microphone is no longer sent";
}

// A conversation spoken aloud: two sentences of real speech are played into the sink whose monitor
// the window records, with a pause between them. Each reaches the relay as it is spoken, becomes one
// final row in its turn (live text first), and each is answered aloud on the default sink.
TEST_F(FaceToFaceRelayFixture, TwoSpokenSentencesBecomeTwoTranslatedTurnsEachAnsweredAloud)
{
    QTemporaryDir speech;
    const QString first = speech.filePath(QStringLiteral("first.wav"));
    const QString second = speech.filePath(QStringLiteral("second.wav"));
    // Decided before the default source is touched or a conversation is opened.
    if (!speakToFile(QStringLiteral("Good morning, could you tell me the way to the railway station"), first)
        || !speakToFile(QStringLiteral("Thank you very much for your help today"), second))
        GTEST_SKIP() << "espeak-ng is not installed";
    // The expected lengths are measured from the clips themselves, with the relay's own speech
    // level, so they follow whatever pace the installed voice has.
    const double firstLoud = loudSecondsOf(first);
    const double secondLoud = loudSecondsOf(second);
    ASSERT_GT(firstLoud, 1.0);
    ASSERT_GT(secondLoud, 0.8);

    vexo::test::pactl({QStringLiteral("set-default-source"), QStringLiteral("vexo_sink_b.monitor")});
    ASSERT_EQ(vexo::test::defaultSource(), QStringLiteral("vexo_sink_b.monitor"));
    SinkMonitor played("vexo_sink_a.monitor");
    ASSERT_TRUE(waitUntil([&] { return played.live(); }, 10000));

    emit shell()->sidebar()->navRequested(QStringLiteral("translation"));
    ASSERT_NE(page(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return page()->socket().state() == WsConnectionState::connected; }, 10000));
    click(page()->findChild<QToolButton *>(QStringLiteral("face-to-face-start")));
    ASSERT_TRUE(waitUntil([&] { return page()->phase() == FaceToFaceTranslationPage::Phase::translating; }, 15000))
        << "phase " << int(page()->phase());

    // Live rows are left out, so the size is the number of finished turns. The rows are copied
    // into a list of their own.
    const auto finalRows = [&] {
        QList<AsrTextData> out;
        for (const AsrTextData &row : page()->rows()) {
            if (row.isFinal())
                out << row;
        }
        return out;
    };
    // Returns while the clip is still playing, so the test can watch the live text. Destroying a
    // running QProcess kills it, so the caller keeps the pointer until playback has ended.
    const auto speak = [&](const QString &wav) {
        auto player = std::make_unique<QProcess>();
        player->start(QStringLiteral("paplay"), {QStringLiteral("--device=vexo_sink_b"), wav});
        return player;
    };
    const auto heardSeconds = [](const AsrTextData &row) {
        return row.sourceText().section(QLatin1Char('('), 1).section(QLatin1Char(' '), 0, 0).toDouble();
    };

    int answeredBefore = played.loudBlocks(300);
    EXPECT_EQ(answeredBefore, 0) << "nothing is played before anyone spoke";
    std::unique_ptr<QProcess> player = speak(first);
    ASSERT_TRUE(player->waitForStarted(5000)) << "paplay is not installed";
    ASSERT_TRUE(waitUntil([&] { return hasRow(QStringLiteral("utterance 1 …"), false); }, 10000)) << "live text while speaking";
    snapshot(QStringLiteral("face-to-face-speech-live"));
    ASSERT_TRUE(waitUntil([&] { return finalRows().size() == 1; }, 15000)) << "the first sentence ended in silence";
    // The turn can become final before paplay exits, and the exit code means something only after
    // that.
    ASSERT_TRUE(waitUntil([&] { return player->state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(player->exitCode(), 0);
    // The tolerance is a quarter of the clip but at least 0.4 s: a 2 s clip may be off by 0.5 s,
    // while a 1.2 s clip gets 0.4 s instead of 0.3 s.
    EXPECT_NEAR(heardSeconds(finalRows().at(0)), firstLoud, std::max(0.4, firstLoud * 0.25))
        << finalRows().at(0).sourceText().toStdString() << ": the first sentence's speech reached the relay as spoken";
    EXPECT_FALSE(finalRows().at(0).targetText().isEmpty()) << "the turn carries its translation";
    ASSERT_TRUE(waitUntil([&] { return played.loudBlocks(300) >= answeredBefore + 10; }, 10000)) << "the first answer is heard";

    // The answer has been played out before the second sentence starts.
    QTest::qWait(1500);
    // The count runs over the whole recording, so the baseline is taken again here. With 60 loud
    // blocks so far the second answer needs 70, and the first answer cannot satisfy the check.
    answeredBefore = played.loudBlocks(300);
    // Replaces the first process, which has already been seen to finish.
    player = speak(second);
    ASSERT_TRUE(player->waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return finalRows().size() == 2; }, 15000)) << "the second sentence is a turn of its own";
    ASSERT_TRUE(waitUntil([&] { return player->state() == QProcess::NotRunning; }, 10000));
    const QList<AsrTextData> turns = finalRows();
    EXPECT_TRUE(turns.at(0).sourceText().contains(QStringLiteral("utterance 1 ("))) << turns.at(0).sourceText().toStdString();
    EXPECT_TRUE(turns.at(1).sourceText().contains(QStringLiteral("utterance 2 ("))) << turns.at(1).sourceText().toStdString();
    EXPECT_NEAR(heardSeconds(turns.at(1)), secondLoud, std::max(0.4, secondLoud * 0.25)) << turns.at(1).sourceText().toStdString();
    // finalRows() would hide a leftover live row, so the page's full list is counted.
    EXPECT_EQ(page()->rows().size(), 2) << "no live row is left once both turns ended";
    ASSERT_TRUE(waitUntil([&] { return played.loudBlocks(300) >= answeredBefore + 10; }, 10000)) << "the second answer is heard";
    snapshot(QStringLiteral("face-to-face-speech-turns"));

    click(page()->findChild<VexoButton *>(QStringLiteral("face-to-face-stop")));
    ASSERT_TRUE(waitUntil([&] { return stops() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return relay().joinedCount() == 0; }, 10000)) << "the channel was left";
}

} // namespace
