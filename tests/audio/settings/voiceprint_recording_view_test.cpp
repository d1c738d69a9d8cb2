// The voiceprint recorder on the private sound server and the stand-in: consent, the 6 s minimum,
// a whole take through prepare and commit, and the microphone stopping when the view goes.

#include "network/http_json.h"
#include "pages/settings/voiceprint_recording_view.h"
#include "services/settings/settings_extras_repository.h"
#include "tests/audio/settings/voice_take_engine.h"
#include "tests/net/network/http_test_support.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

using State = VoiceprintRecordingView::State;

// A null widget fails the check and returns from this helper only. The calling test runs on, so
// its next wait or assertion is what ends it.
void tap(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class VoiceprintRecordingFixture : public HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        signIn(QStringLiteral("30017"));
        repository = std::make_shared<SettingsExtrasRepository>(http());
        window.resize(900, 700);
        window.show();
    }
    void TearDown() override
    {
        // The view goes before the base fixture is torn down and while the engine still exists.
        // The pointer clears itself when a test has deleted the view already, and deleting null
        // does nothing.
        delete view.data();
        HttpManagerFixture::TearDown();
    }

    // Every callback only counts or records, so a test can tell which way out the view took. The
    // view is a child of the window, where the consent dialog is looked up too.
    VoiceprintRecordingView &makeView(bool embedded = false)
    {
        VoiceprintRecordingOptions options;
        options.embedded = embedded;
        options.onRegistered = [this] { ++registered; };
        options.userId = userId;
        options.nickname = QStringLiteral("张伟");
        options.repository = repository;
        options.recorder = engine.service;
        options.onClose = [this] { ++closed; };
        options.onCompleted = [this] { ++completed; };
        options.onHeaderChanged = [this](SettingsSubpageHeader header) { headers.append(header); };
        options.openAgreement = [this] { ++agreements; };
        view = new VoiceprintRecordingView(std::move(options), &window);
        view->resize(800, 600);
        view->show();
        return *view;
    }

    // The consent dialog of the window while it is up. A closed route lingers until control goes
    // back to an event loop, which these waits never run; it no longer counts.
    VexoDesktopDialogPanel *consentDialog()
    {
        // An earlier round's closed route may still be among the children beside the new one, so
        // the search goes on past closed routes instead of taking the first match.
        for (auto *route : window.findChildren<VexoDialogRoute *>(QStringLiteral("voiceprintConsentRoute"))) {
            if (!route->isClosed())
                return route->findChild<VexoDesktopDialogPanel *>(QStringLiteral("voiceprintConsentDialog"));
        }
        return nullptr;
    }

    // The same button starts, stops and finishes depending on the view's state, so a test waits
    // for the state it expects before each press.
    void pressPrimary() { tap(view->actions()->primaryButton()); }

    // Asks the server instead of the view, so it shows what was really stored. An answer without
    // resContent gives an empty object, in which voiceprintRegistered reads as false.
    QJsonObject profile()
    {
        HttpJson::GetArgs args;
        args.query = {{QStringLiteral("userId"), userId}};
        return HttpJson::asMap(run(HttpJson::get(http(), SettingsExtrasRepository::kVoiceProfilePath, std::move(args))))
            .value("resContent")
            .toObject();
    }

    // Declared before the window and the view so that it outlives both: members are destroyed in
    // reverse order, and the view records through this engine's service.
    VoiceTakeEngine engine;
    std::shared_ptr<SettingsExtrasRepository> repository;
    QWidget window;
    QPointer<VoiceprintRecordingView> view;
    int closed = 0;
    int completed = 0;
    int registered = 0;
    int agreements = 0;
    // Kept in the order they were announced, so a test can note the size and later look at just
    // the headers added since.
    QList<SettingsSubpageHeader> headers;
};

// One view goes through all three exits in turn. Each round also relies on the one before having
// left consent ungiven, or the dialog would not come up again.
TEST_F(VoiceprintRecordingFixture, EveryWayOutOfTheConsentDialogButAgreeingLeavesTheMicrophoneOff)
{
    makeView();
    const struct
    {
        const char *how;
        std::function<void(VexoDesktopDialogPanel *)> leave;
        int agreementsOpened;
    } cases[] = {
        {"disagree", [](VexoDesktopDialogPanel *d) { tap(d->secondaryButton()); }, 0},
        {"close", [](VexoDesktopDialogPanel *d) { tap(d->closeButton()); }, 0},
        {"the agreement link",
         [](VexoDesktopDialogPanel *d) {
             tap(d->findChild<VexoTextLink *>(QStringLiteral("voiceprintConsentLink")));
         },
         1},
    };
    for (const auto &c : cases) {
        // The view and its counter are shared by the rounds, so each count starts from zero.
        agreements = 0;
        pressPrimary();
        ASSERT_TRUE(waitUntil([&] { return consentDialog() != nullptr; }, 3000)) << c.how;
        c.leave(consentDialog());
        ASSERT_TRUE(waitUntil([&] { return consentDialog() == nullptr; }, 3000)) << c.how;
        // A microphone that wrongly started would need a moment to show, so the checks wait 200 ms
        // after the dialog has gone.
        waitUntil([] { return false; }, 200);
        EXPECT_EQ(view->state(), State::ready) << c.how;
        EXPECT_FALSE(view->consentAccepted()) << c.how;
        EXPECT_EQ(engine.service->state(), AudioRecorderState::idle) << c.how;
        EXPECT_EQ(agreements, c.agreementsOpened) << c.how;
    }
}

TEST_F(VoiceprintRecordingFixture, AWholeTakeIsCheckedAndRegisteredUnderTheNickname)
{
    makeView();
    pressPrimary();
    ASSERT_TRUE(waitUntil([&] { return consentDialog() != nullptr; }, 3000));
    tap(consentDialog()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::recording; }, 20000));
    EXPECT_TRUE(view->consentAccepted());
    EXPECT_EQ(engine.service->state(), AudioRecorderState::recording);
    ASSERT_TRUE(waitUntil([&] { return view->elapsedSeconds() >= VoiceprintRecordingView::kMinSeconds; }, 15000));
    // Noted before the press that stops the take, so the headers from this index on belong to the
    // checking and registering and to what follows.
    const int headersBefore = int(headers.size());
    // In the recording state the primary button means stop, and with the minimum reached the take
    // goes on to the server.
    pressPrimary();
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::completed; }, 25000))
        << "state " << int(view->state());
    EXPECT_EQ(engine.service->state(), AudioRecorderState::idle);

    const auto prepares = gateway().requestsTo(SettingsExtrasRepository::kVoicePreparePath);
    ASSERT_EQ(prepares.size(), 1);
    // Six seconds or more of 16 kHz mono 16-bit PCM, behind the 44-byte header.
    EXPECT_GE(prepares.first().body().size(), 44 + 6 * 32000);
    // The completed state is only the view's word. The stored profile shows that the commit
    // reached the server with the nickname from the options.
    const QJsonObject stored = profile();
    EXPECT_TRUE(stored.value("voiceprintRegistered").toBool());
    EXPECT_EQ(stored.value("voiceprintNickname").toString(), QStringLiteral("张伟"));

    // While the server worked the header offered no way back; once done it does again.
    ASSERT_GT(headers.size(), headersBefore);
    // The last header belongs to the finished state, so the loop leaves it out. With 3 headers
    // before and 5 now, it looks at indexes 3 and 4 - 1 = 3 only; a single new header would leave
    // the flag false and fail the test.
    bool blockedWhileWorking = false;
    for (qsizetype i = headersBefore; i < headers.size() - 1; ++i)
        blockedWhileWorking = blockedWhileWorking || !headers[i].back;
    EXPECT_TRUE(blockedWhileWorking);
    EXPECT_TRUE(headers.last().back);
    EXPECT_EQ(headers.last().title, windowTexts(view).onboardingVoiceRecordTitle());
    // Once completed, the button leaves the page instead of starting a take. The count is read
    // without a wait, so the callback has to run within the click.
    pressPrimary();
    EXPECT_EQ(completed, 1);
}

// In the first-run flow the page has its own "later" and "continue": the recorder offers neither,
// says once that the voiceprint is registered, and then offers a new take.
TEST_F(VoiceprintRecordingFixture, InsideTheFirstRunFlowItAnnouncesTheRegistrationAndLeavesLeavingToTheFlow)
{
    // Embedded changes what the buttons offer, while consent, the minimum length and the upload
    // run as they do on the settings page.
    makeView(true);
    EXPECT_EQ(view->actions()->secondaryButton(), nullptr);
    pressPrimary();
    ASSERT_TRUE(waitUntil([&] { return consentDialog() != nullptr; }, 3000));
    tap(consentDialog()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::recording; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return view->elapsedSeconds() >= VoiceprintRecordingView::kMinSeconds; }, 15000));
    // Still zero with the minimum reached, so the one counted later comes from finishing the take
    // and not from recording it.
    EXPECT_EQ(registered, 0);
    pressPrimary();
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::completed; }, 25000)) << "state " << int(view->state());
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(view->actions()->primaryButton()->label(), windowTexts(view).onboardingVoiceRetry());
    EXPECT_EQ(view->actions()->secondaryButton(), nullptr);
    // Here the button of a completed take leads back to ready, where the page outside the flow
    // would report completion.
    pressPrimary();
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::ready; }, 5000));
    EXPECT_EQ(completed, 0) << "continuing is the flow's";
    // Going back for a new take must not announce the same registration twice.
    EXPECT_EQ(registered, 1);
}

TEST_F(VoiceprintRecordingFixture, AStopBeforeSixSecondsUploadsNothingAndItsRetryNeedsNoConsent)
{
    makeView();
    pressPrimary();
    ASSERT_TRUE(waitUntil([&] { return consentDialog() != nullptr; }, 3000));
    tap(consentDialog()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::recording; }, 20000));
    // Two seconds prove that audio is arriving, yet stay well under the six-second minimum even if
    // the press comes a little late.
    ASSERT_TRUE(waitUntil([&] { return view->elapsedSeconds() >= 2; }, 10000));
    pressPrimary();
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::ready; }, 5000));
    // The view may be ready before the microphone has been released, so this is waited for and not
    // read at once.
    EXPECT_TRUE(waitUntil([&] { return engine.service->state() == AudioRecorderState::idle; }, 5000));
    EXPECT_TRUE(gateway().requestsTo(SettingsExtrasRepository::kVoicePreparePath).isEmpty());
    // The short take's audio is dropped, so the next one counts from zero and cannot reach the
    // minimum with the help of leftover seconds.
    EXPECT_EQ(view->elapsedSeconds(), 0);

    // Consent given for the first take still holds for this view, so recording starts without a
    // dialog. The test ends mid-take and leaves the stop to the teardown.
    view->restart();
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::recording; }, 20000));
    EXPECT_EQ(consentDialog(), nullptr) << "a restart never asks again";
}

TEST_F(VoiceprintRecordingFixture, TheSecondsOfATakeAreTheAudioItHoldsNotTheClocks)
{
    makeView();
    pressPrimary();
    ASSERT_TRUE(waitUntil([&] { return consentDialog() != nullptr; }, 3000));
    tap(consentDialog()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::recording; }, 20000));
    // A microphone that falls behind the clock: every other block of its audio never arrives.
    ASSERT_TRUE(engine.service->onAudioFrame);
    // The capture copies the view's own handler before the assignment replaces it, so the wrapper
    // can still pass frames on. Frames 0, 2 and 4 get through while 1, 3 and 5 are dropped, which
    // halves the audio held.
    engine.service->onAudioFrame = [take = engine.service->onAudioFrame, n = 0](const QString &frame, int volume) mutable {
        if (n++ % 2 == 0)
            take(frame, volume);
    };
    // The condition is never true, so this simply lets eight seconds of capture pass.
    waitUntil([] { return false; }, 8000);
    EXPECT_LT(view->elapsedSeconds(), VoiceprintRecordingView::kMinSeconds) << "eight seconds on the clock, about four held";
    // The lower bound shows that frames did get through; a take that received nothing would pass
    // the upper bound as well.
    EXPECT_GE(view->elapsedSeconds(), 2);
    // The stop is judged by the audio held too: about four seconds is under the minimum, so the
    // view returns to ready although eight have passed.
    pressPrimary();
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::ready; }, 5000)) << "state " << int(view->state());
    EXPECT_TRUE(gateway().requestsTo(SettingsExtrasRepository::kVoicePreparePath).isEmpty()) << "a short take is never uploaded";
}

// The PCM length a WAV inside a request body declares in its data chunk; -1 without one.
qint64 wavDataLength(const QByteArray &body)
{
    // The WAV sits somewhere inside the request body, so its start is searched for and all header
    // offsets count from there.
    const qsizetype riff = body.indexOf("RIFF");
    if (riff < 0 || body.size() < riff + 44 || body.mid(riff + 36, 4) != "data")
        return -1;
    // The length is little-endian, and each byte is widened before its shift so that a high top
    // byte cannot turn it negative. Sixty seconds are 1,920,000 bytes, stored as 00 4C 1D 00: 76 *
    // 256 + 29 * 65536.
    const auto *size = reinterpret_cast<const uchar *>(body.constData() + riff + 40);
    return qint64(size[0]) | qint64(size[1]) << 8 | qint64(size[2]) << 16 | qint64(size[3]) << 24;
}

// A take that reaches a minute ends by itself, as if the user had pressed stop, and goes up holding
// exactly sixty seconds; the microphone stops.
TEST_F(VoiceprintRecordingFixture, ATakeStopsItselfAtSixtySecondsAndGoesUpWhole)
{
    makeView();
    pressPrimary();
    ASSERT_TRUE(waitUntil([&] { return consentDialog() != nullptr; }, 3000));
    tap(consentDialog()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::recording; }, 20000));
    ASSERT_TRUE(engine.service->onAudioFrame);
    // The real microphone keeps speaking; beside it a minute and a half of speech arrives at once,
    // in 100 ms frames.
    const QString frame = QString::fromLatin1(QByteArray(3200, '\x10').toBase64());
    // A frame of 3200 bytes is 100 ms at 32000 bytes a second, so 900 frames make 90 seconds and
    // the cap falls at frame 600 or earlier, as the real microphone adds its own.
    for (int i = 0; i < 900; ++i) {
        // The handler can be cleared in the middle of the loop once the take ends, and calling an
        // empty function object would throw.
        if (!engine.service->onAudioFrame)
            break;
        engine.service->onAudioFrame(frame, 50);
    }
    // No second press comes before this wait, so only the cap can have ended the take.
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::completed; }, 25000)) << "state " << int(view->state());
    EXPECT_TRUE(waitUntil([&] { return engine.service->state() == AudioRecorderState::idle; }, 5000));
    const auto prepares = gateway().requestsTo(SettingsExtrasRepository::kVoicePreparePath);
    ASSERT_EQ(prepares.size(), 1);
    // An exact match shows that the frame crossing the cap was cut and that nothing after it was
    // added.
    EXPECT_EQ(wavDataLength(prepares.first().body()), qint64(VoiceprintRecordingView::kMaxSeconds) * 32000);
    EXPECT_TRUE(profile().value("voiceprintRegistered").toBool());
}

TEST_F(VoiceprintRecordingFixture, ASilentTakeEndsInTheNoisyErrorAndNothingIsRegistered)
{
    // The stand-in hears silence as noise; scripted so the sine source need not be silenced.
    gateway::GatewayFault fault;
    // The fault is tied to the prepare request alone, so signing in and reading the profile are
    // answered as usual.
    fault.method = QStringLiteral("POST");
    fault.path = SettingsExtrasRepository::kVoicePreparePath;
    fault.resCode = QStringLiteral("NOISY_ENVIRONMENT");
    gateway().addFault(fault);
    makeView();
    pressPrimary();
    ASSERT_TRUE(waitUntil([&] { return consentDialog() != nullptr; }, 3000));
    tap(consentDialog()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::recording; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return view->elapsedSeconds() >= VoiceprintRecordingView::kMinSeconds; }, 15000));
    pressPrimary();
    // A full six seconds were recorded first, so the error comes from the server's answer and not
    // from the minimum length.
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::error; }, 25000));
    // Prepare and commit are separate requests, and a refused prepare must end the attempt before
    // anything is committed.
    EXPECT_TRUE(gateway().requestsTo(SettingsExtrasRepository::kVoiceCommitPath).isEmpty());
    EXPECT_FALSE(profile().value("voiceprintRegistered").toBool());
    // The error state offers the plain start label again, not the retry label that follows a
    // registered take in the first-run flow.
    EXPECT_EQ(view->actions()->primaryButton()->label(), windowTexts(view).onboardingVoiceStart());
}

TEST_F(VoiceprintRecordingFixture, ClosingTheViewMidTakeStopsTheMicrophone)
{
    makeView();
    pressPrimary();
    ASSERT_TRUE(waitUntil([&] { return consentDialog() != nullptr; }, 3000));
    tap(consentDialog()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::recording; }, 20000));
    // Deleting the view in mid-take stands for the page going away without a stop. It also clears
    // the pointer, so the teardown has nothing left to delete.
    delete view.data();
    // Checked without a wait, because a frame arriving after the deletion would otherwise call
    // into a view that is gone. The microphone's own stop may take longer and is waited for.
    EXPECT_FALSE(engine.service->onAudioFrame);
    EXPECT_TRUE(waitUntil([&] { return engine.service->state() == AudioRecorderState::idle; }, 5000));
}

} // namespace
} // namespace vexo::test
