#pragma once

#include "services/meeting/offline_audio_backfill_store.h"
#include "services/recording/meeting_record_capture.h"
#include "services/recording/meeting_record_prompts.h"
#include "services/recording/meeting_record_session.h"
#include "tests/net/meeting/backfill_over_http.h"
#include "tests/net/meeting/meeting_stream_harness.h"

#include <QTemporaryDir>

#include <deque>

namespace vexo::test {

// Frame i carries its index in its first samples, so the server's timeline can be read back.
inline QByteArray numberedFrame(int index)
{
    QByteArray pcm(int(kMeetingFrameBytes), '\0');
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    samples[0] = qint16(index & 0x7fff);
    samples[1] = qint16((index >> 15) & 0x7fff);
    for (int s = 2; s < 64; ++s)
        samples[s] = qint16((index * 31 + s) & 0x3fff);
    return pcm;
}

// A numbered frame loud enough for the stand-in to hear speech in it.
inline QByteArray speechFrame(int index)
{
    QByteArray pcm = numberedFrame(index);
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    for (int s = 64; s < int(kMeetingFrameBytes / 2); ++s)
        samples[s] = qint16(s % 2 ? 3000 : -3000);
    return pcm;
}

// The recorder as the page sees it, fed by the test one frame at a time.
class ScriptedCapture : public MeetingRecordCapture
{
public:
    bool startOk = true;
    int starts = 0;
    int pauses = 0;
    int resumes = 0;
    int stops = 0;
    bool running = false;
    QByteArray produced; // every frame delivered, in order
    int next = 0;
    int volume = 40; // the level reported with each frame
    bool speech = false; // frames the stand-in transcribes

    void setFrameCallback(FrameCallback callback) override { m_callback = std::move(callback); }
    AudioTask<bool> start() override
    {
        ++starts;
        running = startOk;
        co_return startOk;
    }
    AudioTask<Done> pause() override
    {
        ++pauses;
        running = false;
        co_return Done{};
    }
    AudioTask<bool> resume() override
    {
        ++resumes;
        running = true;
        co_return true;
    }
    AudioTask<Done> stop() override
    {
        ++stops;
        running = false;
        co_return Done{};
    }
    [[nodiscard]] qint64 elapsedMs() const override { return qint64(next) * kMeetingFrameMs; }

    // Delivers n frames while the recorder runs and a callback is set.
    void feed(int n)
    {
        for (int i = 0; i < n; ++i) {
            if (!running || !m_callback)
                return;
            const QByteArray pcm = speech ? speechFrame(next) : numberedFrame(next);
            ++next;
            produced += pcm;
            m_callback(QString::fromLatin1(pcm.toBase64()), volume);
        }
    }
    [[nodiscard]] bool hasCallback() const { return bool(m_callback); }

private:
    FrameCallback m_callback;
};

// Scripted answers of the user; unanswered dialogs take their cancel value.
class ScriptedPrompts : public MeetingRecordPrompts
{
public:
    std::deque<bool> startFailedAnswers;
    std::deque<MeetingRecordStopChoice> stopAnswers;
    std::deque<MeetingPointsInsufficientChoice> pointsAnswers;
    std::deque<bool> stopFailedAnswers;
    std::deque<std::optional<bool>> heldAudioAnswers;
    std::function<void()> onHeldAudioPrompt;
    // The stop dialogs run the discard themselves when their answer is discard.
    bool runDiscard = true;
    // Runs while the start-failed or stop-failed prompt shows, before it answers.
    std::function<void()> onPrompt;

    QList<MeetingRecordMessage> startFailures;
    QList<MeetingPointsInsufficientVariant> pointsShown;
    QStringList resumeRefusals;
    QList<QPair<MeetingRecordMessage, bool>> toasts;
    int stopDialogs = 0;
    int maxDurationDialogs = 0;
    int stopFailedPrompts = 0;
    int heldAudioPrompts = 0;
    int heldAudioRetries = 0;

    QCoro::Task<bool> startFailed(MeetingRecordMessage message) override
    {
        startFailures.append(message);
        if (onPrompt)
            onPrompt();
        co_return take(startFailedAnswers, false);
    }
    QCoro::Task<MeetingRecordStopChoice> confirmStop(DiscardAction discard) override
    {
        ++stopDialogs;
        QCoro::Task<MeetingRecordStopChoice> answer = answerStop(std::move(discard));
        co_return co_await std::move(answer);
    }
    QCoro::Task<MeetingRecordStopChoice> maxDurationReached(DiscardAction discard) override
    {
        ++maxDurationDialogs;
        QCoro::Task<MeetingRecordStopChoice> answer = answerStop(std::move(discard));
        co_return co_await std::move(answer);
    }
    QCoro::Task<MeetingPointsInsufficientChoice> pointsInsufficient(MeetingPointsInsufficientVariant variant) override
    {
        pointsShown.append(variant);
        co_return take(pointsAnswers, MeetingPointsInsufficientChoice::cancelled);
    }
    QCoro::Task<> resumeRefused(QString message) override
    {
        resumeRefusals.append(message);
        co_return;
    }
    QCoro::Task<bool> stopFailed() override
    {
        ++stopFailedPrompts;
        if (onPrompt)
            onPrompt();
        co_return take(stopFailedAnswers, false);
    }
    QCoro::Task<std::optional<bool>> heldAudioUnsent(HeldAudioRetry retry) override
    {
        ++heldAudioPrompts;
        if (onHeldAudioPrompt)
            onHeldAudioPrompt();
        // As the question does: "Try again" runs the retry with the question up, which stays up
        // for the next answer while the audio is still only in memory.
        for (;;) {
            const std::optional<bool> answer = take(heldAudioAnswers, std::optional<bool>(false));
            if (answer != true)
                co_return answer;
            ++heldAudioRetries;
            QCoro::Task<bool> running = retry();
            if (co_await std::move(running))
                co_return true;
        }
    }
    void toast(MeetingRecordMessage message, bool isError) override { toasts.append({message, isError}); }

private:
    template <typename T> static T take(std::deque<T> &answers, T fallback)
    {
        if (answers.empty())
            return fallback;
        T value = answers.front();
        answers.pop_front();
        return value;
    }
    QCoro::Task<MeetingRecordStopChoice> answerStop(DiscardAction discard)
    {
        const MeetingRecordStopChoice choice = take(stopAnswers, MeetingRecordStopChoice::cancelled);
        if (choice == MeetingRecordStopChoice::discard && runDiscard && !(co_await discard()))
            co_return MeetingRecordStopChoice::cancelled;
        co_return choice;
    }
};

// A record session on simulated time against the in-process stand-in gateway, with a scripted
// recorder and user, and the gap store in a temporary support folder.
class RecordSessionFixture : public MeetingStreamFixture
{
protected:
    void SetUp() override
    {
        MeetingStreamFixture::SetUp();
        store = std::make_unique<OfflineAudioBackfillStore>(support.path(), &clock);
        entry.outcome = MeetingEntryCheckOutcome::ready;
        entry.storage = MeetingLocalStorageAlert::none;
        session = makeSession();
    }
    void TearDown() override
    {
        session.reset();
        store.reset();
        backfill.reset();
        MeetingStreamFixture::TearDown();
    }

    std::unique_ptr<MeetingRecordSession> makeSession()
    {
        MeetingRecordSessionDeps deps;
        deps.clock = &clock;
        deps.ws = client.get();
        deps.capture = &capture;
        deps.store = store.get();
        deps.prompts = &prompts;
        deps.entryChecks = [this]() -> QCoro::Task<MeetingEntryCheckResult> {
            ++entryRuns;
            if (entryQueue.empty())
                co_return entry;
            const MeetingEntryCheckResult next = entryQueue.front();
            entryQueue.pop_front();
            co_return next;
        };
        if (recoverAnswer)
            deps.recoverSession = [this]() -> QCoro::Task<bool> {
                ++recoverRuns;
                co_return *recoverAnswer;
            };
        deps.networkUsable = [this]() -> QCoro::Task<bool> { co_return networkUsable; };
        // The upload itself runs in the test body (uploadStoredGaps), outside the session's wait.
        deps.flushMeeting = [this](QString meetingId, OfflineAudioHeldAudio held) -> QCoro::Task<bool> {
            flushedMeetings.append(meetingId);
            // Held audio is not sent from here: the session must keep it for its retries.
            const bool nothingHeld = !held.take || held.take().isEmpty();
            if (!nothingHeld && held.settle)
                held.settle(false);
            co_return nothingHeld;
        };
        deps.leave = [this](MeetingRecordLeave how) -> QCoro::Task<> {
            leaves.append(how);
            co_return;
        };
        deps.notifySaved = [this](std::optional<QString> id) { saved.append(id.value_or(QStringLiteral("<none>"))); };
        deps.sessionLost = [this] { ++sessionLost; };
        if (probeDisk)
            deps.freeDiskBytes = [this]() -> QCoro::Task<std::optional<qint64>> {
                ++diskProbes;
                co_return freeBytes;
            };
        deps.recoveryNotice = [](bool restored, qint64 atMs) {
            return TranscriptFooterNotice{(restored ? QStringLiteral("restored@") : QStringLiteral("lost@")) + QString::number(atMs),
                                          {}, restored};
        };
        if (extraDeps)
            extraDeps(deps);
        return std::make_unique<MeetingRecordSession>(std::move(deps));
    }

    // Starts and waits until frames flow on a meeting.
    bool startRecording()
    {
        (void)session->runEntryGateAndStart();
        return waitUntil([&] { return session->phase() == MeetingRecordPhase::recording && !session->gateRunning(); });
    }
    // Records until the stand-in has transcribed `count` more segments (ten loud frames each).
    bool recordSegments(int count = 1)
    {
        capture.speech = true;
        const qsizetype target = session->transcript().segments.size() + count;
        for (int i = 0; i < count; ++i)
            capture.feed(10);
        return waitUntil([&] { return session->transcript().segments.size() >= target; });
    }
    // The backfill the session asked for, against the stand-in.
    int uploadStoredGaps(const QString &meetingId)
    {
        if (!backfill)
            backfill = std::make_unique<BackfillOverHttp>(baseUrl(), *userId, env.userToken);
        return backfill->flush(*store, meetingId);
    }
    // Lets the stand-in receive what was sent.
    void flushWire() { advance(600, 300); }

    QTemporaryDir support;
    std::unique_ptr<OfflineAudioBackfillStore> store;
    ScriptedCapture capture;
    ScriptedPrompts prompts;
    MeetingEntryCheckResult entry;
    bool networkUsable = true;
    // Adds what a test's sessions need beyond the defaults.
    std::function<void(MeetingRecordSessionDeps &)> extraDeps;
    int entryRuns = 0;
    // Answers of the entry checks before `entry` takes over, in order.
    std::deque<MeetingEntryCheckResult> entryQueue;
    // Sessions made with it set can recover a missing user; recoverRuns counts the attempts.
    std::optional<bool> recoverAnswer;
    int recoverRuns = 0;
    // Sessions made with probeDisk set watch the disk; freeBytes is what it reports.
    bool probeDisk = false;
    std::optional<qint64> freeBytes = qint64(100'000'000'000);
    int diskProbes = 0;
    QStringList flushedMeetings;
    std::unique_ptr<BackfillOverHttp> backfill;
    int sessionLost = 0;
    QList<MeetingRecordLeave> leaves;
    QStringList saved;
    std::unique_ptr<MeetingRecordSession> session;
};

} // namespace vexo::test
