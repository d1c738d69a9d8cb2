#pragma once

#include "tests/audio/recording/recording_chain.h"
#include "tests/net/recording/record_session_harness.h"

namespace vexo::test {

// The record session on the real capture chain of the private sound server, against the in-process
// stand-in: real time for the capture chain, simulated time for the stream's timers.
class RecordingChainFixture : public MeetingStreamFixture
{
protected:
    void SetUp() override
    {
        MeetingStreamFixture::SetUp();
        chain = std::make_unique<RecordingCaptureChain>(std::make_shared<SystemClock>());
        recorder = chain->recorder;
        capture = std::make_unique<TappedCapture>(recorder);
        store = std::make_unique<OfflineAudioBackfillStore>(support.path(), &clock);
        session = makeSession();
    }
    void TearDown() override
    {
        session.reset();
        capture.reset();
        recorder.reset();
        chain.reset();
        store.reset();
        m_backfill.reset();
        MeetingStreamFixture::TearDown();
    }

    BackfillOverHttp &backfill()
    {
        if (!m_backfill)
            m_backfill = std::make_unique<BackfillOverHttp>(baseUrl(), *userId, env.userToken);
        return *m_backfill;
    }

    std::unique_ptr<MeetingRecordSession> makeSession()
    {
        MeetingRecordSessionDeps deps = readyChainSessionDeps(&clock, client.get(), capture.get(), store.get(), &prompts);
        // Uploaded by the test body after the stop, outside the session's wait.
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
        return std::make_unique<MeetingRecordSession>(std::move(deps));
    }

    // Starts the recording through the entry gate and waits until it records.
    bool startRecording()
    {
        (void)session->runEntryGateAndStart();
        return waitUntil([&] {
            clock.advanceBy(20);
            return session->phase() == MeetingRecordPhase::recording && !session->gateRunning();
        }, 40'000);
    }
    // Waits for n more frames from capture while the stream's simulated time moves along.
    bool waitFrames(int more, int timeoutMs = 20'000)
    {
        const int target = capture->frames + more;
        return waitUntil([&] {
            clock.advanceBy(20);
            return capture->frames >= target;
        }, timeoutMs);
    }

    std::unique_ptr<RecordingCaptureChain> chain;
    std::shared_ptr<AudioRecorderService> recorder;
    std::unique_ptr<TappedCapture> capture;
    QTemporaryDir support;
    std::unique_ptr<OfflineAudioBackfillStore> store;
    ScriptedPrompts prompts;
    QList<MeetingRecordLeave> leaves;
    QStringList flushedMeetings;
    std::unique_ptr<BackfillOverHttp> m_backfill;
    std::unique_ptr<MeetingRecordSession> session;
};

} // namespace vexo::test
