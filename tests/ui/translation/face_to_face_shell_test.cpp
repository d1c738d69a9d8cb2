/*
 * Drives the translation page through the main window's shell: sidebar requests go in, and the
 * tests read back the current page, the navigation id, the frames the gateway's hub logged and the
 * calls the scripted engine received. The fixture readies the engine before the window is set up
 * and puts in its own microphone permissions before a test opens the page. Navigation answers are
 * read straight after the signal, while socket, engine and hub results come over the event loop
 * and are waited for. The last test checks a second context's dependencies instead, to see which
 * engine its calls reach.
 */
#include "pages/translation/face_to_face_translation_page.h"
#include "pages/translation/face_to_face_window_deps.h"
#include "providers/desktop_service_providers.h"
#include "services/speech/ding_rtc_bridge.h"
#include "tests/net/meeting/coro_capture.h"
#include "platform/engine/engine_messenger.h"
#include "tests/support/scripted_rtc_native.h"
#include "tests/ui/shell/signed_in_window_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/translation_hub.h"
#include "widgets/base/window_texts.h"

#include <QLabel>
#include <QToolButton>

namespace {

// The signed-in main window with an RTC engine side that joins and publishes, as a working one does.
class FaceToFaceShellFixture : public SignedInWindowFixture
{
protected:
    // The window talks to the app side of the same messenger whose native side the scripted engine
    // answers, so the window's engine calls end up in native.calls.
    vexo::engine::BinaryMessenger *windowMessenger() override { return &messenger.appSide(); }
    void SetUp() override
    {
        // Answers and join hook are set before the base SetUp runs, so an engine call made in
        // there is answered too.
        native.answerAsAWorkingEngine();
        native.onCall = [this](const QString &method) {
            // The joined event is queued, so it goes out on a later turn of the event loop and not
            // from inside the joinChannel call that is still being handled.
            if (method == QLatin1String("joinChannel"))
                QMetaObject::invokeMethod(&guard, [this] { native.emitJoined(); }, Qt::QueuedConnection);
        };
        SignedInWindowFixture::SetUp();
        // This machine's microphone, as a desktop with one reports it.
        DesktopPermissions::Options options;
        options.hasCaptureSource = [] { return true; };
        context->providers().overrideWith(desktopPermissionsProvider, std::make_shared<DesktopPermissions>(options));
    }
    // The cast gives null as soon as the shell shows a page of another type, which is how the
    // tests see that the translation page has gone.
    FaceToFaceTranslationPage *page() const { return qobject_cast<FaceToFaceTranslationPage *>(shell()->currentPage()); }
    vexo::gateway::TranslationHub &hub() { return *gateway().findChild<vexo::gateway::TranslationHub *>(); }
    int stops()
    {
        int count = 0;
        for (const QString &frame : hub().rawLog())
            count += frame.contains(QLatin1String("REQ_TRANSLATE_STOP")) ? 1 : 0;
        return count;
    }
    QString navState() { return context->providers().read(shellNavIdProvider)->state(); }
    // Null stands for no page, no dialog or a closed dialog alike, so waiting for null is waiting
    // for the dialog to close.
    VexoButton *exitButton(const char *name)
    {
        FaceToFaceTranslationPage *shown = page();
        if (!shown || !shown->exitDialog() || shown->exitDialog()->isClosed())
            return nullptr;
        return shown->exitDialog()->findChild<VexoButton *>(QString::fromLatin1(name));
    }

    // The order of these members matters: native is built on messenger, and guard, being last, is
    // destroyed first, which drops a joined event still queued for it while native is alive.
    vexo::engine::EngineMessenger messenger;
    vexo::test::ScriptedRtcNative native{messenger.nativeSide()};
    QObject guard;
};

TEST_F(FaceToFaceShellFixture, ASwitchAwayWhileTranslatingAsksFirstAndTheConfirmStopsTheChat)
{
    emit shell()->sidebar()->navRequested(QStringLiteral("translation"));
    ASSERT_NE(page(), nullptr) << "the shell's translation entry shows the face-to-face page";
    ASSERT_TRUE(waitUntil([&] { return page()->socket().state() == WsConnectionState::connected; }));
    page()->startTranslate();
    ASSERT_TRUE(waitUntil([&] { return page()->phase() == FaceToFaceTranslationPage::Phase::translating; }));
    // Kept to compare addresses later: a page torn down and built anew during the question would
    // also be a translation page, but not this one.
    FaceToFaceTranslationPage *translating = page();

    // The signal runs its slots directly, so the checks below need no wait: the switch has to be
    // held back before the emit returns.
    emit shell()->sidebar()->navRequested(QStringLiteral("meeting"));
    EXPECT_EQ(page(), translating) << "the page stays while its user is asked";
    EXPECT_EQ(shell()->currentNavId(), QStringLiteral("translation"));
    EXPECT_EQ(navState(), QStringLiteral("translation"));
    ASSERT_NE(exitButton("face-to-face-exit-cancel"), nullptr) << "the exit dialog is open";
    snapshot(QStringLiteral("face-to-face-exit-dialog"));
    click(exitButton("face-to-face-exit-cancel"));
    ASSERT_TRUE(waitUntil([&] { return exitButton("face-to-face-exit-cancel") == nullptr; }));
    EXPECT_EQ(page(), translating);
    EXPECT_EQ(page()->phase(), FaceToFaceTranslationPage::Phase::translating);
    EXPECT_EQ(stops(), 0);

    // Counted as a difference, so a leave made earlier in the session does not disturb the check.
    const int leaves = int(native.calls.count(QStringLiteral("leaveChannel")));
    // A different target from the cancelled one: ending on calendar shows that the confirm carries
    // out the latest request and that the one for meeting was dropped.
    emit shell()->sidebar()->navRequested(QStringLiteral("calendar"));
    ASSERT_NE(exitButton("face-to-face-exit-confirm"), nullptr);
    click(exitButton("face-to-face-exit-confirm"));
    ASSERT_TRUE(waitUntil([&] { return shell()->currentNavId() == QLatin1String("calendar"); }));
    EXPECT_EQ(navState(), QStringLiteral("calendar"));
    EXPECT_EQ(page(), nullptr);
    // The page is already gone here. Its stop request and its leave still have to arrive, each
    // exactly once.
    ASSERT_TRUE(waitUntil([&] { return stops() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return native.calls.count(QStringLiteral("leaveChannel")) == leaves + 1; }));
}

TEST_F(FaceToFaceShellFixture, AnIdlePageLetsTheShellSwitchWithoutAsking)
{
    emit shell()->sidebar()->navRequested(QStringLiteral("translation"));
    ASSERT_NE(page(), nullptr);
    // Opening and closing the language sheet first shows that a sheet used earlier does not make
    // an idle page hold the switch.
    click(page()->findChild<QToolButton *>(QStringLiteral("face-to-face-their-language")));
    ASSERT_NE(page()->languageSheet(), nullptr);
    snapshot(QStringLiteral("face-to-face-language-sheet"));
    page()->languageSheet()->close();
    emit shell()->sidebar()->navRequested(QStringLiteral("meeting"));
    EXPECT_EQ(shell()->currentNavId(), QStringLiteral("meeting"));
    EXPECT_EQ(page(), nullptr);
    // The closed language sheet may still be among the window's children, so the routes are
    // checked for being closed, not for being absent.
    for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>())
        EXPECT_TRUE(route->isClosed()) << "nothing was asked";
}

// Texts the page sets under a style sheet, or paints, are in the window's type, not the application's font.
TEST_F(FaceToFaceShellFixture, ChipsHintAndEmptyPanelsAreInTheWindowsType)
{
    emit shell()->sidebar()->navRequested(QStringLiteral("translation"));
    ASSERT_NE(page(), nullptr);
    const VexoTypeScale &type = vexoType(page());
    struct Case
    {
        const char *name;
        QFont expected;
    };
    const Case cases[] = {
        { "face-to-face-my-language", type.controlLabel().toFont() },
        { "face-to-face-their-language", type.controlLabel().toFont() },
        { "face-to-face-swap", type.controlLabel().toFont() },
        { "face-to-face-status", type.supportingCaption().toFont() },
        { "face-to-face-listening", type.supportingCaption().toFont() },
        { "face-to-face-panel-mine", type.bodyDefault().toFont() },
        { "face-to-face-panel-theirs", type.bodyDefault().toFont() },
    };
    for (const Case &c : cases) {
        auto *widget = page()->findChild<QWidget *>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        // Family, pixel size and weight are compared one by one; comparing whole QFont objects
        // would also fail on attributes that do not matter here.
        EXPECT_EQ(widget->font().family(), c.expected.family()) << c.name;
        EXPECT_EQ(widget->font().pixelSize(), c.expected.pixelSize()) << c.name;
        EXPECT_EQ(widget->font().weight(), c.expected.weight()) << c.name;
    }
    const QString hint = windowTexts(page()).translationTapToStart();
    QLabel *shown = nullptr;
    // The hint is found by its text, so the search also proves that the idle page shows this
    // wording.
    for (QLabel *label : page()->findChildren<QLabel *>())
        if (label->text() == hint)
            shown = label;
    ASSERT_NE(shown, nullptr) << "the idle hint";
    EXPECT_TRUE(shown->isVisibleTo(page()));
    EXPECT_EQ(shown->font().family(), type.supportingCaption().toFont().family());
    EXPECT_EQ(shown->font().pixelSize(), type.supportingCaption().toFont().pixelSize());
}

// Pages of any window reach the one engine the main window's channels carry.
TEST_F(FaceToFaceShellFixture, EveryWindowsPageSharesTheOneBridgeTheMainWindowHosts)
{
    emit shell()->sidebar()->navRequested(QStringLiteral("translation"));
    ASSERT_NE(page(), nullptr);
    AppContext other(AppContext::Options{prefs, std::nullopt, 2, {}});
    const FaceToFaceTranslationDeps mine = faceToFaceTranslationDeps(*context);
    const FaceToFaceTranslationDeps theirs = faceToFaceTranslationDeps(other);
    EXPECT_EQ(mine.rtc.get(), &DingRtcBridge::instance());
    EXPECT_EQ(theirs.rtc.get(), &DingRtcBridge::instance());
    // Calls made while the page opened are dropped, so the exact comparison below sees nothing but
    // the second context's question.
    native.calls.clear();
    vexo::test::CoroCapture<bool> asked(theirs.rtc->isInCall());
    ASSERT_TRUE(waitUntil([&] { return asked.done(); }));
    EXPECT_EQ(native.calls, QStringList{QStringLiteral("isInCall")}) << "the second window's call went to the main window's engine";
}

} // namespace
