// scripts/soak-record.sh: a real-time recording in the recording window as a user has it open, on
// the private sound server against the stand-in gateway, printing each minute this process's CPU
// use and resident memory (and how much of it is heap), its busiest threads and how often the main
// thread woke. The window is the app's record page at the window's size, shown on the offscreen
// platform, over the record session on the real capture chain, with the translation and
// interpretation controllers on the same meeting stream and the microphone list and follower
// beside it. The gateway runs as its own process and the tone is played into the null sink from
// outside, so what this process measures is the recording window alone: capture, echo canceller,
// mixer, websocket client, offline store, the live transcript, translation and interpretation, and
// the painting of all of it.

#include "tests/audio/recording/recording_chain.h"
#include "tests/net/meeting/test_connect_environment.h"
#include "tests/net/recording/record_session_harness.h"

#include "common/preference_store.h"
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "pages/record/meeting_record_page.h"
#include "pages/record/meeting_record_window_session.h"
#include "services/media/audio_input_device_monitor.h"
#include "services/media/desktop_audio_input_bridge.h"
#include "services/meeting/meeting_live_translation_controller.h"
#include "services/meeting/meeting_translation_target.h"
#include "services/meeting/realtime_interpret_controller.h"
#include "services/recording/meeting_mic_input_wiring.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPaintEvent>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace vexo {
namespace {

using test::waitUntil;

// The window's size as the recording window opens it.
constexpr QSize kSoakWindowSize(1280, 800);
constexpr int kSoakBusiestThreads = 5;

double soakClockTicks(const QByteArray &statLine, int utimeField)
{
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = statLine.mid(statLine.lastIndexOf(')') + 2).split(' ');
    if (fields.size() <= utimeField + 1)
        return 0;
    return double(fields[utimeField].toLongLong() + fields[utimeField + 1].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

QByteArray soakRead(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A "Name:   value" row of a /proc status file.
qint64 soakStatusValue(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &row : status.split('\n'))
        if (row.startsWith(name))
            return row.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// CPU seconds so far of the anchor's capture streams, which the soak script keeps running beside
// the recording (their ids in VEXO_SOAK_ANCHOR_PIDS); -1 when none are named or one has gone.
double soakAnchorCpuSeconds()
{
    const QStringList pids = qEnvironmentVariable("VEXO_SOAK_ANCHOR_PIDS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    double seconds = 0;
    for (const QString &pid : pids) {
        const QByteArray stat = soakRead(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.isEmpty())
            return -1;
        seconds += soakClockTicks(stat, 11);
    }
    return pids.isEmpty() ? -1 : seconds;
}

// Where the resident memory is: the allocator's blocks in use, what it holds freed but not handed
// back, how many arenas it keeps (one more for each thread that allocated while the others held
// theirs), and the anonymous pages in all.
qint64 soakHeapInUseBytes()
{
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd);
}

QString soakHeapUse()
{
    const struct mallinfo2 heap = mallinfo2();
    char *xml = nullptr;
    size_t xmlSize = 0;
    int arenas = 0;
    if (FILE *out = open_memstream(&xml, &xmlSize)) {
        malloc_info(0, out);
        std::fclose(out);
        arenas = int(QByteArray(xml, qsizetype(xmlSize)).count("<heap nr="));
        std::free(xml);
    }
    const qint64 anonymousKb = soakStatusValue(soakRead(QStringLiteral("/proc/self/smaps_rollup")), "Anonymous:");
    return QStringLiteral("heap in use=%1MB (mapped %2MB) freed kept=%3MB arenas=%4 anonymous=%5MB")
        .arg(double(soakHeapInUseBytes()) / 1048576.0, 0, 'f', 1)
        .arg(double(heap.hblkhd) / 1048576.0, 0, 'f', 1)
        .arg(double(heap.fordblks) / 1048576.0, 0, 'f', 1)
        .arg(arenas)
        .arg(double(anonymousKb) / 1024.0, 0, 'f', 1);
}

// What the process and each of its threads have used so far: CPU seconds (user and system),
// resident memory in kB, and the main thread's context switches.
struct SoakProcessUse
{
    struct Thread
    {
        QString name;
        double cpuSeconds = 0;
    };

    double cpuSeconds = 0;
    qint64 rssKb = 0;
    std::map<qint64, Thread> threads;
    qint64 mainWakeups = 0; // voluntary switches: the thread slept and was woken
    qint64 mainPreempted = 0;

    static SoakProcessUse now()
    {
        SoakProcessUse use;
        use.cpuSeconds = soakClockTicks(soakRead(QStringLiteral("/proc/self/stat")), 11);
        use.rssKb = soakStatusValue(soakRead(QStringLiteral("/proc/self/status")), "VmRSS:");
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QByteArray stat = soakRead(tasks.filePath(tid + QStringLiteral("/stat")));
            const qsizetype open = stat.indexOf('(');
            const qsizetype close = stat.lastIndexOf(')');
            if (open < 0 || close < open)
                continue;
            use.threads[tid.toLongLong()] = {QString::fromUtf8(stat.mid(open + 1, close - open - 1)), soakClockTicks(stat, 11)};
        }
        const QByteArray main = soakRead(QStringLiteral("/proc/self/task/%1/status").arg(getpid()));
        use.mainWakeups = soakStatusValue(main, "voluntary_ctxt_switches:");
        use.mainPreempted = soakStatusValue(main, "nonvoluntary_ctxt_switches:");
        return use;
    }

    // The busiest threads since `before`, as "name(tid) percent of one core".
    [[nodiscard]] QString busiestSince(const SoakProcessUse &before, double seconds) const
    {
        QList<QPair<double, QString>> used;
        for (const auto &[tid, thread] : threads) {
            const auto earlier = before.threads.find(tid);
            const double cpu = thread.cpuSeconds - (earlier == before.threads.end() ? 0 : earlier->second.cpuSeconds);
            const QString who = tid == getpid() ? QStringLiteral("main") : thread.name;
            used.append({cpu, QStringLiteral("%1(%2)=%3%").arg(who).arg(tid).arg(100.0 * cpu / seconds, 0, 'f', 2)});
        }
        std::sort(used.begin(), used.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QStringList shown;
        for (const auto &[cpu, text] : used.mid(0, kSoakBusiestThreads))
            if (cpu > 0)
                shown << text;
        return shown.join(QLatin1Char(' '));
    }
};

// Counts what the main thread's event loop hands out, by kind and receiver: timer fires (named by
// the timer's owner), paints and relayouts. Only with VEXO_SOAK_EVENTS=1: the filter costs time of
// its own.
class SoakEventCounter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Timer && type != QEvent::Paint && type != QEvent::LayoutRequest && type != QEvent::MetaCall)
            return false;
        const QObject *named = watched;
        QString interval;
        if (const auto *timer = qobject_cast<const QTimer *>(watched); timer && type == QEvent::Timer) {
            interval = QStringLiteral("(%1ms)").arg(timer->interval());
            if (watched->parent())
                named = watched->parent();
        }
        const char *kind = type == QEvent::Timer ? "timer" : type == QEvent::Paint ? "paint" : type == QEvent::MetaCall ? "call" : "layout";
        QString name = QString::fromLatin1(kind) + QLatin1Char(':') + QString::fromLatin1(named->metaObject()->className());
        if (!named->objectName().isEmpty())
            name += QLatin1Char('#') + named->objectName();
        // A scroll area's viewport is told apart by the area it shows.
        if (named->objectName() == QLatin1String("qt_scrollarea_viewport") && named->parent())
            name += QLatin1Char('@') + QString::fromLatin1(named->parent()->metaObject()->className());
        name += interval;
        ++m_counts[name];
        if (type == QEvent::Paint) {
            const QRect painted = static_cast<QPaintEvent *>(event)->rect();
            m_paintedPixels[name] += qint64(painted.width()) * painted.height();
        }
        return false;
    }
    // The most frequent since the last call, per second, and a fresh count.
    QString takeBusiest(double seconds, int count)
    {
        QList<QPair<qint64, QString>> all;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            all.append({it.value(), it.key()});
        std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QStringList shown;
        for (const auto &[n, name] : all.mid(0, count)) {
            // A paint's cost follows its area: a whole window painted once costs more than a row ten times.
            const qint64 pixels = m_paintedPixels.value(name);
            shown << (pixels > 0 ? QStringLiteral("%1=%2/s(%3kpx/s)").arg(name).arg(n / seconds, 0, 'f', 1).arg(pixels / seconds / 1000.0, 0, 'f', 0)
                                 : QStringLiteral("%1=%2/s").arg(name).arg(n / seconds, 0, 'f', 1));
        }
        m_counts.clear();
        m_paintedPixels.clear();
        return shown.join(QLatin1Char(' '));
    }

private:
    QHash<QString, qint64> m_counts;
    QHash<QString, qint64> m_paintedPixels;
};

// The recording window of the app over the record session of one meeting on the real capture
// chain, streaming to the gateway the soak script started and signed in to.
class RecordingSoak : public ::testing::Test
{
protected:
    void SetUp() override
    {
        minutes = qEnvironmentVariableIntValue("VEXO_SOAK_MINUTES");
        gatewayUrl = QUrl(qEnvironmentVariable("VEXO_SOAK_GATEWAY_URL"));
        if (minutes <= 0 || !gatewayUrl.isValid() || gatewayUrl.isEmpty())
            GTEST_SKIP() << "scripts/soak-record.sh runs the soak (VEXO_SOAK_MINUTES, VEXO_SOAK_GATEWAY_URL)";
        env.userId = qEnvironmentVariable("VEXO_SOAK_USER_ID");
        env.userToken = qEnvironmentVariable("VEXO_SOAK_USER_TOKEN");
        ASSERT_FALSE(env.userId.isEmpty() || env.userToken.isEmpty()) << "the soak script signs in first";
        intl::initializeMessages(texts, QStringLiteral("zh_CN"));
        texts.setCurrentLocaleName(QStringLiteral("zh_CN"));
        client = std::make_unique<MeetingWsClient>(
            MeetingWsClientDeps{&env, clock.get(), [this] { return gatewayUrl; },
                                [this] { return MeetingWsUser{true, env.userId}; }},
            std::nullopt, std::nullopt);
        chain = std::make_unique<test::RecordingCaptureChain>(clock);
        capture = std::make_unique<test::TappedCapture>(chain->recorder);
        capture->keepProduced = false;
        store = std::make_unique<OfflineAudioBackfillStore>(support.path(), clock.get());

        MeetingRecordSessionDeps deps =
            test::readyChainSessionDeps(clock.get(), client.get(), capture.get(), store.get(), &prompts);
        deps.flushMeeting = [](QString, OfflineAudioHeldAudio) -> QCoro::Task<bool> { co_return true; };
        deps.leave = [](MeetingRecordLeave) -> QCoro::Task<> { co_return; };
        session = std::make_unique<MeetingRecordSession>(std::move(deps));

        // The window's controllers and microphone following, as the recording window wires them.
        prefs = std::make_shared<PreferenceStore>(support.filePath(QStringLiteral("prefs.json")));
        translation = std::make_unique<MeetingLiveTranslationController>(
            std::make_shared<MeetingTranslationLanguagePrefs>(prefs), texts);
        translation->loadDefaults(texts.currentLocaleName());
        interpret = std::make_unique<RealtimeInterpretController>(prefs);
        bindMeetingRecordControllers(router, *session, *client, translation.get(), interpret.get());
        startMeetingRecordDurationTick(durationTick, *session, *capture);
        devices = std::make_unique<AudioInputDeviceMonitor>(pulseMicrophoneRecorderFactory(chain->audioSystem), *clock,
                                                            pulseInputDeviceChangeWatch(chain->audioSystem));
        bridge = std::make_unique<DesktopAudioInputBridge>(&chain->messenger.appSide(), *clock);
        MeetingMicInputFollowerDeps followerDeps = meetingMicInputFollowerDeps(*clock, *devices, *bridge, chain->recorder, *session);
        followerDeps.pick = [](AudioInputDeviceList, std::optional<AudioInputDevice>,
                               std::optional<QString>) -> QCoro::Task<std::optional<AudioInputDevice>> { co_return std::nullopt; };
        const S s = S::of(texts);
        followerDeps.switchedText = [s](const QString &name) { return s.meetingMicSwitchedBanner(name); };
        followerDeps.reappearedText = [s](const QString &back, const QString &current) {
            return s.meetingMicDeviceReappearedBanner(back, current);
        };
        follower = std::make_unique<MeetingMicInputFollower>(std::move(followerDeps));
        connectMeetingMicInputFollower(*follower, *devices, *session, &wiring);
        devices->start();

        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr)); // owned by the window
        new WindowTextsScope(window.get(), texts); // owned by the window
        MeetingRecordPage::Environment environment;
        environment.session = session.get();
        environment.clock = clock.get();
        environment.translation = translation.get();
        environment.interpret = interpret.get();
        environment.setWindowTitle = [this](const QString &title) { window->setWindowTitle(title); };
        environment.systemAudioUnavailable = [this] { return chain->recorder->isDesktopSystemAudioUnavailable(); };
        environment.devices = devices.get();
        environment.follower = follower.get();
        page = new MeetingRecordPage(std::move(environment), window.get()); // owned by the window
        (new QVBoxLayout(window.get()))->addWidget(page); // owned by the window
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->resize(kSoakWindowSize);
    }
    void TearDown() override
    {
        window.reset();
        if (devices)
            devices->dispose();
        durationTick.stop();
        follower.reset();
        bridge.reset();
        devices.reset();
        if (client)
            client->setListener(nullptr);
        if (translation)
            translation->dispose();
        if (interpret)
            interpret->dispose();
        session.reset();
        translation.reset();
        interpret.reset();
        capture.reset();
        chain.reset();
        store.reset();
        client.reset();
    }

    // The gateway's account of the meeting's audio, from its control endpoint.
    QJsonObject audioReport(const QString &meetingId)
    {
        QUrl url = gatewayUrl.resolved(QUrl(QStringLiteral("/__control/meeting/audio")));
        url.setQuery(QUrlQuery{{QStringLiteral("meetingId"), meetingId}});
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    int minutes = 0;
    QUrl gatewayUrl;
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    test::TestConnectEnvironment env;
    MessageFacility texts;
    std::unique_ptr<MeetingWsClient> client;
    std::unique_ptr<test::RecordingCaptureChain> chain;
    std::unique_ptr<test::TappedCapture> capture;
    QTemporaryDir support;
    std::unique_ptr<OfflineAudioBackfillStore> store;
    test::ScriptedPrompts prompts;
    std::unique_ptr<MeetingRecordSession> session;
    std::shared_ptr<PreferenceStore> prefs;
    std::unique_ptr<MeetingLiveTranslationController> translation;
    std::unique_ptr<RealtimeInterpretController> interpret;
    MeetingRecordWsRouter router;
    QTimer durationTick;
    std::unique_ptr<AudioInputDeviceMonitor> devices;
    std::unique_ptr<DesktopAudioInputBridge> bridge;
    std::unique_ptr<MeetingMicInputFollower> follower;
    QObject wiring;
    std::unique_ptr<QWidget> window;
    MeetingRecordPage *page = nullptr;
};

TEST_F(RecordingSoak, RecordsInRealTimeAndReportsEachMinute)
{
    // Shown, the page starts the recording itself, as the window does when it opens.
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::recording && !session->gateRunning(); },
                          40'000));
    ASSERT_TRUE(session->meetingId());
    const QString meetingId = *session->meetingId();
    EXPECT_TRUE(chain->recorder->usingDesktopDual());

    // Nothing of the test runs while the minutes pass: only the event loop, the chain and the
    // window. The transcript tab (with the interpretation column beside it) and the translation
    // tab take turns by the minute, so both are measured; the first minute looks at the
    // translation tab for ten seconds, as a user finding their way around would, so what the
    // window builds once is built before the memory is compared.
    SoakEventCounter events;
    const bool countEvents = qEnvironmentVariableIntValue("VEXO_SOAK_EVENTS") == 1;
    if (countEvents)
        qApp->installEventFilter(&events);
    const QString stayOn = qEnvironmentVariable("VEXO_SOAK_TAB");
    const bool stayOnTranscript = stayOn == QLatin1String("transcript");
    const bool stayOnTranslation = stayOn == QLatin1String("translation");
    SoakProcessUse last = SoakProcessUse::now();
    double lastAnchor = soakAnchorCpuSeconds();
    QList<qint64> rssKb;
    QList<qint64> heapBytes;
    for (int minute = 1; minute <= minutes; ++minute) {
        const bool transcriptTab = stayOnTranscript || (!stayOnTranslation && minute % 2 == 1);
        page->selectTab(transcriptTab ? MeetingArtifactTab::transcript : MeetingArtifactTab::translation);
        if (minute == 1) {
            QTimer::singleShot(20'000, page, [this] { page->selectTab(MeetingArtifactTab::translation); });
            QTimer::singleShot(30'000, page, [this] { page->selectTab(MeetingArtifactTab::transcript); });
        }
        QEventLoop loop;
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        loop.exec();
        const SoakProcessUse use = SoakProcessUse::now();
        rssKb.append(use.rssKb);
        heapBytes.append(soakHeapInUseBytes());
        std::printf("[SOAK] minute %d %s cpu=%.2f%% rss=%.1fMB frames=%d sent=%d segments=%lld blocks=%lld translated=%lld\n",
                    minute, minute == 1 ? "transcript+interpretation (translation 20-30 s)"
                            : transcriptTab ? "transcript+interpretation" : "translation",
                    100.0 * (use.cpuSeconds - last.cpuSeconds) / 60.0, use.rssKb / 1024.0, capture->frames,
                    session->sentFrameCount(), static_cast<long long>(session->transcript().segments.size()),
                    static_cast<long long>(interpret->blockOrder().size()), static_cast<long long>(translation->items().size()));
        if (const double anchor = soakAnchorCpuSeconds(); anchor >= 0 && lastAnchor >= 0) {
            const double anchorCpu = anchor - lastAnchor;
            std::printf("[SOAK]   anchor beside it: cpu=%.2f%% ratio=%.2f\n", 100.0 * anchorCpu / 60.0,
                        anchorCpu > 0 ? (use.cpuSeconds - last.cpuSeconds) / anchorCpu : 0.0);
            lastAnchor = anchor;
        }
        std::printf("[SOAK]   busiest threads: %s\n", qPrintable(use.busiestSince(last, 60.0)));
        std::printf("[SOAK]   memory: %s\n", qPrintable(soakHeapUse()));
        std::printf("[SOAK]   main thread: %.1f wake-ups/s, %.1f preemptions/s; load average %s\n",
                    (use.mainWakeups - last.mainWakeups) / 60.0, (use.mainPreempted - last.mainPreempted) / 60.0,
                    soakRead(QStringLiteral("/proc/loadavg")).split(' ').mid(0, 3).join(' ').constData());
        if (countEvents)
            std::printf("[SOAK]   main thread events: %s\n", qPrintable(events.takeBusiest(60.0, 14)));
        std::fflush(stdout);
        last = use;
    }
    qApp->removeEventFilter(&events);
    if (rssKb.size() > 1)
        std::printf("[SOAK] memory growth after the first minute: %.1fMB, of it heap in use %.1fMB\n",
                    (rssKb.last() - rssKb.first()) / 1024.0, double(heapBytes.last() - heapBytes.first()) / 1048576.0);
    EXPECT_FALSE(session->transcript().segments.isEmpty()) << "the stand-in transcribed nothing";

    prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
    (void)session->confirmStop();
    ASSERT_TRUE(waitUntil([&] { return session->blockingKind() == MeetingRecordBlockingKind::handoff; }));
    const QJsonObject report = audioReport(meetingId);
    EXPECT_TRUE(report.value(QStringLiteral("holes")).toArray().isEmpty());
    const qint64 endMs = report.value(QStringLiteral("endMs")).toInteger();
    EXPECT_EQ(endMs, qint64(capture->frames) * kMeetingFrameMs);
    std::printf("[SOAK] recorded %d frames (%.1f min of audio), the server holds %lld ms\n", capture->frames,
                capture->frames * kMeetingFrameMs / 60'000.0, static_cast<long long>(endMs));
}

} // namespace
} // namespace vexo
