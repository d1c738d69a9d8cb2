/*
 * Runs the desktop app's window against a local gateway and checks the first-run steps: voice,
 * calendar, memory kinds and profile. The base fixture signs in, builds the window and offers
 * helpers that find the visible page or widget anew at each call, because steps are redrawn while
 * a test runs. Tests click through the steps, then compare the screen with the requests the
 * gateway logged and the state it keeps. Derived fixtures change the gateway before sign-in,
 * supply a recorder, replace calendar providers or start the app again over the stored session.
 */
#include "app/app_context.h"
#include "bootstrap/app_modules.h"
#include "bootstrap/onboarding_module.h"
#include "bootstrap/signed_in_home.h"
#include "bootstrap/vexo_desktop_app.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "network/extra_trust.h"
#include "pages/auth/desktop_login_page.h"
#include "pages/onboarding/onboarding_flow_page.h"
#include "pages/onboarding/onboarding_profile_form.h"
#include "pages/onboarding/onboarding_spoken_answer.h"
#include "pages/onboarding/onboarding_step_flow.h"
#include "pages/settings/voiceprint_recording_view.h"
#include "pages/shell/desktop_shell_home.h"
#include "providers/app_providers.h"
#include "providers/calendar_providers.h"
#include "providers/onboarding_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/calendar/calendar_service.h"
#include "services/calendar/calendar_sync_notifier.h"
#include "services/calendar/calendar_sync_repository.h"
#include "services/onboarding/onboarding_service.h"
#include "services/upload/oss_object_client.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/settings_program_stand_in.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_faults.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/vexo_voice_recording_sheet.h"
#include "widgets/base/vexo_voiceprint_capture_panel.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/external_calendar_selection_dialog.h"

#include <QInputMethodEvent>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vexo;
using vexo::gateway::AccountState;
using vexo::gateway::GatewayFault;
using vexo::test::waitUntil;

namespace {

const QString kMemorySettingsPath = QStringLiteral("/quarnasst-management/api/user/memory-settings");

// The main window as the app builds it, with the app's own onboarding module, for a user who has
// just signed in by phone code.
class OnboardingWindowFixture : public vexo::test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        // Runs before any request is made, so a derived fixture's faults, seeding or TLS listener
        // already apply to the sign-in and the first onboarding check.
        prepareGateway();
        openContext();
        ASSERT_TRUE(QCoro::waitFor(auth->sendPhoneCode(phone)).ok);
        // The code is read from the gateway's account state, where sendPhoneCode has just left it.
        // Without one the empty string is sent, and the assertion on the sign-in stops the set-up.
        const QString code = gateway().areaState<AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(QCoro::waitFor(auth->signInWithPhoneCode(phone, code)).ok);
        // Needed later to ask the gateway about this user's onboarding.
        userId = gateway().areaState<AccountState>().userForMobile(phone).userId;
        // Marked before the window is built, so the app starts with a signed-in user and goes to
        // the home instead of the login page.
        state->markSignedIn();
        openWindow();
    }
    // The window's context with its sign-in pieces, over the stored session (if any).
    void openContext()
    {
        GatewaySettings settings;
        // Every gateway and frontend address is set to the fixture's own server.
        settings.gateways.fill(baseUrl().toString());
        settings.frontends.fill(baseUrl().toString());
        AppContext::Options options{prefs, settings, 1, {}};
        context = std::make_unique<AppContext>(std::move(options));
        // The session goes to a file in dir. A second openContext in the same test therefore finds
        // the stored sign-in, which the restart tests depend on.
        auto &runtime =
            AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(
            std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        // The container hands out this same service, so the window and the test's own sign-in
        // calls work on one object.
        context->providers().overrideWith(authServiceProvider, auth);
        // A bare pointer into the context's container: it is good only while this context lives
        // and is set again by each openContext.
        state = static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
    }
    void openWindow()
    {
        // A restart runs this over the same modules, so both page factories are assigned afresh
        // before the onboarding module is installed, and all of it happens before the app takes
        // the modules.
        modules.createLoginPage = [this](AppContext &, QWidget *parent) -> QWidget * {
            return new DesktopLoginPage(auth, state, {}, parent);
        };
        modules.createSignedInHome = [](AppContext &ctx, QWidget *parent) -> QWidget * {
            return new DesktopShellHome(ctx, parent);
        };
        installOnboardingModule(modules, recorderFactory());
        window = std::make_unique<QWidget>();
        window->resize(1280, 880);
        // The theme and text scopes are put on the window before the app is built inside it, so
        // widgets created by the app's constructor can already find them. The window owns both.
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        // The window root's texts, as the app's main window carries them.
        new WindowTextsScope(window.get(), context->messages()); // owned by the window
        app = new VexoDesktopApp(*context, modules, window.get());
        // The window has no layout, so the app is given its size by hand.
        app->resize(window->size());
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes before the context because the app inside it was built on a reference to
        // that context. The gateway is torn down last.
        window.reset();
        context.reset();
        GatewayFixture::TearDown();
    }
    virtual void prepareGateway() {}
    // An empty factory leaves the voice step without a recorder, which is the case the plain
    // fixture tests.
    virtual OnboardingStepFlow::RecorderFactory recorderFactory() { return {}; }

    [[nodiscard]] DesktopShellHome *shell() const { return window->findChild<DesktopShellHome *>(); }
    // Returns the visible page or null; a hidden page still in the window does not count.
    [[nodiscard]] OnboardingFlowPage *flowPage() const
    {
        for (auto *page : window->findChildren<OnboardingFlowPage *>()) {
            if (page->isVisible())
                return page;
        }
        return nullptr;
    }
    [[nodiscard]] OnboardingStepFlow *flow() const { return flowPage() ? flowPage()->flow() : nullptr; }
    [[nodiscard]] SignedInHome *signedInHome() const { return window->findChild<SignedInHome *>(); }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Typed as a user would: key by key where keys exist, Chinese through the input method's commit.
    static void type(QLineEdit *line, const QString &text)
    {
        bool ascii = true;
        // One character outside ASCII sends the whole text through the input method: "SKU" is
        // typed key by key, "产品规划" is committed in one piece.
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            QTest::keyClicks(line, text);
            return;
        }
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(line, &commit);
    }
    // The flow is looked up at every poll, since its page may not exist yet. Waiting for busy to
    // end as well means the step accepts clicks when this returns true.
    bool onStep(OnboardingStepKind kind)
    {
        return waitUntil([&] { return flow() && flow()->currentStep() == kind && !flow()->busy(); });
    }
    // The step's widget on show: a redraw hides the previous body and deletes it only once the
    // event loop it was posted from returns, so a plain findChild can return the hidden old one.
    template<typename W>
    W *shown(const QString &name) const
    {
        if (!flow())
            return nullptr;
        // Several widgets can carry the same name during a redraw; the visible one is returned, or
        // null if there is none.
        for (W *widget : flow()->findChildren<W *>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    // Gives an empty string for a text not on show, so a comparison fails with a readable message
    // instead of using a null pointer.
    QString stepText(const QString &name) const
    {
        const auto *text = shown<VexoText>(name);
        return text ? text->text() : QString();
    }
    // Asks the gateway's control address with a network manager of its own, so the answer is the
    // server's record and not something the app has cached. A reply that cannot be parsed ends up
    // as an empty object.
    QJsonObject onboardingAtServer()
    {
        QNetworkAccessManager network;
        QUrl url = baseUrl().resolved(QUrl(QStringLiteral("/__control/onboarding")));
        url.setQuery(QStringLiteral("userId=") + userId);
        // Declared after the manager and so deleted before it.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        waitUntil([&] { return reply->isFinished(); });
        return QJsonDocument::fromJson(reply->readAll()).object().value("resContent").toObject();
    }
    int posts(const QString &path)
    {
        int count = 0;
        // The log for a path holds requests of any method, so reads are left out; each comparison
        // adds 1 or 0.
        for (const auto &request : gateway().requestsTo(path))
            count += request.methodName() == QLatin1String("POST");
        return count;
    }
    VexoChip *chip(const QString &name) const { return shown<VexoChip>(name); }

    // Must stay above prefs, whose initialiser takes a path from it. Being first of these members
    // it is also removed last, after the context that keeps files in it.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    SessionAuthStateNotifier *state = nullptr;
    AppModules modules;
    std::unique_ptr<QWidget> window;
    // Owned by window, like everything else found in it.
    VexoDesktopApp *app = nullptr;
    QString userId;
    const QString phone = QStringLiteral("13800138123");
};

// Leaves each step with the button that skips it: the primary one on the first two steps, where
// its label says "later", and the secondary one on the last two, where the primary would save.
TEST_F(OnboardingWindowFixture, ANewUserSeesTheFourStepsAndSkippingThemAllLeadsToTheShellForThisSignIn)
{
    ASSERT_TRUE(onStep(OnboardingStepKind::voice));
    EXPECT_EQ(shell(), nullptr);
    const S s = windowTexts(flow());
    EXPECT_EQ(stepText(QStringLiteral("onboardingStepCounter")), QStringLiteral("1/4"));
    EXPECT_EQ(stepText(QStringLiteral("onboardingStepLabel1")), s.onboardingStepVoice());
    EXPECT_EQ(stepText(QStringLiteral("onboardingStepLabel4")), s.onboardingStepMemory());
    EXPECT_EQ(stepText(QStringLiteral("onboardingStepStatus1")), s.onboardingStepCurrent());
    EXPECT_EQ(stepText(QStringLiteral("onboardingStepStatus2")), s.onboardingStepLater());
    // Without a recorder the voice step can only be left for later.
    ASSERT_TRUE(flow()->primaryButton());
    EXPECT_EQ(flow()->primaryButton()->label(), s.onboardingVoiceLater());
    click(flow()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::calendar));
    // A step left for later is marked as completed in the step list, although nothing was done on
    // it.
    EXPECT_EQ(stepText(QStringLiteral("onboardingStepStatus1")), s.onboardingStepCompleted());
    EXPECT_EQ(flow()->primaryButton()->label(), s.onboardingCalendarLater());
    click(flow()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::memoryTypes));
    click(flow()->secondaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::profile));
    EXPECT_EQ(stepText(QStringLiteral("onboardingStepCounter")), QStringLiteral("4/4"));
    click(flow()->secondaryButton());
    ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
    EXPECT_EQ(signedInHome()->page(), SignedInHome::Page::shell);
    // Skipped, not completed: nothing was saved and the server still has it to do.
    EXPECT_EQ(posts(OnboardingService::kProfilePath), 0);
    EXPECT_EQ(posts(OnboardingService::kCompletePath), 0);
    EXPECT_EQ(posts(kMemorySettingsPath), 0);
    // The default is true, so a missing value or a failed reply makes the check fail instead of
    // passing for "not completed".
    EXPECT_FALSE(onboardingAtServer().value("completed").toBool(true));
}

TEST_F(OnboardingWindowFixture, CompletingTheStepsSavesEachOneAtTheServerAndShowsTheShell)
{
    ASSERT_TRUE(onStep(OnboardingStepKind::voice));
    click(flow()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::calendar));
    click(flow()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::memoryTypes));
    // The chips start from the server's settings (every kind on for a new user).
    ASSERT_TRUE(waitUntil([&] {
        return chip(QStringLiteral("onboardingMemory_chatMemory"))
               && flow()->selectedChoices().contains(QStringLiteral("onboardingMemory_chatMemory"));
    }));
    click(chip(QStringLiteral("onboardingMemory_chatMemory")));
    ASSERT_TRUE(waitUntil([&] { return !flow()->selectedChoices().contains(QStringLiteral("onboardingMemory_chatMemory")); }));
    EXPECT_TRUE(flow()->selectedChoices().contains(QStringLiteral("onboardingMemory_meetingMemory")));
    click(flow()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::profile));
    const QList<gateway::GatewayRequest> memoryPosts = gateway().requestsTo(kMemorySettingsPath);
    ASSERT_FALSE(memoryPosts.isEmpty());
    // The last post is used because the gateway logs each one; its body holds the one kind that
    // was switched off.
    EXPECT_EQ(memoryPosts.last().bodyObject().value("chatMemory"), QJsonValue(false));
    EXPECT_FALSE(memoryPosts.last().bodyObject().contains("meetingMemory")); // only what changed travels

    // The fallback industries, the first chosen; "other" asks for a third detail.
    const S s = windowTexts(flow());
    ASSERT_TRUE(chip(QStringLiteral("onboardingIndustry_executive")));
    // Exactly one industry is selected at a time, and the step opens with the first.
    EXPECT_EQ(flow()->selectedChoices(), QStringList{QStringLiteral("onboardingIndustry_executive")});
    EXPECT_EQ(flow()->profileFields().size(), 3);
    click(chip(QStringLiteral("onboardingIndustry_other")));
    // Three fields are company and two industry details; "other" adds a fourth, so the extra term
    // sits at index 3.
    ASSERT_TRUE(waitUntil([&] { return flow()->profileFields().size() == 4; }));
    EXPECT_EQ(flow()->profileFields().at(3)->options().label, std::optional(s.onboardingExtraTerm()));
    const QStringList typed{QStringLiteral("Acme"), QStringLiteral("产品规划"), QStringLiteral("SKU"),
                            QStringLiteral("OTA")};
    // The order of typing decides the saved keys: "Acme" becomes company, "产品规划" field1, "SKU"
    // field2 and "OTA" term.
    for (int i = 0; i < 4; ++i) {
        auto *line = flow()->profileFields().at(i)->findChild<QLineEdit *>();
        ASSERT_TRUE(line);
        type(line, typed.at(i));
    }
    click(flow()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
    const QList<gateway::GatewayRequest> saved = gateway().requestsTo(OnboardingService::kProfilePath);
    ASSERT_EQ(saved.size(), 1);
    const QJsonObject body = saved.first().bodyObject();
    EXPECT_EQ(body.value("industry"), QJsonValue("other"));
    EXPECT_EQ(body.value("company"), QJsonValue("Acme"));
    EXPECT_EQ(body.value("fields").toObject(),
              (QJsonObject{{"field1", "产品规划"}, {"field2", "SKU"}, {"term", "OTA"}}));
    EXPECT_EQ(posts(OnboardingService::kCompletePath), 1);
    // Here the default is false, the opposite of what is expected, so an absent value cannot pass.
    EXPECT_TRUE(onboardingAtServer().value("completed").toBool(false));
}

// The memory kinds and the industries start under their label, in columns no wider than their chips
// (whichever direction the window has).
TEST_F(OnboardingWindowFixture, TheChoiceChipsStartUnderTheirLabelInColumnsAsWideAsTheirChips)
{
    // The edge a line starts from, in the window's direction: the left one, or the right one.
    const auto left = [&](QWidget *w) {
        // Negating the right edge keeps "greater means further along the line" true in both
        // directions. From right to left, a chip at x 600 and 100 wide gives -700, and the next
        // one at x 480 with the same width gives -580, which is greater.
        const int x = w->mapTo(flow(), QPoint(0, 0)).x();
        return flow()->isRightToLeft() ? -(x + w->width()) : x;
    };
    ASSERT_TRUE(onStep(OnboardingStepKind::voice));
    click(flow()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::calendar));
    click(flow()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::memoryTypes));
    // The step redraws once the server's settings come: what is measured is the settled drawing.
    const auto startsUnderTitle = [&](const QString &name) {
        // Title and chip are fetched again at each poll, because the redraw replaces both and a
        // kept pointer would measure the old drawing.
        return waitUntil([&] {
            QCoreApplication::processEvents();
            auto *title = shown<VexoText>(QStringLiteral("onboardingStepTitle"));
            VexoChip *first = chip(name);
            return title && first && !flow()->busy() && left(first) == left(title);
        });
    };
    EXPECT_TRUE(startsUnderTitle(QStringLiteral("onboardingMemory_chatMemory")));
    auto *title = shown<VexoText>(QStringLiteral("onboardingStepTitle"));
    ASSERT_TRUE(title);
    VexoChip *chat = chip(QStringLiteral("onboardingMemory_chatMemory"));
    VexoChip *knowledge = chip(QStringLiteral("onboardingMemory_knowledgeMemory"));
    VexoChip *meeting = chip(QStringLiteral("onboardingMemory_meetingMemory"));
    ASSERT_TRUE(chat && knowledge && meeting);
    EXPECT_EQ(left(meeting), left(title));
    // chatMemory and meetingMemory share the first column, so its width is that of the wider chip.
    // With widths of 90 and 110, the next column starts 110 + 8 = 118 after the first.
    EXPECT_EQ(left(knowledge), left(chat) + std::max(chat->width(), meeting->width()) + 8) << "the next column follows";

    click(flow()->secondaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::profile));
    EXPECT_TRUE(startsUnderTitle(QStringLiteral("onboardingIndustry_executive")));
    // Fetched again: the title held so far belonged to the memory step.
    title = shown<VexoText>(QStringLiteral("onboardingStepTitle"));
    ASSERT_TRUE(title && chip(QStringLiteral("onboardingIndustry_hr")));
    EXPECT_EQ(left(chip(QStringLiteral("onboardingIndustry_hr"))), left(title));
}

// One fault makes the gateway refuse the first save of the profile. The test then looks at the
// form after the refusal and saves again without typing anything more.
TEST_F(OnboardingWindowFixture, AProfileTheServerRefusesKeepsTheStepAndWhatWasTyped)
{
    ASSERT_TRUE(onStep(OnboardingStepKind::voice));
    // The voice and calendar steps are both left by the primary button.
    for (int i = 0; i < 2; ++i)
        click(flow()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::memoryTypes));
    click(flow()->secondaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::profile));
    QTest::keyClicks(flow()->profileFields().at(0)->findChild<QLineEdit *>(), QStringLiteral("Acme"));
    // The fault is spent on one request, so the second click further down gets the normal answer.
    GatewayFault fault;
    fault.method = QStringLiteral("POST");
    fault.path = OnboardingService::kProfilePath;
    fault.resCode = QStringLiteral("SERVER_ERROR");
    gateway().addFault(fault);
    click(flow()->primaryButton());
    // The step is the profile both before and after the refusal, so the logged request is what
    // shows that the save was attempted.
    ASSERT_TRUE(waitUntil([&] { return gateway().requestsTo(OnboardingService::kProfilePath).size() == 1; }));
    ASSERT_TRUE(onStep(OnboardingStepKind::profile));
    EXPECT_EQ(shell(), nullptr);
    EXPECT_EQ(flow()->profileFields().at(0)->text(), QStringLiteral("Acme"));
    // The first run is reported as complete only after the profile was saved, so the refusal must
    // have stopped it before this post.
    EXPECT_EQ(posts(OnboardingService::kCompletePath), 0);
    // A second try goes through.
    click(flow()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
    EXPECT_TRUE(onboardingAtServer().value("completed").toBool(false));
}

TEST_F(OnboardingWindowFixture, AReloadOfTheCheckKeepsTheFlowOnScreen)
{
    ASSERT_TRUE(onStep(OnboardingStepKind::voice));
    click(flow()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::calendar));
    // Kept to compare identities later: a rebuilt page could look the same but would be another
    // object.
    OnboardingFlowPage *page = flowPage();
    const int asked = int(gateway().requestsTo(OnboardingService::kContextPath).size());
    context->providers().read(profileOnboardingContextProvider)->reload();
    // The state is loading as soon as reload returns, with no event loop in between. That is the
    // moment in which the home must not change its page.
    EXPECT_EQ(context->providers().read(needsFirstOnboardingProvider)->state().status,
              NeedsFirstOnboardingNotifier::Status::loading);
    EXPECT_EQ(signedInHome()->page(), SignedInHome::Page::onboarding);
    // The new request is awaited before the status, so the data seen afterwards comes from the
    // reload and not from the first check.
    ASSERT_TRUE(waitUntil([&] { return int(gateway().requestsTo(OnboardingService::kContextPath).size()) > asked; }));
    ASSERT_TRUE(waitUntil([&] {
        return context->providers().read(needsFirstOnboardingProvider)->state().status
               == NeedsFirstOnboardingNotifier::Status::data;
    }));
    // The same page, on the same step: the reload neither flashed the progress page nor restarted.
    EXPECT_EQ(flowPage(), page);
    EXPECT_EQ(flow()->currentStep(), OnboardingStepKind::calendar);
}

// The profile step's voice shortcut and its review. The sheet is opened by its button; the take the
// microphone would give is handed in, since these windows have no sound server.
class ProfileVoiceFixture : public OnboardingWindowFixture
{
protected:
    // The take goes to the stand-in's object store, whose signed links point at its https listener.
    void prepareGateway() override
    {
        // The listener is started before its certificate is written out. The file is closed before
        // its path is put in the environment, so a reader finds the whole certificate.
        ASSERT_TRUE(gateway().listenLocalTls());
        const QString caFile = dir.filePath(QStringLiteral("loopback-ca.pem"));
        QFile ca(caFile);
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly) && ca.write(gateway().certificatePem()) > 0);
        ca.close();
        // Both variables apply to the whole process. They are set before the context is opened and
        // removed again in TearDown, so that later tests do not inherit them.
        qputenv(kExtraCaFileVariable, caFile.toLocal8Bit());
        qputenv(OssObjectClient::kEndpointOverrideVariable, baseUrl().toString().toUtf8());
    }
    void TearDown() override
    {
        // The base goes first, so the window and the context are gone before the variables they
        // ran under are cleared.
        OnboardingWindowFixture::TearDown();
        qunsetenv(kExtraCaFileVariable);
        qunsetenv(OssObjectClient::kEndpointOverrideVariable);
    }
    // Skips to the profile without saving anything, and returns false at the first step that does
    // not appear.
    bool onProfile()
    {
        if (!onStep(OnboardingStepKind::voice))
            return false;
        click(flow()->primaryButton());
        if (!onStep(OnboardingStepKind::calendar))
            return false;
        click(flow()->primaryButton());
        if (!onStep(OnboardingStepKind::memoryTypes))
            return false;
        click(flow()->secondaryButton());
        return onStep(OnboardingStepKind::profile);
    }
    // Seconds of 16 kHz mono 16-bit audio.
    static QByteArray take(double seconds) { return QByteArray(qsizetype(seconds * 32000) & ~1, '\x10'); }
    // Returns null when the shortcut is missing or hidden, or when the sheet does not open in
    // time, so callers assert on the result.
    VexoVoiceRecordingSheet *openSheet()
    {
        VexoButton *shortcut = flow()->voiceShortcutButton();
        if (!shortcut || !shortcut->isVisible())
            return nullptr;
        click(shortcut);
        if (!waitUntil([&] { return flow()->spokenAnswer() && flow()->spokenAnswer()->sheet(); }))
            return nullptr;
        return flow()->spokenAnswer()->sheet();
    }
    // The extraction runs asynchronously; the review counts as ready once it exists and the flow
    // is no longer busy.
    bool reviewing() { return waitUntil([&] { return flow()->review().has_value() && !flow()->busy(); }); }
    // Looks for the text in any label inside a toast, whether or not the toast is still visible.
    bool toastSays(const QString &text)
    {
        return waitUntil([&] {
            for (VexoToast *toast : window->findChildren<VexoToast *>()) {
                for (QLabel *label : toast->findChildren<QLabel *>())
                    if (label->text() == text)
                        return true;
            }
            return false;
        });
    }
    // With no request logged it returns an empty object, so a check for a key fails cleanly.
    QJsonObject lastExtractBody()
    {
        const QList<gateway::GatewayRequest> asked = gateway().requestsTo(OnboardingService::kExtractPath);
        return asked.isEmpty() ? QJsonObject{} : asked.last().bodyObject();
    }
};

TEST_F(ProfileVoiceFixture, ASpokenIntroductionFillsTheFormAndItsReviewIsSavedWithTheProfile)
{
    ASSERT_TRUE(onProfile());
    const S s = windowTexts(flow());
    ASSERT_TRUE(flow()->voiceShortcutButton());
    EXPECT_EQ(flow()->voiceShortcutButton()->accessibleName(), s.onboardingProfileVoiceA11y());
    VexoVoiceRecordingSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->options().state, VexoVoiceRecordingState::ready);
    EXPECT_EQ(sheet->options().readyDescription, std::optional(s.onboardingProfileRecordingPrompt()));

    // Far longer than the 30 seconds the label suggests: accepted as it is.
    flow()->spokenAnswer()->submit(take(45));
    ASSERT_TRUE(reviewing());
    EXPECT_EQ(flow()->spokenAnswer()->sheet(), nullptr) << "the sheet closes with the server's answer";
    const QJsonObject asked = lastExtractBody();
    EXPECT_TRUE(asked.value("audioUrl").toString().startsWith(QLatin1String("http"))) << "uploaded, then sent by address";
    EXPECT_FALSE(asked.contains("text"));
    // Both extracted rows arrive already confirmed, so saving without touching them would send
    // both.
    EXPECT_EQ(flow()->review()->rows(), (QList<OnboardingReviewRow>{{"company", "示例科技", {}, true},
                                                                    {"role", "产品经理", {}, true}}));
    EXPECT_EQ(flow()->company(), QStringLiteral("示例科技")) << "the extracted company fills the form";
    EXPECT_EQ(stepText(QStringLiteral("onboardingStepTitle")), s.onboardingExtractionTitle());
    auto *roleConfirm = shown<VexoCheckbox>(QStringLiteral("onboardingReviewConfirm_role"));
    ASSERT_TRUE(roleConfirm);
    EXPECT_EQ(roleConfirm->accessibleName(), s.onboardingExtraRole() + QStringLiteral("："));
    EXPECT_EQ(stepText(QStringLiteral("onboardingFollowupQuestion_1")), QStringLiteral("你最近在推进哪些项目？"));

    // The follow-up answer, typed: its field joins the review and the question is answered.
    auto *answer = shown<VexoTextField>(QStringLiteral("onboardingFollowupAnswer_1"));
    ASSERT_TRUE(answer);
    type(answer->findChild<QLineEdit *>(), QStringLiteral("Atlas, Orion"));
    click(shown<VexoButton>(QStringLiteral("onboardingFollowupAppend_1")));
    // The row count changes when the answer is merged; the end of busy shows that the merge is
    // finished and buttons can be clicked again.
    ASSERT_TRUE(waitUntil([&] { return flow()->review() && flow()->review()->rows().size() == 3 && !flow()->busy(); }));
    // The whole body is compared, which also proves that a typed answer is sent as text without an
    // audio address.
    EXPECT_EQ(lastExtractBody(), (QJsonObject{{"text", "Atlas, Orion"}}));
    EXPECT_EQ(flow()->review()->rows().last(), (OnboardingReviewRow{"term", "Atlas, Orion", {}, true}));
    EXPECT_TRUE(flow()->review()->questions().isEmpty());
    EXPECT_EQ(shown<VexoText>(QStringLiteral("onboardingFollowupQuestion_1")), nullptr);

    click(shown<VexoCheckbox>(QStringLiteral("onboardingReviewConfirm_role")));
    // Unticking takes effect in the review itself. The row stays in the list but is no longer
    // confirmed, and so role is absent from the saved fields below.
    ASSERT_TRUE(waitUntil([&] { return !flow()->review()->rows().at(1).confirmed; }));
    click(flow()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
    const QList<gateway::GatewayRequest> saved = gateway().requestsTo(OnboardingService::kProfilePath);
    ASSERT_EQ(saved.size(), 1);
    const QJsonObject body = saved.first().bodyObject();
    // The industry was not touched: it is the one the form had selected when it opened.
    EXPECT_EQ(body.value("industry"), QJsonValue("executive"));
    EXPECT_EQ(body.value("company"), QJsonValue("示例科技"));
    EXPECT_EQ(body.value("fields").toObject(), (QJsonObject{{"term", "Atlas, Orion"}}));
    EXPECT_TRUE(onboardingAtServer().value("completed").toBool(false));
}

TEST_F(ProfileVoiceFixture, AFollowUpAnsweredByVoiceMergesAndRecordingAgainStartsANewReview)
{
    ASSERT_TRUE(onProfile());
    ASSERT_TRUE(openSheet());
    flow()->spokenAnswer()->submit(take(4));
    ASSERT_TRUE(reviewing());
    // Opens the same sheet as the introduction does, but for question 1, so its answer is merged
    // into the review instead of replacing it.
    click(shown<VexoButton>(QStringLiteral("onboardingFollowupVoice_1")));
    ASSERT_TRUE(waitUntil([&] { return flow()->spokenAnswer()->sheet(); }));
    EXPECT_EQ(flow()->spokenAnswer()->sheet()->options().readyDescription,
              std::optional(QStringLiteral("你最近在推进哪些项目？")))
        << "the question is the sheet's prompt";
    // The user changed a row; the answer's fields (the stand-in hears the same introduction) replace
    // their rows in place, and the question is answered.
    type(shown<VexoTextField>(QStringLiteral("onboardingReviewValue_role"))->findChild<QLineEdit *>(),
         QStringLiteral("X"));
    // Shows that the edit reached the review: "X" is added behind the extracted "产品经理". Without
    // this check, the original value returning after the merge would prove nothing.
    ASSERT_EQ(flow()->review()->rows().at(1).value, QStringLiteral("产品经理X"));
    flow()->spokenAnswer()->submit(take(4));
    ASSERT_TRUE(waitUntil([&] { return flow()->review()->questions().isEmpty() && !flow()->spokenAnswer()->sheet(); }));
    // One request for the introduction and one for the spoken follow-up.
    EXPECT_EQ(gateway().requestsTo(OnboardingService::kExtractPath).size(), 2);
    EXPECT_TRUE(lastExtractBody().contains("audioUrl"));
    EXPECT_EQ(flow()->review()->rows(), (QList<OnboardingReviewRow>{{"company", "示例科技", {}, true},
                                                                    {"role", "产品经理", {}, true}}));

    // Recording the introduction again replaces the review, questions included.
    click(shown<VexoButton>(QStringLiteral("onboardingReviewRerecord")));
    ASSERT_TRUE(waitUntil([&] { return flow()->spokenAnswer()->sheet(); }));
    EXPECT_EQ(flow()->spokenAnswer()->sheet()->options().readyDescription,
              std::optional(windowTexts(flow()).onboardingProfileRecordingPrompt()));
    flow()->spokenAnswer()->submit(take(4));
    // The question list was empty after the follow-up, so a question in it again is the sign that
    // the new review has arrived.
    ASSERT_TRUE(waitUntil([&] { return flow()->review() && flow()->review()->questions().size() == 1 && !flow()->busy(); }));
    EXPECT_EQ(flow()->review()->rows().size(), 2);
}

TEST_F(ProfileVoiceFixture, AnAnswerUnderThreeSecondsIsNoSpeechAndSendsNothing)
{
    ASSERT_TRUE(onProfile());
    ASSERT_TRUE(openSheet());
    // At 32,000 bytes a second this is about 92,800 bytes, just under the 96,000 of the
    // three-second take that is accepted further down.
    flow()->spokenAnswer()->submit(take(2.9));
    // The sheet stays open with the error, so the user can record again from there.
    ASSERT_TRUE(flow()->spokenAnswer()->sheet());
    EXPECT_EQ(flow()->spokenAnswer()->sheet()->options().state, VexoVoiceRecordingState::captureError);
    EXPECT_EQ(VexoVoiceRecordingSheet::effectiveReason(flow()->spokenAnswer()->sheet()->options().state,
                                                       flow()->spokenAnswer()->sheet()->options().errorReason),
              VexoVoiceRecordingErrorReason::noSpeech);
    // Gives a request sent by mistake time to reach the gateway before the log is checked for
    // being empty.
    QTest::qWait(200);
    EXPECT_TRUE(gateway().requestsTo(OnboardingService::kExtractPath).isEmpty());
    // Three seconds is enough.
    flow()->spokenAnswer()->submit(take(3));
    ASSERT_TRUE(reviewing());
}

TEST_F(ProfileVoiceFixture, ARefusedOrEmptyExtractionKeepsTheFormAsTyped)
{
    // The second case is an answer with a success code but nothing extracted, which the user is
    // told about in the same way as a refusal.
    const struct
    {
        const char *name;
        QString resCode;
    } cases[] = {{"refused", QStringLiteral("SERVER_ERROR")}, {"empty", QStringLiteral("OK")}};
    ASSERT_TRUE(onProfile());
    // Typed once before both cases, so the second pass also shows that the text outlived the
    // first.
    type(flow()->profileFields().at(0)->findChild<QLineEdit *>(), QStringLiteral("Acme"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GatewayFault fault;
        fault.method = QStringLiteral("POST");
        fault.path = OnboardingService::kExtractPath;
        fault.resCode = c.resCode;
        gateway().addFault(fault);
        ASSERT_TRUE(openSheet());
        // The log grows from case to case, so the count is taken before each take and compared
        // with one more.
        const qsizetype before = gateway().requestsTo(OnboardingService::kExtractPath).size();
        flow()->spokenAnswer()->submit(take(5));
        ASSERT_TRUE(waitUntil([&] { return !flow()->spokenAnswer()->sheet(); }));
        EXPECT_EQ(gateway().requestsTo(OnboardingService::kExtractPath).size(), before + 1);
        EXPECT_TRUE(toastSays(windowTexts(flow()).onboardingProfileExtractFailed()));
        EXPECT_FALSE(flow()->review().has_value());
        ASSERT_FALSE(flow()->profileFields().isEmpty());
        EXPECT_EQ(flow()->profileFields().at(0)->text(), QStringLiteral("Acme"));
    }
    // Filling in by hand still saves.
    click(flow()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
}

TEST_F(ProfileVoiceFixture, FillingInByHandLeavesTheReviewWithWhatItFilled)
{
    ASSERT_TRUE(onProfile());
    ASSERT_TRUE(openSheet());
    flow()->spokenAnswer()->submit(take(4));
    ASSERT_TRUE(reviewing());
    EXPECT_EQ(flow()->secondaryButton()->label(), windowTexts(flow()).onboardingExtractionManual());
    click(flow()->secondaryButton());
    // The form is back when the review is gone and its fields exist again; either sign alone could
    // be seen halfway through the redraw.
    ASSERT_TRUE(waitUntil([&] { return !flow()->review().has_value() && !flow()->profileFields().isEmpty(); }));
    EXPECT_EQ(flow()->profileFields().at(0)->text(), QStringLiteral("示例科技"));
    EXPECT_EQ(shell(), nullptr) << "back to the form, not out of the flow";
}

TEST_F(ProfileVoiceFixture, AReviewRowsLabelIsItsFieldsNameOrItsKeyThenTheFullwidthColon)
{
    // The labels are computed by a plain function; the flow is needed here only as the source of
    // the window's texts.
    ASSERT_TRUE(onStep(OnboardingStepKind::voice));
    const S s = windowTexts(flow());
    const struct
    {
        const char *key;
        QString label;
    } cases[] = {
        {"terms", s.onboardingExtraTerm()},       {"term", s.onboardingExtraTerm()},
        {"partners", s.onboardingExtraPartner()}, {"colleague", s.onboardingExtraColleague()},
        {"annualPriority", s.onboardingExtraAnnualPriority()}, {"budgetOwner", QStringLiteral("budgetOwner")},
    };
    // "term" and "terms" give the same name, and a key without a name of its own is shown as it
    // is: "budgetOwner" becomes "budgetOwner：".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(onboardingExtractedFieldLabel(s, QString::fromLatin1(c.key)), c.label + QStringLiteral("："));
    }
}

// A recorder that says the voiceprint was made as soon as it is asked to.
class RecorderFixture : public OnboardingWindowFixture
{
protected:
    // Called from openWindow during SetUp. The returned factory captures the fixture, which
    // outlives the window that uses it.
    OnboardingStepFlow::RecorderFactory recorderFactory() override
    {
        return [this](AppContext &, QWidget *parent, std::function<void()> onRegistered) -> QWidget * {
            // Counts the recorders built, so a test can tell a recorder that was moved from one
            // that was built again.
            ++recordersMade;
            // Kept instead of called, so that the test decides when the voiceprint counts as
            // registered.
            registered = std::move(onRegistered);
            auto *view = new QWidget(parent);
            view->setObjectName(QStringLiteral("testRecorder"));
            return view;
        };
    }
    int recordersMade = 0;
    std::function<void()> registered;
};

TEST_F(RecorderFixture, TheModulesRecorderRecordsTheVoiceAndALanguageSwitchKeepsIt)
{
    ASSERT_TRUE(onStep(OnboardingStepKind::voice));
    ASSERT_TRUE(flow()->recorder());
    EXPECT_EQ(flow()->recorder()->objectName(), QStringLiteral("testRecorder"));
    EXPECT_TRUE(flow()->recorder()->isVisible());
    QWidget *recorder = flow()->recorder();
    // A redraw (as a language switch does) moves the recorder, it does not make a new one.
    WindowTextsScope *scope = WindowTextsScope::of(flow());
    ASSERT_TRUE(scope);
    scope->notifyChanged();
    QCoreApplication::processEvents();
    // The same address and a count of 1 together rule out a second recorder, even one that might
    // have been built and thrown away.
    EXPECT_EQ(flow()->recorder(), recorder);
    EXPECT_EQ(recordersMade, 1);
    ASSERT_TRUE(registered);
    // From here the step has its voice, and the primary button turns from "later" into "continue"
    // without a click.
    registered();
    ASSERT_TRUE(waitUntil([&] {
        return flow()->primaryButton() && flow()->primaryButton()->label() == windowTexts(flow()).onboardingVoiceContinue();
    }));
    click(flow()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::calendar));
    // The settings' know-you dialog finds the same recorder through the window's container.
    ASSERT_TRUE(context->providers().read(onboardingRecorderProvider)->factory);
}

// The recorder the app's start-up gives the module.
class WindowRecorderFixture : public OnboardingWindowFixture
{
protected:
    OnboardingStepFlow::RecorderFactory recorderFactory() override { return windowVoiceprintRecorder(); }
};

// The voice step holds the window's own voiceprint recorder, which leaves "later" and "continue"
// to the flow: one "later" on the page, and the recorder's start button.
TEST_F(WindowRecorderFixture, TheVoiceStepRecordsThroughTheWindowsRecorder)
{
    ASSERT_TRUE(onStep(OnboardingStepKind::voice));
    // The cast gives null if the flow holds some other widget, so the next check also confirms the
    // recorder's type.
    auto *recorder = qobject_cast<VoiceprintRecordingView *>(flow()->recorder());
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->isVisible());
    EXPECT_EQ(recorder->state(), VoiceprintRecordingView::State::ready);
    const S s = windowTexts(flow());
    ASSERT_TRUE(recorder->actions());
    EXPECT_EQ(recorder->actions()->primaryButton()->label(), s.onboardingVoiceStart());
    EXPECT_EQ(recorder->actions()->secondaryButton(), nullptr) << "the flow has the one \"later\"";
    EXPECT_EQ(flow()->primaryButton()->label(), s.onboardingVoiceLater());
    click(flow()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::calendar));
}

// The calendar step over the window's own sync holder against the stand-in, with a browser that only
// notes what it was asked to open.
class OnboardingCalendarFixture : public OnboardingWindowFixture
{
protected:
    void SetUp() override
    {
        // The base builds the window first. The launcher can still be replaced afterwards, because
        // the flow is on the voice step and connect has not been clicked.
        OnboardingWindowFixture::SetUp();
        context->providers().overrideWith(calendarSyncLauncherProvider,
                                          std::make_shared<ExternalUrlLauncher>([this](const QUrl &url) {
                                              opened.append(url);
                                              // True tells the step that the browser took the
                                              // address, so it goes on to wait for the sign-in.
                                              return true;
                                          }));
    }
    bool onCalendar()
    {
        if (!onStep(OnboardingStepKind::voice))
            return false;
        click(flow()->primaryButton());
        return onStep(OnboardingStepKind::calendar);
    }
    // Looked up at each call and possibly null during a redraw, which is why the waits test it
    // before reading its label.
    VexoButton *connectButton() const { return shown<VexoButton>(QStringLiteral("onboardingCalendarConnect")); }
    // Plays the browser's part: loads the address outside the app's own network code, waits for it
    // to finish and returns the HTTP status.
    int visit(const QUrl &address)
    {
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(address)));
        waitUntil([&] { return reply->isFinished(); });
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    template<typename W>
    W *shownInWindow(const QString &name) const
    {
        // Searches the whole window, unlike shown, which stays inside the flow. The permission
        // prompt is looked up this way.
        for (W *widget : window->findChildren<W *>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    bool toastSays(const QString &text)
    {
        return waitUntil([&] {
            for (VexoToast *toast : window->findChildren<VexoToast *>()) {
                // Unlike the voice tests' helper, this one counts only toasts on show in the
                // window and reads just their message label.
                if (toast->isVisibleTo(window.get()) && toast->messageLabel()->text() == text)
                    return true;
            }
            return false;
        });
    }
    // A settings program on a PATH of the test's own that notes its arguments.
    QString installSettingsProgram()
    {
        // Created on demand, so tests without a settings program leave the environment alone. The
        // fixture holds it until the test ends.
        settingsProgram.emplace(dir.path());
        return settingsProgram->argumentsFile();
    }

    QList<QUrl> opened;
    std::optional<vexo::test::SettingsProgramStandIn> settingsProgram;
};

// Connect opens Microsoft's sign-in in the browser; once the server has it the step asks which
// calendars to sync, saves the choice and shows the connection with what it syncs.
TEST_F(OnboardingCalendarFixture, ConnectingOutlookSignsInChoosesCalendarsAndShowsTheConnection)
{
    ASSERT_TRUE(onCalendar());
    const S s = windowTexts(flow());
    ASSERT_TRUE(connectButton());
    EXPECT_EQ(connectButton()->label(), s.onboardingCalendarConnect());
    click(connectButton());
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    // Until the server has an answer the button shows that the sign-in is under way and takes no
    // second click.
    ASSERT_TRUE(waitUntil([&] { return connectButton() && connectButton()->label() == s.onboardingCalendarAuthorizing(); }));
    EXPECT_FALSE(connectButton()->isEnabled()) << "one sign-in at a time";

    QUrl consent = opened.constFirst();
    // Added behind the query the address already has, since the parameters in it are what link the
    // visit to this sign-in.
    consent.setQuery(consent.query() + QStringLiteral("&email=ada@example.com"));
    EXPECT_EQ(visit(consent), 200);
    ExternalCalendarSelectionDialog *selection = nullptr;
    // The app has to learn from the server that the sign-in is done, so this wait gets a longer
    // limit. The condition also stores the dialog it finds.
    ASSERT_TRUE(waitUntil([&] { return (selection = window->findChild<ExternalCalendarSelectionDialog *>()) != nullptr; }, 8000));
    ASSERT_EQ(selection->calendars().size(), 3);
    const QString chosen = selection->calendars()[1].calendarId;
    // The option's object name ends in the calendar's id, so the click hits the second calendar
    // whatever its title is.
    click(selection->findChild<QWidget *>(QStringLiteral("calendar-option-") + chosen));
    ASSERT_TRUE(selection->canSave());
    selection->save();

    EXPECT_TRUE(toastSays(s.onboardingCalendarConnectSuccess()));
    ASSERT_TRUE(waitUntil([&] { return connectButton() && connectButton()->label() == s.onboardingCalendarConnected(); }));
    EXPECT_FALSE(connectButton()->isEnabled());
    // The count of 1 is the one calendar clicked above.
    EXPECT_EQ(stepText(QStringLiteral("onboardingCalendarSubtitle")), s.onboardingCalendarSyncedCount(1));
    EXPECT_EQ(flow()->primaryButton()->label(), s.onboardingCalendarContinue());
    const auto sync = context->providers().read(calendarSyncProvider);
    EXPECT_TRUE(sync->state().outlookEnabled);
    EXPECT_FALSE(sync->state().lastMessage) << "the step took the holder's message";
    click(flow()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::memoryTypes));
}

// A sign-in the server ends as failed tells the user so and offers to connect again.
TEST_F(OnboardingCalendarFixture, ASignInTheServerRefusesSaysSoAndCanBeTriedAgain)
{
    ASSERT_TRUE(onCalendar());
    const S s = windowTexts(flow());
    click(connectButton());
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    QUrl consent = opened.constFirst();
    consent.setQuery(consent.query() + QStringLiteral("&outcome=failed"));
    // The page itself loads with 200 although the sign-in failed: the failure reaches the app
    // through the server, not through this visit.
    EXPECT_EQ(visit(consent), 200);
    EXPECT_TRUE(toastSays(s.calendarOutlookAuthFailedMessage()));
    ASSERT_TRUE(waitUntil([&] { return connectButton() && connectButton()->label() == s.onboardingCalendarConnect(); }, 8000));
    EXPECT_TRUE(connectButton()->isEnabled());
    // A failed sign-in must not go on to the question of which calendars to sync.
    EXPECT_EQ(window->findChild<ExternalCalendarSelectionDialog *>(), nullptr);
}

// The holder's "calendar permission" message becomes the step's own prompt, which opens the desktop's
// settings or leaves it for later. Nothing in this build asks for it: the holder is made to.
class PermissionAskingSyncHolder : public CalendarSyncNotifier
{
public:
    using CalendarSyncNotifier::CalendarSyncNotifier;
    // Works on a copy of the state, so everything but the message stays as it was when the step
    // reacts to it.
    void askForCalendarPermission()
    {
        CalendarSyncState next = state();
        next.lastMessage = kCalendarPermission;
        setState(next);
    }
};

TEST_F(OnboardingCalendarFixture, TheCalendarPermissionMessageOpensTheStepsPromptForTheSystemSettings)
{
    // Builds a holder on the window's own HTTP client, session and preferences, so apart from the
    // added method it works as the app's would.
    const CalendarService::SessionSource session = calendarSessionOf(auth);
    CalendarSyncNotifier::Deps deps;
    deps.repository = std::make_shared<CalendarSyncRepository>(context->http(), session, prefs);
    deps.session = session;
    deps.prefs = prefs;
    auto holder = std::make_shared<PermissionAskingSyncHolder>(std::move(deps));
    // Replaced before the calendar step comes up, so the step listens to this holder and not to
    // the default one.
    context->providers().overrideWith(calendarSyncProvider, std::shared_ptr<CalendarSyncNotifier>(holder));
    ASSERT_TRUE(onCalendar());
    // The holder's start-up is awaited first, so that the message is not set into a state that is
    // still being loaded.
    ASSERT_TRUE(waitUntil([&] { return holder->state().ready; }));
    const S s = windowTexts(flow());
    const QString args = installSettingsProgram();
    // The order matters: "later" has to come first, because its check that no file was written
    // holds only until "confirm" has started the settings program.
    for (const QString &button : {QStringLiteral("onboarding-calendar-permission-later"),
                                  QStringLiteral("onboarding-calendar-permission-confirm")}) {
        holder->askForCalendarPermission();
        VexoDesktopDialogPanel *prompt = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (prompt = shownInWindow<VexoDesktopDialogPanel>(QStringLiteral("onboarding-calendar-permission")));
        })) << button.toStdString();
        // The step clears the message as it shows the prompt, which is what allows the second pass
        // to raise it again.
        EXPECT_FALSE(holder->state().lastMessage) << "the message is taken once";
        EXPECT_EQ(prompt->width(), 420);
        EXPECT_EQ(prompt->accessibleName(), s.onboardingCalendarPermissionTitle());
        bool saysWhy = false;
        for (QLabel *label : prompt->findChildren<QLabel *>())
            saysWhy = saysWhy || label->text() == s.onboardingCalendarPermissionMessage();
        EXPECT_TRUE(saysWhy);
        EXPECT_EQ(prompt->primaryButton()->label(), s.onboardingCalendarOpenSettings());
        auto *later = shownInWindow<VexoButton>(QStringLiteral("onboarding-calendar-permission-later"));
        ASSERT_TRUE(later);
        EXPECT_EQ(later->label(), s.onboardingCalendarLater());
        click(shownInWindow<QWidget>(button));
        // The next pass may only start once this prompt is gone, or it would find the old one.
        EXPECT_TRUE(waitUntil([&] { return !shownInWindow<VexoDesktopDialogPanel>(QStringLiteral("onboarding-calendar-permission")); }));
        if (button.endsWith(QLatin1String("later"))) {
            // Leaves a program that was started by mistake time to write its file.
            QTest::qWait(100);
            EXPECT_FALSE(QFile::exists(args)) << "later opens nothing";
        }
    }
    // The file appears when the program runs, which is after the click has returned, so it is
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(args); }));
    QFile written(args);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().trimmed(), QByteArray("privacy"));
    EXPECT_EQ(flow()->currentStep(), OnboardingStepKind::calendar) << "the step stays";
}

// In English the voice step's prompt under the passage keeps its last words and the agreement's name
// stays on one line, as the window's recorder lays them out in the step's column.
TEST_F(WindowRecorderFixture, TheVoiceStepsPromptAndAgreementShowWholeInEnglish)
{
    ASSERT_TRUE(onStep(OnboardingStepKind::voice));
    context->messages().setCurrentLocaleName(QStringLiteral("en_US"));
    // Setting the locale comes first and the notice second: widgets read their texts again on the
    // notice and must find the new language.
    WindowTextsScope::of(window.get())->notifyChanged();
    QCoreApplication::processEvents();
    auto *recorder = qobject_cast<VoiceprintRecordingView *>(flow()->recorder());
    ASSERT_NE(recorder, nullptr);
    // Waits for the English prompt itself, since measuring before the texts change would test the
    // old language.
    ASSERT_TRUE(waitUntil([&] {
        return recorder->capturePanel()
               && recorder->capturePanel()->promptText()->text() == windowTexts(flow()).onboardingVoiceReadyPrompt();
    }));
    QCoreApplication::processEvents();
    const VexoText *prompt = recorder->capturePanel()->promptText();
    // The drawn lines, joined without a separator, must give back the full text. A prompt cut
    // short at the end would come out shorter.
    EXPECT_EQ(prompt->drawnLines(prompt->contentsRect().size()).join(QString()), prompt->text());
    const auto *link = recorder->capturePanel()->agreementLink()->findChild<VexoText *>();
    ASSERT_TRUE(link);
    // Comparing with a list of one entry checks two things at once: the name is not wrapped and
    // not shortened.
    EXPECT_EQ(link->drawnLines(link->contentsRect().size()), QStringList{link->text()});
}

class SeededGatewayFixture : public OnboardingWindowFixture
{
protected:
    // Set before the sign-in, so the user already belongs to the seeded gateway when the first
    // onboarding check is made.
    void prepareGateway() override { gateway().setSeeded(true); }
};

TEST_F(SeededGatewayFixture, AUserOfTheSeededGatewayGoesStraightToTheShell)
{
    ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
    EXPECT_EQ(window->findChild<OnboardingFlowPage *>(), nullptr);
    // At least one check was made, so the shell is the result of asking the server and not of
    // leaving the question out.
    EXPECT_GE(gateway().requestsTo(OnboardingService::kContextPath).size(), 1);
}

// The app started again over the session the sign-in stored, as the next start of the program.
class RestoredStartFixture : public OnboardingWindowFixture
{
protected:
    // The server holds its answer to the stored session's check for checkDelayMs.
    void restart(int checkDelayMs)
    {
        // Same order as in TearDown: the window first, then the context it refers to. dir and
        // prefs stay, and with them the stored session.
        window.reset();
        context.reset();
        // Cleared so that counts taken after a restart leave out the requests of the start before
        // it.
        gateway().clearRequestLog();
        // No error is set, so the check succeeds and is only late.
        gateway().addFault(GatewayFault{.method = QStringLiteral("GET"), .path = QStringLiteral("/quarnasst-account/tokens"),
                                        .delayMs = checkDelayMs});
        openContext();
        openWindow();
    }
    // An assertion in here ends this helper only, not the calling test, which would carry on after
    // a recorded failure.
    void setCompletedAtServer(bool completed)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("/__control/onboarding"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{QStringLiteral("userId"), userId}, {QStringLiteral("completed"), completed}};
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError);
    }
};

// The first-run answer, asked beside the check, is in before the check lets the session in: the
// signed-in home opens on the page it chooses, with no loading page in between.
TEST_F(RestoredStartFixture, AnAnswerInBeforeTheCheckOpensTheHomeOnItsPageWithoutALoadingPage)
{
    // SetUp has already signed in and opened the window once; each case then sets the server's
    // record and starts the app again over that session.
    const struct
    {
        const char *name;
        bool completed;
    } cases[] = {{"first run still to do", false}, {"first run done", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setCompletedAtServer(c.completed);
        // A second and a half leaves the first-run answer room to arrive while the session check
        // is still held back.
        restart(1500);
        // Confirms that the check is still pending after the restart, since otherwise the case
        // would not test the intended order.
        ASSERT_EQ(state->state().status, AuthStatus::unknown);
        // Read as the home is built (the window's own handler runs first).
        auto firstPage = std::make_shared<std::optional<QPointer<QWidget>>>();
        // Qt calls handlers in the order they were connected, so the window's own, connected in
        // openWindow, has built the home by now. The value is shared because this handler can
        // outlive the loop pass that made it.
        QObject::connect(state, &StateHolderBase::changed, window.get(), [this, firstPage] {
            // Only the first signed-in change is recorded. The outer optional tells "not recorded
            // yet" from "recorded, but there was no page", which the null check below reports.
            if (!*firstPage && state->state().status == AuthStatus::signedIn)
                *firstPage = signedInHome() ? signedInHome()->currentPage() : nullptr;
        });
        ASSERT_TRUE(waitUntil([&] { return firstPage->has_value(); }));
        QWidget *page = firstPage->value();
        ASSERT_NE(page, nullptr);
        if (c.completed)
            EXPECT_NE(qobject_cast<DesktopShellHome *>(page), nullptr) << page->metaObject()->className();
        else
            EXPECT_NE(qobject_cast<OnboardingFlowPage *>(page), nullptr) << page->metaObject()->className();
        // The log was cleared in restart, so a count of 1 means that the home used the early
        // answer and did not ask again.
        EXPECT_EQ(gateway().requestsTo(OnboardingService::kContextPath).size(), 1);
    }
}

class FailingContextFixture : public OnboardingWindowFixture
{
protected:
    void prepareGateway() override
    {
        // Set before the sign-in, so the very first check fails. Here it is the HTTP status that
        // fails, not a result code inside a normal answer as in the refused save.
        GatewayFault fault;
        fault.method = QStringLiteral("GET");
        fault.path = OnboardingService::kContextPath;
        fault.status = 500;
        gateway().addFault(fault);
    }
};

TEST_F(FailingContextFixture, AFailingCheckShowsTheShell)
{
    ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
    EXPECT_EQ(window->findChild<OnboardingFlowPage *>(), nullptr);
    // The error state shows that the shell came up because the check failed, and not because the
    // server said the first run was done.
    EXPECT_EQ(context->providers().read(needsFirstOnboardingProvider)->state().status,
              NeedsFirstOnboardingNotifier::Status::error);
}

} // namespace
