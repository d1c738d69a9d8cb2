/*
 * Checks how a forced release becomes a modal block over the window's content and what lifts it. A
 * test tells the gateway what to answer, then makeGate() builds and shows the gate; its check runs
 * through the controller and repository, and the controller's new state raises or drops the forced
 * route. The answer has to be set before a signed-in gate is made, because the first check follows
 * the first frame. Checks are counted in the gateway's request log, and a recording launcher
 * replaces the browser.
 */
#include "generated/l10n.h"
#include "providers/auth_state.h"
#include "services/core/app_update.h"
#include "theme/vexo_theme_scope.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/routes/app_update_routes.h"
#include "widgets/base/vexo_button.h"
#include "widgets/business/app_update_gate.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>

using namespace vexo;

namespace {

// A signed-in or signed-out window whose routes sit under the update gate, over the stand-in gateway.
class AppUpdateGateTest : public vexo::test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, since signIn() and http() below rely on the fixture.
        HttpManagerFixture::SetUp();
        signIn(QStringLiteral("u1"));
        repository = std::make_unique<AppUpdateRepository>(http());
        controller = std::make_unique<AppUpdateController>(*repository);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr)); // owned by window
        window.resize(1200, 860);
    }

    void TearDown() override
    {
        // Taken down in reverse order of building: the gate was given the controller, the
        // controller the repository, and the repository http(). The gate is also a child of
        // window, but a deleted child leaves its parent's list, so window does not delete it
        // again.
        gate.reset();
        controller.reset();
        repository.reset();
        HttpManagerFixture::TearDown();
    }

    // Sets the sign-in status before the gate exists, so the gate starts with that status instead
    // of seeing a change. The window is shown last, when the gate has its options and size.
    AppUpdateGate &makeGate(AuthStatus status, int intervalMs = AppUpdateGate::kCheckIntervalMs)
    {
        auth.setState({status, status == AuthStatus::signedIn ? std::optional<QString>("u1") : std::nullopt, {}});
        AppUpdateGate::Options options;
        // Reads launcherAnswers at the moment of the call, so a test can change the outcome
        // between two clicks. It captures the fixture, which is why the gate must be gone before
        // the fixture is.
        options.launcher = [this](const QUrl &url) {
            opened.append(url);
            return launcherAnswers;
        };
        options.checkIntervalMs = intervalMs;
        gate = std::make_unique<AppUpdateGate>(*controller, auth, new QLabel(QStringLiteral("routes")), options, &window);
        // Sized by hand, because the barrier's geometry is later compared with window.rect().
        gate->resize(window.size());
        window.show();
        return *gate;
    }

    // Uses a separate client for the control path, so preparing an answer does not go through the
    // client under test. With no fields given the gateway still answers with a forced release. A
    // failed ASSERT in here leaves this helper alone, and the calling test goes on.
    void forceUpdate(const QJsonObject &release = {})
    {
        HttpManager control([this] { return config(); }, {});
        ASSERT_TRUE(run(control.post(QStringLiteral("/__control/app/version/force"),
                                     {.data = QJsonObject{{"release", release}}}))
                        .ok());
    }

    // Changes just what the gateway will say. A block that is already up stays until another check
    // runs.
    void upToDate()
    {
        HttpManager control([this] { return config(); }, {});
        const QJsonObject answer{{"resCode", "OK"}, {"resContent", QJsonObject{{"hasUpdate", false}}}};
        ASSERT_TRUE(run(control.post(QStringLiteral("/__control/app/version"), {.data = QJsonObject{{"answer", answer}}})).ok());
    }

    // Counts the version checks that reached the gateway. The control posts go to other paths and
    // are not included.
    qsizetype checks() { return gateway().requestsTo(AppUpdateRepository::kVersionCheckPath).size(); }

    // Dereferences the panel, so a test has to wait until there is one before calling this.
    QString panelText()
    {
        QStringList texts;
        for (const QLabel *label : gate->forcedUpdatePanel()->findChildren<QLabel *>())
            texts << label->text();
        return texts.join(QLatin1Char('|'));
    }

    VexoButton *button() { return gate->forcedUpdatePanel()->primaryButton(); }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    QWidget window;
    // Made in SetUp, once the client has its header sources.
    std::unique_ptr<AppUpdateRepository> repository;
    std::unique_ptr<AppUpdateController> controller;
    AuthStateNotifier auth;
    std::unique_ptr<AppUpdateGate> gate;
    QList<QUrl> opened;
    bool launcherAnswers = true;
};

} // namespace

TEST_F(AppUpdateGateTest, AForcedUpdateBlocksTheWindowUntilALaterCheckSaysUpToDate)
{
    forceUpdate({{"title", "  "}});
    makeGate(AuthStatus::signedIn);
    // The check runs after the first frame and its answer comes over HTTP, so the route and panel
    // appear some time after makeGate() returns.
    ASSERT_TRUE(test::waitUntil([&] { return gate->forcedUpdateRoute() && gate->forcedUpdatePanel(); }));
    EXPECT_EQ(checks(), 1) << "one check after the first frame";
    EXPECT_TRUE(panelText().contains(S{}.appUpdateDefaultTitle())) << "a blank title shows the default";
    EXPECT_TRUE(panelText().contains(QStringLiteral("no longer supported")));
    EXPECT_EQ(gate->forcedUpdateRoute()->accessibleName(), S{}.appUpdateActionLabel());
    EXPECT_EQ(gate->forcedUpdatePanel()->closeButton(), nullptr) << "there is no way to close the panel";
    EXPECT_EQ(gate->forcedUpdateRoute()->geometry(), window.rect()) << "the barrier fills the window";
    EXPECT_FALSE(gate->child()->isEnabled()) << "nothing behind the modal takes focus or input";
    // Saves a picture for viewing when the variable names a folder. The test's result does not
    // depend on it.
    if (const QString dir = qEnvironmentVariable("VEXO_SCREENSHOT_DIR"); !dir.isEmpty())
        window.grab().save(dir + QStringLiteral("/forced_update_modal.png"));

    // Neither Escape nor a click on the barrier lifts the block.
    QTest::keyClick(gate->forcedUpdateRoute(), Qt::Key_Escape);
    QTest::mouseClick(gate->forcedUpdateRoute(), Qt::LeftButton, {}, QPoint(4, 4));
    // Runs queued events, so a close set off by the key or the click would show in the next two
    // checks.
    QCoreApplication::processEvents();
    ASSERT_TRUE(gate->forcedUpdateRoute());
    EXPECT_FALSE(gate->forcedUpdateRoute()->isClosed());

    // Installing is what lifts it: the next check answers up to date.
    upToDate();
    run(controller->checkForUpdate());
    // The gate has already dropped the route when the check ends, so no waiting is needed.
    EXPECT_EQ(gate->forcedUpdateRoute(), nullptr);
    EXPECT_TRUE(gate->child()->isEnabled());
}

TEST_F(AppUpdateGateTest, TheButtonOpensTheBrowserOnceAndReportsAPageThatCannotBeOpened)
{
    forceUpdate({{"downloadUrl", "https://dl.example/vexo"}, {"backupUrl", "https://mirror.example/vexo"}});
    makeGate(AuthStatus::signedIn);
    ASSERT_TRUE(test::waitUntil([&] { return gate->forcedUpdatePanel() != nullptr; }));

    // Two quick presses: the second meets the busy button and does nothing.
    click(button());
    ASSERT_TRUE(gate->forcedUpdatePanel());
    click(button());
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    // Runs what is still queued, so a second opening would be in the list by now. A single entry
    // also shows that the backup is not tried once the first address has opened.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://dl.example/vexo")}));
    EXPECT_TRUE(gate->forcedUpdateRoute()) << "opening the page does not lift the block";
    EXPECT_FALSE(panelText().contains(S{}.appUpdateOpenFailed()));

    // Neither address opens: both are tried and the panel says so; the button works again.
    opened.clear();
    launcherAnswers = false;
    click(button());
    ASSERT_TRUE(test::waitUntil([&] { return panelText().contains(S{}.appUpdateOpenFailed()); }));
    EXPECT_EQ(opened.size(), 2);
    launcherAnswers = true;
    // A later opening that works also removes the failure text left by the one before.
    click(button());
    ASSERT_TRUE(test::waitUntil([&] { return !panelText().contains(S{}.appUpdateOpenFailed()); }));
}

TEST_F(AppUpdateGateTest, ChecksOnlyWhileSignedInOnSignInAndOnTheHourlyTimer)
{
    forceUpdate();
    // 300 ms replaces the usual interval so that a tick can be seen. The 50 ms wait is shorter
    // than that and covers the check that would follow the first frame.
    makeGate(AuthStatus::signedOut, 300);
    QTest::qWait(50);
    EXPECT_EQ(checks(), 0) << "nothing is checked while signed out";
    EXPECT_EQ(gate->forcedUpdateRoute(), nullptr);

    // The change from signed out to signed in starts a check of its own, without waiting for the
    // timer.
    auth.setState({AuthStatus::signedIn, QStringLiteral("u1"), {}});
    ASSERT_TRUE(test::waitUntil([&] { return checks() == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return gate->forcedUpdateRoute() != nullptr; }));
    // A change that keeps the signed-in status is no new sign-in.
    auth.setState({AuthStatus::signedIn, QStringLiteral("u2"), {}});
    QCoreApplication::processEvents();
    EXPECT_EQ(checks(), 1);

    // The timer counts from the gate's start, not from the sign-in.
    ASSERT_TRUE(test::waitUntil([&] { return checks() >= 2; }, 3000));

    // Signing out keeps the pending release and the block, also when the window's dialogs are swept.
    auth.setState({AuthStatus::signedOut, std::nullopt, {}});
    for (VexoDialogRoute *route : window.findChildren<VexoDialogRoute *>())
        route->close();
    // Asks for a route that is open now, whether the old one survived the close or a new one was
    // put up.
    ASSERT_TRUE(test::waitUntil([&] { return gate->forcedUpdateRoute() && !gate->forcedUpdateRoute()->isClosed(); }));
    EXPECT_TRUE(gate->forcedUpdatePanel());
}

TEST_F(AppUpdateGateTest, AnOptionalUpdateAndAFailedCheckShowNothing)
{
    HttpManager control([this] { return config(); }, {});
    // "mandatory" is not the word that forces an update; "force" is. The release is therefore
    // stored as an optional one and raises no block.
    const QJsonObject optional{{"resCode", "OK"},
                               {"resContent", QJsonObject{{"hasUpdate", true}, {"updateType", "mandatory"},
                                                          {"downloadUrl", "https://dl.example/vexo"}}}};
    ASSERT_TRUE(run(control.post(QStringLiteral("/__control/app/version"), {.data = QJsonObject{{"answer", optional}}})).ok());
    makeGate(AuthStatus::signedIn);
    // Waits for a finished check with a release. Without this, a missing route could simply mean
    // that the answer had not arrived.
    ASSERT_TRUE(test::waitUntil([&] { return controller->state().release.has_value() && !controller->state().checking; }));
    EXPECT_EQ(gate->forcedUpdateRoute(), nullptr);

    const QJsonObject failed{{"resCode", "E1"}, {"resMessage", "down"}};
    ASSERT_TRUE(run(control.post(QStringLiteral("/__control/app/version"), {.data = QJsonObject{{"answer", failed}}})).ok());
    // A failed check raises no block of its own. That it also leaves an existing forced release in
    // place is tested on the controller.
    EXPECT_EQ(run(controller->checkForUpdate()).outcome, AppUpdateCheckOutcome::failed);
    EXPECT_EQ(gate->forcedUpdateRoute(), nullptr);
}
