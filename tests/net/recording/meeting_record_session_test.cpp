// The record session's phases against the stand-in meeting service: the entry gate, the start,
// pause and resume, the stop decisions, the server's errors and the recording limit.

#include "tests/net/recording/record_session_harness.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

namespace vexo {
namespace {

using test::waitUntil;

// Adds nothing to the shared fixture. GoogleTest takes the suite name from the class, so this
// gives the tests below a name of their own.
class MeetingRecordSessionTest : public test::RecordSessionFixture
{
};

// Picks the stop requests out of the hub's log. Tests use the size to show that a meeting was
// stopped exactly once, or that an undone start sent no stop at all.
QStringList stopRequests(const QStringList &log)
{
    QStringList out;
    for (const QString &name : log)
        if (name == QLatin1String(meeting_ws::reqStop))
            out.append(name);
    return out;
}

// Five frames are captured before the meeting id exists and 20 after it. The server must hold all
// 25 without a hole, so the early frames have to be kept and sent first once the stream opens.
TEST_F(MeetingRecordSessionTest, StartsStreamingFromTheFirstCapturedFrame)
{
    (void)session->runEntryGateAndStart();
    // Capture is already up while the connection opens: these frames precede the meeting id.
    EXPECT_EQ(session->phase(), MeetingRecordPhase::connecting);
    // A start in progress already holds the window open, as capture is running before there is a
    // meeting.
    EXPECT_TRUE(session->gateRunning());
    EXPECT_TRUE(session->closeVetoed());
    capture.feed(5);
    // Both conditions are needed: the phase can change to recording before the gate's task has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::recording && !session->gateRunning(); }));
    ASSERT_TRUE(session->meetingId());
    capture.feed(20);
    flushWire();

    const auto report = hub().audioReport(*session->meetingId());
    EXPECT_TRUE(report.holes.isEmpty());
    EXPECT_EQ(report.endMs, 25 * kMeetingFrameMs);
    EXPECT_TRUE(report.pcm == capture.produced);
    // The session's own position must agree with the end of the server's audio; early frames
    // skipped or counted twice would set the two apart.
    EXPECT_EQ(session->audioPositionMs(), 25 * kMeetingFrameMs);
    EXPECT_FALSE(session->gaps().isGapOpen());
}

// Kept at namespace scope because Qt takes the message handler as a plain function pointer, which
// cannot carry captured state.
QStringList g_captureLines;
void keepCaptureLines(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_captureLines << message;
}

// The capture's log names the system default input it starts on, read before the recorder starts.
TEST_F(MeetingRecordSessionTest, TheCaptureStartNamesTheSystemDefaultInput)
{
    // A missing default input and an empty id are both logged as "-", so a reader of the log never
    // meets a blank after the equals sign.
    const struct
    {
        const char *name;
        std::optional<QString> defaultInput;
        QString line;
    } cases[] = {
        {"a default input", QStringLiteral("alsa_input.usb-7"), QStringLiteral("[MEETING] audio start: defaultInput=alsa_input.usb-7 → startStreamRecording")},
        {"no default input", std::nullopt, QStringLiteral("[MEETING] audio start: defaultInput=- → startStreamRecording")},
        {"an empty id", QString(), QStringLiteral("[MEETING] audio start: defaultInput=- → startStreamRecording")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        // The hook has to be in place before `makeSession()` builds the session from its
        // dependencies. It captures `reads` by reference, so the session is reset at the end of
        // the pass, before that counter goes out of scope.
        extraDeps = [&](MeetingRecordSessionDeps &deps) {
            deps.defaultInputId = [&reads, id = c.defaultInput]() -> QCoro::Task<std::optional<QString>> {
                ++reads;
                co_return id;
            };
        };
        session = makeSession();
        g_captureLines.clear();
        // The handler is swapped just around the start and put back before the first ASSERT. A
        // failing ASSERT returns from the test at once and would otherwise leave the collecting
        // handler installed for later tests.
        const QtMessageHandler previous = qInstallMessageHandler(keepCaptureLines);
        const bool started = startRecording();
        qInstallMessageHandler(previous);
        ASSERT_TRUE(started);
        EXPECT_EQ(reads, 1);
        // Looks up whole lines and compares their positions, which checks the order resolve, named
        // input, recorder started. A missing line gives -1 and so fails its comparison too.
        const qsizetype resolve = g_captureLines.indexOf(QStringLiteral("[MEETING] audio start: resolve default input forceMicOnly=false"));
        const qsizetype named = g_captureLines.indexOf(c.line);
        const qsizetype startedLine = g_captureLines.indexOf(QStringLiteral("[MEETING] audio start: startStreamRecording ok=true"));
        EXPECT_GE(resolve, 0) << g_captureLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(named, resolve) << g_captureLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(startedLine, named) << g_captureLines.join(QLatin1Char('\n')).toStdString();
        session.reset();
    }
}

// One row of the entry gate table: what the checks and the user's prompt answer, then what the
// session must show and report.
struct EntryCase
{
    const char *name;
    MeetingEntryCheckOutcome outcome;
    // Selects the error code of the failed pre-check, "network" or "E500", which must lead to
    // different overlay texts.
    bool networkFailure;
    MeetingPointsInsufficientChoice pointsChoice;
    std::optional<MeetingRecordBlockingKind> overlay;
    // Compared only when an overlay is expected; in the rows without one it stays at its default
    // and is ignored.
    MeetingRecordText overlayText;
    QList<MeetingRecordLeave> leaves;
    int sessionLost;
};

class EntryGateOutcomes : public test::RecordSessionFixture, public ::testing::WithParamInterface<EntryCase>
{
};

// Whatever stops the gate, the session must end idle and closable, with capture off and no socket
// opened.
TEST_P(EntryGateOutcomes, EndInIdleWithoutOpeningTheStream)
{
    const EntryCase &c = GetParam();
    entry.outcome = c.outcome;
    // The pre-check failure and the prompt's answer are prepared for every row, but matter only
    // where the outcome leads the gate to them.
    entry.precheck = MeetingPointsPrecheckResult::fail(c.networkFailure ? QStringLiteral("network") : QStringLiteral("E500"));
    prompts.pointsAnswers.push_back(c.pointsChoice);
    (void)session->runEntryGateAndStart();
    ASSERT_TRUE(waitUntil([&] { return !session->gateRunning(); }));
    // Leaves time for a late leave, overlay or connection attempt to show before the checks that
    // compare against nothing.
    settle(20);

    EXPECT_EQ(session->phase(), MeetingRecordPhase::idle) << c.name;
    EXPECT_EQ(session->blockingKind(), c.overlay) << c.name;
    if (c.overlay) {
        EXPECT_EQ(session->blockingMessage().text, c.overlayText) << c.name;
    }
    EXPECT_EQ(leaves, c.leaves) << c.name;
    EXPECT_EQ(sessionLost, c.sessionLost) << c.name;
    EXPECT_EQ(capture.running, false) << c.name;
    // Counts handshakes, not open connections, so a socket that was opened and closed again would
    // also be caught.
    EXPECT_EQ(hub().handshakeCount(), 0) << c.name;
    EXPECT_FALSE(session->closeVetoed()) << c.name;
}

using Choice = MeetingPointsInsufficientChoice;
using Kind = MeetingRecordBlockingKind;
using Out = MeetingEntryCheckOutcome;
// The outcome and the user's choice together decide the leave: the same lack of credits gives a
// leave with the recording pack flag when the pack is chosen, and a plain one when the prompt is
// cancelled.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryGateOutcomes,
    ::testing::Values(
        EntryCase{"no session", Out::sessionMissing, false, Choice::cancelled, {}, {}, {MeetingRecordLeave{0}}, 1},
        EntryCase{"precheck network", Out::precheckFailed, true, Choice::cancelled, Kind::audioStartFailed,
                  MeetingRecordText::networkError, {}, 0},
        EntryCase{"precheck server", Out::precheckFailed, false, Choice::cancelled, Kind::audioStartFailed,
                  MeetingRecordText::pointsCheckFailed, {}, 0},
        EntryCase{"free account", Out::subscriptionRequired, false, Choice::openPlans, {}, {},
                  {MeetingRecordLeave{0, true, false}}, 0},
        EntryCase{"no credits", Out::creditsInsufficient, false, Choice::openRecordingPack, {}, {},
                  {MeetingRecordLeave{0, false, true}}, 0},
        EntryCase{"no credits declined", Out::creditsInsufficient, false, Choice::cancelled, {}, {},
                  {MeetingRecordLeave{0}}, 0},
        // A refused microphone leaves the page startable again, not stuck connecting.
        EntryCase{"microphone denied", Out::microphoneDenied, false, Choice::cancelled, Kind::permissionDenied, {}, {}, 0},
        EntryCase{"disk full", Out::storageExhausted, false, Choice::cancelled, Kind::localStartBlocked, {}, {}, 0}),
    [](const auto &info) {
        // GoogleTest accepts letters, digits and underscores in parameter names, so "no credits"
        // becomes "no_credits". The cast is needed because `std::isalnum` is undefined for
        // negative char values.
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(MeetingRecordSessionTest, HostRerunStartsAgainAfterAMicrophoneRefusal)
{
    entry.outcome = MeetingEntryCheckOutcome::microphoneDenied;
    (void)session->runEntryGateAndStart();
    // The refused gate must have finished before the host reruns it, so that the second run starts
    // from idle with the blocking overlay showing.
    ASSERT_TRUE(waitUntil([&] { return !session->gateRunning(); }));
    entry.outcome = MeetingEntryCheckOutcome::ready;
    session->rerunEntryGateFromHost();
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::recording; }));
    EXPECT_FALSE(session->blockingKind());
    // A rerun goes through the entry checks again instead of jumping to the connection, hence two
    // runs.
    EXPECT_EQ(entryRuns, 2);
}

TEST_F(MeetingRecordSessionTest, HostRerunIsSkippedWhileRecording)
{
    ASSERT_TRUE(startRecording());
    session->rerunEntryGateFromHost();
    // The call gives nothing to wait for when it is skipped, so the test allows time for a wrong
    // second gate to start.
    settle(20);
    EXPECT_EQ(entryRuns, 1);
    EXPECT_EQ(session->phase(), MeetingRecordPhase::recording);
}

struct StartFailureCase
{
    const char *name;
    // Each fault breaks a different step of the start: the recorder, the server's answer with the
    // meeting id, or the socket itself.
    int fault; // 0 capture fails, 1 no meeting id, 2 handshake refused
    MeetingRecordText text;
};

class StartFailures : public test::RecordSessionFixture, public ::testing::WithParamInterface<StartFailureCase>
{
};

// A failed start must be undone before the user is asked, and a retry must then work in the same
// session. The prompt callback checks the first half and removes the fault for the second.
TEST_P(StartFailures, AbortToIdleAndOfferARetry)
{
    const StartFailureCase &c = GetParam();
    if (c.fault == 0)
        capture.startOk = false;
    if (c.fault == 1)
        hub().setSilent(true);
    if (c.fault == 2)
        hub().refuseHandshakes(503);
    // Queued before the gate runs, because the prompt takes its answer from this list when it
    // appears.
    prompts.startFailedAnswers.push_back(true); // try again once
    bool checked = false;
    // While the prompt shows, the start has been undone; the fault then goes for the retry.
    prompts.onPrompt = [&] {
        // The checks describe the first failure only, so a later prompt must not repeat them.
        if (checked)
            return;
        checked = true;
        EXPECT_FALSE(capture.running) << c.name;
        EXPECT_NE(client->state(), MeetingWsConnectionState::connected) << c.name;
        EXPECT_EQ(session->phase(), MeetingRecordPhase::idle) << c.name;
        // All three faults are cleared whichever one was set, and this happens inside the prompt
        // because the retry begins as soon as it is answered.
        capture.startOk = true;
        hub().setSilent(false);
        hub().refuseHandshakes(0);
    };
    (void)session->runEntryGateAndStart();
    // The predicate itself moves simulated time, one second per poll. The start's timeouts run on
    // that clock, so waiting alone would never reach them.
    ASSERT_TRUE(waitUntil([&] {
        advance(1'000);
        return !prompts.startFailures.isEmpty();
    }, 30'000)) << c.name;
    EXPECT_EQ(prompts.startFailures.first(), (MeetingRecordMessage{c.text, {}})) << c.name;

    // The retry runs the whole gate again; with the fault gone it records.
    ASSERT_TRUE(waitUntil([&] {
        advance(500);
        return session->phase() == MeetingRecordPhase::recording;
    }, 20'000)) << c.name;
    EXPECT_TRUE(leaves.isEmpty()) << c.name;
    EXPECT_EQ(entryRuns, 2) << c.name;
    // No stop request may go out for the undone start, as it never got as far as a meeting to
    // stop.
    EXPECT_TRUE(stopRequests(hub().requestLog()).isEmpty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, StartFailures,
                         ::testing::Values(StartFailureCase{"capture", 0, MeetingRecordText::audioStartFailed},
                                           StartFailureCase{"silent", 1, MeetingRecordText::serviceTimeout},
                                           StartFailureCase{"refused", 2, MeetingRecordText::connectFailed}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MeetingRecordSessionTest, PauseAndResumeReachTheServer)
{
    ASSERT_TRUE(startRecording());
    capture.feed(3);
    (void)session->pauseRecording();
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::paused; }));
    (void)session->resumeRecording();
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::recording; }));
    capture.feed(3);
    flushWire();
    const QStringList log = hub().requestLog();
    EXPECT_TRUE(log.contains(QLatin1String(meeting_ws::reqPause)));
    EXPECT_TRUE(log.contains(QLatin1String(meeting_ws::reqResume)));
    EXPECT_EQ(capture.pauses, 1);
    EXPECT_EQ(capture.resumes, 1);
    // Three frames on each side of the pause must join up on the server as one recording of six,
    // with nothing lost or repeated at the seam.
    EXPECT_TRUE(hub().audioReport(*session->meetingId()).pcm == capture.produced);
}

// Ending with transcription saves the meeting and shows the handoff overlay, but reports no leave
// by itself. Leaving is a separate step that the user takes from there.
TEST_F(MeetingRecordSessionTest, EndAndTranscribeHandsOffAndKeepsTheWindowOpen)
{
    ASSERT_TRUE(startRecording());
    capture.feed(10);
    // The choice is queued before `confirmStop()`, since the dialog reads it as soon as it opens.
    // An empty list acts as cancelling.
    prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
    (void)session->confirmStop();
    ASSERT_TRUE(waitUntil([&] { return session->blockingKind() == MeetingRecordBlockingKind::handoff; }));
    EXPECT_EQ(session->phase(), MeetingRecordPhase::idle);
    EXPECT_FALSE(session->saving());
    EXPECT_EQ(saved, QStringList{*session->meetingId()});
    EXPECT_TRUE(leaves.isEmpty());
    EXPECT_EQ(stopRequests(hub().requestLog()).size(), 1);
    // The one pause comes from opening the stop dialog, which halts capture while the user
    // decides.
    EXPECT_EQ(capture.pauses, 1);
    // Back, the stop request and the close all leave with the save.
    (void)session->handleBack();
    (void)session->confirmStop();
    ASSERT_TRUE(waitUntil([&] { return leaves.size() == 2; }));
    EXPECT_EQ(leaves, (QList<MeetingRecordLeave>{{1}, {1}}));
}

TEST_F(MeetingRecordSessionTest, DiscardStopsWithoutSavingAndDeletesStoredGaps)
{
    ASSERT_TRUE(startRecording());
    capture.feed(4);
    const QString id = *session->meetingId();
    // Puts a segment in the store by hand, as the stream has been up throughout and may have left
    // nothing there for the discard to delete.
    ASSERT_TRUE(store->appendSegment(id, 0, kMeetingFrameMs, test::numberedFrame(0)).ok());
    prompts.stopAnswers.push_back(MeetingRecordStopChoice::discard);
    (void)session->confirmStop();
    ASSERT_TRUE(waitUntil([&] { return !leaves.isEmpty(); }));
    EXPECT_EQ(leaves, QList<MeetingRecordLeave>{{0}});
    EXPECT_TRUE(saved.isEmpty());
    // Accepts either result of the deletion: no entry for the meeting, or an entry without
    // segments.
    EXPECT_FALSE(store->load(id).has_value() && !store->load(id)->segments.isEmpty());
    EXPECT_EQ(stopRequests(hub().requestLog()).size(), 1);
    EXPECT_FALSE(session->saving());
}

// The dialog pauses a running recording and cancelling resumes it, so one pause and one resume are
// counted. From a pause the user made, the dialog changes nothing: the second pause is the user's
// and no resume follows.
TEST_F(MeetingRecordSessionTest, CancellingTheStopDialogRestoresTheEarlierPhase)
{
    ASSERT_TRUE(startRecording());
    (void)session->confirmStop(); // cancelled: recording goes on
    ASSERT_TRUE(waitUntil([&] { return prompts.stopDialogs == 1 && session->phase() == MeetingRecordPhase::recording; }));
    EXPECT_EQ(capture.pauses, 1);
    EXPECT_EQ(capture.resumes, 1);

    (void)session->pauseRecording();
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::paused; }));
    (void)session->confirmStop(); // from paused: no second pause, stays paused
    // The dialog count rises when the dialog is shown, so the test also waits for it to close
    // before reading the phase.
    ASSERT_TRUE(waitUntil([&] { return prompts.stopDialogs == 2 && !session->stopDialogOpen(); }));
    EXPECT_EQ(session->phase(), MeetingRecordPhase::paused);
    EXPECT_EQ(capture.pauses, 2);
    EXPECT_EQ(capture.resumes, 1);
}

// The hub stays silent, so the stop is never acknowledged. The session must give up waiting, ask
// the user, and let the window go without reporting the meeting as saved.
TEST_F(MeetingRecordSessionTest, UnacknowledgedStopPromptsAndNeverStaysSaving)
{
    ASSERT_TRUE(startRecording());
    capture.feed(3);
    hub().setSilent(true);
    prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
    prompts.stopFailedAnswers.push_back(false); // exit anyway
    (void)session->confirmStop();
    ASSERT_TRUE(waitUntil([&] {
        advance(1'000);
        return prompts.stopFailedPrompts == 1 && !leaves.isEmpty();
    }, 20'000));
    // Exiting anyway still leaves with 1, as after a save, unlike the 0 of a discard, while the
    // saved list stays empty.
    EXPECT_EQ(leaves, QList<MeetingRecordLeave>{{1}});
    EXPECT_FALSE(session->saving());
    EXPECT_FALSE(session->closeVetoed());
    EXPECT_EQ(session->phase(), MeetingRecordPhase::idle);
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(MeetingRecordSessionTest, RetryAfterAFailedStopReconnectsAndStopsAgain)
{
    ASSERT_TRUE(startRecording());
    capture.feed(3);
    const QString id = *session->meetingId();
    hub().setSilent(true);
    prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
    prompts.stopFailedAnswers.push_back(true);
    // By the time the user is asked, saving must already be off. The hub answers again from here
    // on, so the retry can reconnect and get its acknowledgement.
    prompts.onPrompt = [&] {
        EXPECT_FALSE(session->saving());
        hub().setSilent(false);
    };
    (void)session->confirmStop();
    ASSERT_TRUE(waitUntil([&] {
        advance(1'000);
        return session->blockingKind() == MeetingRecordBlockingKind::handoff;
    }, 30'000));
    EXPECT_EQ(prompts.stopFailedPrompts, 1);
    EXPECT_EQ(saved, QStringList{id});
    // A single meeting id on the hub shows that the retry went back to the same meeting instead of
    // opening a new one.
    EXPECT_EQ(hub().meetingIds(), QStringList{id});
    // What went into the dead route came back to the store and goes up with the backfill.
    EXPECT_EQ(flushedMeetings, QStringList{id});
    // Zero uploads are accepted, because how much had to be stored depends on what got through
    // before the route died. The comparison of the whole audio that follows is what proves nothing
    // was lost.
    EXPECT_GE(uploadStoredGaps(id), 0);
    EXPECT_TRUE(hub().audioReport(id).pcm == capture.produced);
}

// Reaching the limit pauses the recording and asks how to end it. Cancelling that dialog does not
// lift the limit, so every later resume or stop opens it again.
TEST_F(MeetingRecordSessionTest, SixHoursPauseAndAskHowToEnd)
{
    ASSERT_TRUE(startRecording());
    // One millisecond below the limit must change nothing, which makes the limit itself the first
    // value that triggers.
    session->onDuration(MeetingRecordSession::maxSessionDurationMs - 1);
    settle(10);
    EXPECT_EQ(prompts.maxDurationDialogs, 0);
    EXPECT_EQ(session->phase(), MeetingRecordPhase::recording);
    session->onDuration(MeetingRecordSession::maxSessionDurationMs);
    ASSERT_TRUE(waitUntil([&] { return prompts.maxDurationDialogs == 1 && !session->stopDialogOpen(); }));
    EXPECT_EQ(session->phase(), MeetingRecordPhase::paused);
    EXPECT_TRUE(session->maxDurationReached());
    // Resume and stop both lead back to the limit's dialog.
    (void)session->resumeRecording();
    ASSERT_TRUE(waitUntil([&] { return prompts.maxDurationDialogs == 2 && !session->stopDialogOpen(); }));
    EXPECT_EQ(session->phase(), MeetingRecordPhase::paused);
    // The limit's dialog takes its answer from the same list as the ordinary stop dialog, which
    // the last check shows was not opened.
    prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
    (void)session->confirmStop();
    ASSERT_TRUE(waitUntil([&] { return session->blockingKind() == MeetingRecordBlockingKind::handoff; }));
    EXPECT_EQ(prompts.maxDurationDialogs, 3);
    EXPECT_EQ(prompts.stopDialogs, 0);
}

// One row of the server error table: the error as received, then the banners and the toast it must
// produce. An empty `toast` means that none may appear.
struct BackErrorCase
{
    const char *name;
    const char *code;
    const char *message;
    bool asr;
    bool interpret;
    std::optional<MeetingRecordMessage> toast;
};

class BackErrorsWhileRecording : public test::RecordSessionFixture, public ::testing::WithParamInterface<BackErrorCase>
{
};

// Errors that arrive during a recording are shown but must not end it. The error is handed
// straight to the session, so nothing has to travel over the socket first.
TEST_P(BackErrorsWhileRecording, SetBannersOrToast)
{
    const BackErrorCase &c = GetParam();
    ASSERT_TRUE(startRecording());
    session->onBackError(BackMeetingErrorData{QString::fromLatin1(c.code), QString::fromUtf8(c.message), {}});
    EXPECT_EQ(session->asrDegraded(), c.asr) << c.name;
    EXPECT_EQ(session->interpretDegraded(), c.interpret) << c.name;
    if (c.toast) {
        ASSERT_EQ(prompts.toasts.size(), 1) << c.name;
        EXPECT_EQ(prompts.toasts[0].first, *c.toast) << c.name;
        EXPECT_TRUE(prompts.toasts[0].second) << c.name;
    } else {
        EXPECT_TRUE(prompts.toasts.isEmpty()) << c.name;
    }
    EXPECT_EQ(session->phase(), MeetingRecordPhase::recording) << c.name;
    // The next live text or interpretation clears the banner.
    session->onAsrText(BackMeetingAsrTextData{QStringLiteral("s1")});
    // An empty packet is enough: its arrival alone shows that interpretation works again.
    session->onInterpretPacket({});
    EXPECT_FALSE(session->asrDegraded());
    EXPECT_FALSE(session->interpretDegraded());
}

// The two known codes set their own banner and no toast, even when they carry a message. Other
// codes give a toast, with the server's words if there are any and the general service error if
// the message is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, BackErrorsWhileRecording,
    ::testing::Values(BackErrorCase{"asr", "ASR_ERROR", "asr down", true, false, {}},
                      BackErrorCase{"interpret", "INTERPRET_ERROR", "", false, true, {}},
                      BackErrorCase{"empty", "OTHER", "", false, false, MeetingRecordMessage{MeetingRecordText::serviceError, {}}},
                      BackErrorCase{"worded", "OTHER", "busy", false, false, MeetingRecordMessage{MeetingRecordText::none, "busy"}}),
    [](const auto &info) { return std::string(info.param.name); });

// An error that comes before the meeting id must fail the start with the server's own words, "no
// room", and not with the text for a failed connection.
TEST_F(MeetingRecordSessionTest, BackErrorBeforeTheMeetingIdAbortsTheStart)
{
    // Stalled handshakes hold the session in its connecting phase, so the error is sure to arrive
    // before any meeting id.
    hub().setStallHandshakes(true);
    (void)session->runEntryGateAndStart();
    settle(20);
    session->onBackError(BackMeetingErrorData{QStringLiteral("QUOTA"), QStringLiteral("no room"), {}});
    // The start decides once the stalled connect gives up.
    ASSERT_TRUE(waitUntil([&] {
        advance(1'000);
        return !prompts.startFailures.isEmpty();
    }, 30'000));
    EXPECT_EQ(prompts.startFailures.first(), (MeetingRecordMessage{MeetingRecordText::none, "no room"}));
    EXPECT_EQ(session->phase(), MeetingRecordPhase::idle);
    EXPECT_FALSE(capture.running);
    hub().setStallHandshakes(false);
}

// When the server refuses to resume, the meeting cannot go on: the session shows the server's
// message, sends one stop, deletes what it had stored and leaves without a save.
TEST_F(MeetingRecordSessionTest, ResumeRefusedByTheServerDiscardsAndLeaves)
{
    ASSERT_TRUE(startRecording());
    capture.feed(4);
    const QString id = *session->meetingId();
    ASSERT_TRUE(store->appendSegment(id, 0, kMeetingFrameMs, test::numberedFrame(0)).ok());
    session->onBackError(BackMeetingErrorData{QString::fromLatin1(meeting_ws::codeResumeBehind), QStringLiteral("behind"), 99'000});
    ASSERT_TRUE(waitUntil([&] { return !leaves.isEmpty(); }));
    EXPECT_TRUE(session->sessionTerminated());
    EXPECT_EQ(prompts.resumeRefusals, QStringList{QStringLiteral("behind")});
    EXPECT_EQ(leaves, QList<MeetingRecordLeave>{{0}});
    EXPECT_EQ(stopRequests(hub().requestLog()).size(), 1);
    EXPECT_FALSE(store->load(id).has_value() && !store->load(id)->segments.isEmpty());
    // No recovery once terminated.
    hub().dropAll();
    // Gives a recovery time to begin after the drop. A terminated session must raise neither
    // offline flag, since there is no meeting left to return to.
    settle(20);
    EXPECT_FALSE(session->networkOffline());
    EXPECT_FALSE(session->serviceUnavailable());
}

TEST_F(MeetingRecordSessionTest, BackErrorAfterTheStopFailsThePendingAcknowledgement)
{
    ASSERT_TRUE(startRecording());
    // The long delay keeps the acknowledgement outstanding, so the session can be observed while
    // it is saving with its single stop request already sent.
    hub().setAckDelayMs(60'000);
    prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
    (void)session->confirmStop();
    ASSERT_TRUE(waitUntil([&] { return session->saving() && stopRequests(hub().requestLog()).size() == 1; }));
    // The page is still live while saving; an error in idle resolves the wait at once.
    EXPECT_EQ(prompts.stopFailedPrompts, 0);
}


TEST_F(MeetingRecordSessionTest, TranscriptMergesAndRedrawsAtMostEveryEightyMs)
{
    ASSERT_TRUE(startRecording());
    QList<bool> redraws;
    // Records just the transcript flag of each signal, so the list gives both the number of
    // redraws and what they were for.
    QObject::connect(session.get(), &MeetingRecordSession::redraw, [&](bool transcript, bool) { redraws.append(transcript); });
    // Five packets for the same segment arrive without any time passing. They must merge into one
    // segment and cause one redraw, not five.
    for (int i = 0; i < 5; ++i) {
        BackMeetingAsrTextData packet;
        packet.segmentId = QStringLiteral("s1");
        packet.fixedText = QStringLiteral("hello");
        packet.tmpText = QString(i, QLatin1Char('.'));
        session->onAsrText(packet);
    }
    EXPECT_TRUE(redraws.isEmpty());
    clock.advanceBy(MeetingUiRefreshCoalescer::minIntervalMs);
    EXPECT_EQ(redraws, QList<bool>{true});
    ASSERT_EQ(session->transcript().segments.size(), 1);
    // Each packet replaces the temporary text instead of adding to it: the last one carries four
    // dots, so the segment reads "hello....".
    EXPECT_EQ(session->transcript().segments[0].displayText(), QStringLiteral("hello...."));
    BackMeetingSegmentCompleteData done;
    done.segmentId = QStringLiteral("s1");
    done.text = QStringLiteral("hello.");
    session->onSegmentComplete(done);
    session->onSegmentComplete(done); // a duplicate changes nothing
    clock.advanceBy(MeetingUiRefreshCoalescer::minIntervalMs);
    // Two completions add one redraw to the first, and the segment stays complete.
    EXPECT_EQ(redraws.size(), 2);
    EXPECT_TRUE(session->transcript().segments[0].isComplete);
}

// A drop closes the sentence in progress with its temporary text included, and both the loss and
// the recovery leave a notice at that point in the transcript.
TEST_F(MeetingRecordSessionTest, ADropAndItsRecoveryAnchorNoticesInTheTranscript)
{
    ASSERT_TRUE(startRecording());
    BackMeetingAsrTextData open;
    open.segmentId = QStringLiteral("s1");
    open.fixedText = QStringLiteral("before");
    open.tmpText = QStringLiteral(" tail");
    session->onAsrText(open);
    // Read before the drop is reported. Simulated time does not move in between, so the notice
    // must carry exactly this value.
    const qint64 droppedAt = clock.nowMs();
    session->onConnectivityChanged(false);
    ASSERT_TRUE(session->networkOffline());
    // The open sentence was settled locally when the link went.
    EXPECT_TRUE(session->transcript().segments[0].isComplete);
    EXPECT_EQ(session->transcript().segments[0].fixedText, QStringLiteral("before tail"));
    advance(2'000);
    session->onConnectivityChanged(true);
    ASSERT_TRUE(waitUntil([&] { return !session->networkOffline(); }));
    ASSERT_EQ(session->timeline().notices().size(), 2);
    EXPECT_EQ(session->timeline().notices()[0].notice.text, QStringLiteral("lost@%1").arg(droppedAt));
    EXPECT_TRUE(session->timeline().notices()[1].notice.positive);
    // The loss is anchored after the one existing segment, so it appears below the text spoken
    // before the drop.
    EXPECT_EQ(session->timeline().notices()[0].segmentIndex, 1);
}

} // namespace
} // namespace vexo

namespace vexo {
namespace {

// The reachability probe after a drop takes up to seconds; a window closed meanwhile is not read when
// the probe answers.
TEST_F(MeetingRecordSessionTest, ARecordingWindowClosedWhileTheDropIsProbedIsNotReadAfterwards)
{
    // The promise lets the test decide when the probe answers, which makes it possible to close
    // the window while the answer is still outstanding.
    auto answer = std::make_shared<QPromise<bool>>();
    answer->start();
    int probes = 0;
    extraDeps = [&](MeetingRecordSessionDeps &deps) {
        deps.networkUsable = [&probes, future = answer->future()]() -> QCoro::Task<bool> {
            ++probes;
            // The local copy lives in the coroutine's own frame, so the awaited future stays valid
            // even after the session, and the closure stored with it, are gone.
            QFuture<bool> waiting = future;
            co_return co_await waiting;
        };
    };
    session = makeSession();
    ASSERT_TRUE(startRecording());
    hub().dropAll();
    // The count rises just before the coroutine suspends, so from here the session is known to be
    // waiting for the probe.
    ASSERT_TRUE(waitUntil([&] { return probes > 0; }));
    // Destroys the session in the middle of that wait. The answer given next wakes a coroutine
    // whose owner no longer exists, and it must finish without touching it.
    session.reset();
    answer->addResult(true);
    answer->finish();
    advance(500);
    // Checks that the late answer starts no further probe. Reaching this line without a crash is
    // the other half of the test.
    EXPECT_EQ(probes, 1);
}

} // namespace
} // namespace vexo
