/*
 * Checks which page the signed-in home shows as the onboarding answer changes, and how the app
 * widget clears toasts and dialogs when its root changes. The fixture puts its own notifier into
 * the provider container before a home is built, so a test moves the home by calling that notifier
 * and reads the page straight back, without running the event loop. A factory that counts its
 * calls stands in for the shell and reveals rebuilds. The last test builds the whole app and sets
 * the auth state by hand.
 */
#include "app/app_context.h"
#include "bootstrap/app_modules.h"
#include "bootstrap/signed_in_home.h"
#include "bootstrap/vexo_desktop_app.h"
#include "common/preference_store.h"
#include "providers/app_providers.h"
#include "providers/onboarding_providers.h"
#include "providers/provider_container.h"
#include "tests/support/gateway_fixture.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_toast.h"

#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;
using OnboardingStatus = NeedsFirstOnboardingNotifier::Status;
using vexo::test::waitUntil;

namespace {

class SignedInHomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = std::make_unique<AppContext>(AppContext::Options{prefs, GatewaySettings{}, 1, {}});
        context->providers().overrideWith(needsFirstOnboardingProvider, onboarding);
    }
    // The empty page factory leaves the onboarding page to the home itself, which then shows its
    // placeholder.
    std::unique_ptr<SignedInHome> makeHome()
    {
        return std::make_unique<SignedInHome>(
            *context,
            [this](AppContext &, QWidget *parent) {
                ++shells;
                return new QWidget(parent);
            },
            SignedInHome::PageFactory{});
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> context;
    // Shared with the container, so a change made here reaches the home under test.
    std::shared_ptr<NeedsFirstOnboardingNotifier> onboarding = std::make_shared<NeedsFirstOnboardingNotifier>();
    int shells = 0;
};

} // namespace

TEST(NeedsFirstOnboarding, AnswersFalseUntilTheFlowExists)
{
    // A fresh container without the fixture's override, so this reads the provider's own default.
    ProviderContainer providers;
    const auto notifier = providers.read(needsFirstOnboardingProvider);
    ASSERT_TRUE(notifier);
    EXPECT_EQ(notifier->state().status, OnboardingStatus::data);
    EXPECT_EQ(notifier->state().value, false);
}

// Each step is (what the check reports, the page the home shows after it).
TEST_F(SignedInHomeTest, PageFollowsTheLastAnswer)
{
    using Page = SignedInHome::Page;
    // The steps run on one home and build on each other: loading and failure give different pages
    // before and after an answer is known, so their order matters.
    const struct
    {
        const char *name;
        std::function<void()> report;
        Page page;
    } steps[] = {
        {"loading with no answer", [&] { onboarding->setLoading(); }, Page::progress},
        {"failure with no answer", [&] { onboarding->setFailed(QStringLiteral("offline")); }, Page::shell},
        {"needs onboarding", [&] { onboarding->setAnswer(true); }, Page::onboarding},
        {"reloading keeps the answer", [&] { onboarding->setLoading(); }, Page::onboarding},
        {"failure keeps the answer", [&] { onboarding->setFailed(QStringLiteral("x")); }, Page::onboarding},
        {"done", [&] { onboarding->setAnswer(false); }, Page::shell},
        {"loading again", [&] { onboarding->setLoading(); }, Page::shell},
    };
    auto home = makeHome();
    EXPECT_EQ(home->page(), Page::progress);
    for (const auto &step : steps) {
        step.report();
        EXPECT_EQ(home->page(), step.page) << step.name;
    }
    EXPECT_EQ(home->currentPage()->objectName(), QString()); // the shell factory's page
    // The shell is entered at the failure without an answer (1) and again at "done" (2); "loading
    // again" stays on it and builds nothing.
    EXPECT_EQ(shells, 2); // built once per entry into the shell, the old one disposed
}

TEST_F(SignedInHomeTest, OnboardingPlaceholderShowsTheSetupTitle)
{
    // Answered before the home exists, so the home must read the current state when built and not
    // wait for a change.
    onboarding->setAnswer(true);
    auto home = makeHome();
    EXPECT_EQ(home->currentPage()->objectName(), QStringLiteral("onboardingPlaceholder"));
    EXPECT_EQ(shells, 0);
}

TEST_F(SignedInHomeTest, ARootChangeClearsToastsAndDialogs)
{
    // Replaces the fixture's notifier with one that has already answered false, so no onboarding
    // stands in the way after signing in.
    context->providers().overrideWith(needsFirstOnboardingProvider,
                                      std::make_shared<NeedsFirstOnboardingNotifier>(
                                          NeedsFirstOnboardingNotifier::State{OnboardingStatus::data, false, {}}));
    AppModules modules;
    QWidget window;
    window.resize(800, 600);
    auto *app = new VexoDesktopApp(*context, modules, &window);
    app->resize(800, 600);
    window.show();
    auto auth = context->providers().read(authStateProvider);
    // Setting the state by hand has to wait for this, or a restore still under way could overwrite
    // it.
    ASSERT_TRUE(waitUntil([&] { return auth->state().status == AuthStatus::signedOut; })); // the restore

    showVexoToast(app, QStringLiteral("one"), {.duration = std::chrono::milliseconds(0)});
    // A closed dialog may already be deleted, so the guarded pointer lets the check below accept
    // either outcome.
    QPointer<VexoDialogRoute> dialog =
        showVexoConfirmationDialog(app, QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("ok"), {}, {});
    ASSERT_EQ(VexoToastRegistry::of(&window).activeCount(), 1);

    // The counts are read with no events processed in between, so the clearing must happen within
    // this call.
    auth->setState({AuthStatus::signedIn, QStringLiteral("7"), AppEnvironment::pro});
    EXPECT_EQ(VexoToastRegistry::of(&window).activeCount(), 0);
    EXPECT_TRUE(!dialog || dialog->isClosed());
    // A toast raised while the switch is under way goes after the next frame.
    showVexoToast(app, QStringLiteral("late"), {.duration = std::chrono::milliseconds(0)});
    EXPECT_TRUE(waitUntil([&] { return VexoToastRegistry::of(&window).activeCount() == 0; }));
    // The key joins user and environment: "7" and pro give "7:pro".
    EXPECT_EQ(app->signedInHomeKey(), QStringLiteral("7:pro"));

    // The same status again (a refresh of the same user) leaves toasts alone.
    showVexoToast(app, QStringLiteral("stays"), {.duration = std::chrono::milliseconds(0)});
    auth->setState({AuthStatus::signedIn, QStringLiteral("7"), AppEnvironment::pro});
    // Gives a clearing put off to a later turn the chance to run, so that the count below would
    // notice it.
    QCoreApplication::processEvents();
    EXPECT_EQ(VexoToastRegistry::of(&window).activeCount(), 1);
}
