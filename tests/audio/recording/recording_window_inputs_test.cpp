// What the recording window hands its own live session, seen while it records on the private sound
// server against the stand-in: the free space of its drive, the meeting's speakers and the rename
// texts, and the sign-in the main window stored after the window had read none.

#include "i18n/messages_all.h"
#include "tests/audio/recording/recording_window_fixture.h"

#include <QElapsedTimer>

namespace vexo {
namespace {

using test::waitUntil;

class RecordingWindowInputs : public test::RecordingWindowFixture
{
};

// The drive fills up while recording: the window's own disk watch pauses the recording under its
// overlay, and nothing more is captured until there is room again.
TEST_F(RecordingWindowInputs, AFullDriveWhileRecordingPausesItUnderItsOverlay)
{
    test::SteppedTonePlayer speech(71u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(startWithLiveText()) << "phase " << meetingRecordPhaseName(session.phase()).toStdString();
    const QString meetingId = session.meetingId().value_or(QString());
    ASSERT_FALSE(meetingId.isEmpty());
    EXPECT_EQ(session.storageAlert(), MeetingLocalStorageAlert::none);

    freeBytes = 1'000'000;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return session.phase() == MeetingRecordPhase::paused; }, 30'000))
        << "the recording went on over a full drive";
    EXPECT_EQ(session.storageAlert(), MeetingLocalStorageAlert::exhausted);
    EXPECT_EQ(session.blockingKind(), MeetingRecordBlockingKind::localSavePaused);
    (void)waitUntil([] { return false; }, 1'000); // frames already on their way arrive
    const int frames = hub().frameCount(meetingId);
    EXPECT_GT(frames, 0);
    (void)waitUntil([] { return false; }, 2'000);
    EXPECT_EQ(hub().frameCount(meetingId), frames) << "audio went on after the pause";
}

// The meeting's speakers come from the server as soon as the meeting has its id; a name the server
// takes is said in the window's words and is offered from then on, and a rename the server never
// answers ends with the failure toast instead of vanishing.
TEST_F(RecordingWindowInputs, TheMeetingsSpeakersAreOfferedAndEveryRenameEndsInAToast)
{
    test::SteppedTonePlayer speech(72u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(startWithLiveText()) << "phase " << meetingRecordPhaseName(session.phase()).toStdString();
    MeetingSpeakerRenameManager &rename = session.speakerRename();
    const QString userId = auth->session() ? auth->session()->userId : QString();
    const auto offers = [&](const auto &match) {
        const QList<MeetingSpeakerCandidate> offered = rename.candidates();
        return std::any_of(offered.begin(), offered.end(), match);
    };
    // Only the server's list names the signed-in user.
    EXPECT_TRUE(waitUntil([&] { return offers([&](const MeetingSpeakerCandidate &c) { return c.speakerId == userId; }); }, 10'000))
        << "the server's speakers were never offered";

    const S s = S::of(context->messages());
    const QString ada = QStringLiteral("Ada Lovelace");
    prompts->toasts.clear();
    (void)rename.applyManualNameToLastSegment(ada);
    ASSERT_TRUE(waitUntil([&] { return !prompts->toasts.isEmpty(); }, 10'000));
    EXPECT_EQ(prompts->toasts.first().first.serverText, s.meetingContactUpdated());
    EXPECT_FALSE(prompts->toasts.first().second);
    EXPECT_TRUE(waitUntil([&] { return offers([&](const MeetingSpeakerCandidate &c) { return c.speakerName == ada; }); }, 10'000))
        << "the new speaker is not offered";

    ASSERT_TRUE(waitUntil([&] { return !rename.renameInFlight(); }, 5'000));
    hub().setAckDelayMs(int(MeetingSpeakerRenameManager::ackTimeoutMs) + 10'000);
    prompts->toasts.clear();
    (void)rename.applyManualNameToLastSegment(QStringLiteral("Grace Hopper"));
    ASSERT_TRUE(waitUntil([&] { return !prompts->toasts.isEmpty(); }, int(MeetingSpeakerRenameManager::ackTimeoutMs) + 5'000))
        << "a rename with no answer ended without a word";
    EXPECT_EQ(prompts->toasts.first().first.serverText, s.meetingUpdateContactFailed());
    EXPECT_TRUE(prompts->toasts.first().second);
    hub().setAckDelayMs(0);
}

// The main window signs in after the recording window read the stored sign-in and found none: the
// window's start takes the sign-in stored since and records, instead of closing and asking for one.
class RecordingWindowSignedInElsewhere : public test::RecordingWindowFixture
{
protected:
    void SetUp() override
    {
        openContext();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(auth->session());
        main = std::make_unique<AppContext>(AppContext::Options{mainPrefs, gatewaySettings(), 1, QString()});
        mainAuth = installAuth(*main);
        ASSERT_TRUE(signIn(*mainAuth, *main));
        openWindow();
    }
    void TearDown() override
    {
        RecordingWindowFixture::TearDown();
        mainAuth.reset();
        main.reset();
    }

    // The main window's own preferences, over the same file, as another process holds them.
    std::shared_ptr<PreferenceStore> mainPrefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
    std::unique_ptr<AppContext> main;
    std::shared_ptr<AuthService> mainAuth;
};

TEST_F(RecordingWindowSignedInElsewhere, TheWindowTakesTheSignInStoredSinceAndRecords)
{
    test::SteppedTonePlayer speech(73u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(startWithLiveText()) << "phase " << meetingRecordPhaseName(session.phase()).toStdString();
    ASSERT_TRUE(auth->session());
    EXPECT_EQ(auth->session()->userId, mainAuth->session()->userId);
    EXPECT_TRUE(session.meetingId());
}

} // namespace
} // namespace vexo
