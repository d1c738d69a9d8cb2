/*
 * Runs the whole signed-in main window against a gateway that can push by event stream and by push
 * channel. SetUp signs in first, then builds the window and waits until both ways are open, so
 * each test starts from a connected state. Pushes are injected through the gateway's control paths
 * and observed on the home's silent push bus and through a toast counter. The later tests drive
 * the developer pages by clicks and compare what they show with the push source and the gateway's
 * mappings.
 */
#include "app/app_context.h"
#include "app/vexo_dev_tools_unlock.h"
#include "bootstrap/dev_tools_entry.h"
#include "bootstrap/app_modules.h"
#include "bootstrap/vexo_desktop_app.h"
#include "common/preference_store.h"
#include "host/desktop_push_channel.h"
#include "host/gateway_push_source.h"
#include "network/api_service.h"
#include "pages/dev/feature_test_page.h"
#include "pages/dev/feature_test_tile.h"
#include "pages/dev/feature_test_user_info_page.h"
#include "pages/dev/feature_test_wns_page.h"
#include "pages/shell/desktop_shell_home.h"
#include "platform/engine/engine_messenger.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/core/desktop_log_session.h"
#include "services/push/push_device_token_service.h"
#include "services/push/push_session_binding.h"
#include "services/push/silent_push_bus.h"
#include "tests/support/gateway_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/push_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// The main window as start-up builds it, on the host's push channel backed by the stand-in's push
// service: a push for the signed-in user comes by the event stream and by the push channel.
class PushRoadsTest : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        // The test keeps its own share of the source, so it can ask for the current channel URI
        // after the channel has taken it.
        source = std::make_shared<host::GatewayPushSource>(baseUrl());
        channel = std::make_unique<host::DesktopPushChannel>(messenger.nativeSide(), source);
        // Counts the host's toasts in place of showing them.
        channel->setToast([this](const QByteArray &) { ++toasts; });
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        AppContext::Options options{prefs, settings, 1, {}};
        options.messenger = &messenger.appSide();
        context = std::make_unique<AppContext>(options);
        auto &runtime = AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(
            std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        // The app and the test must use one auth service, so the override goes in before the auth
        // state is read.
        context->providers().overrideWith(authServiceProvider, auth);
        state = static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
        QCoro::waitFor(state->restore());
        const QString phone = QStringLiteral("13800138000");
        ASSERT_TRUE(QCoro::waitFor(auth->sendPhoneCode(phone)).ok);
        const QString code = gateway().areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(QCoro::waitFor(auth->signInWithPhoneCode(phone, code)).ok);
        // Signing in through the service and marking the state as signed in are separate steps.
        // The window is built after both, so it opens on the signed-in home.
        state->markSignedIn();
        user = state->state().userId.value_or(QString());

        // Tells the app which widget to build as home once a user is signed in. The parent passed
        // in owns the new widget.
        modules.createSignedInHome = [](AppContext &ctx, QWidget *parent) -> QWidget * {
            return new DesktopShellHome(ctx, parent);
        };
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        // The scope is a child of the window, which deletes it, so no pointer is kept.
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *app = new VexoDesktopApp(*context, modules, window.get());
        // No layout manages the app widget here, so it is sized to the window by hand.
        app->resize(window->size());
        window->show();
        ASSERT_TRUE(waitUntil([&] { return home() != nullptr; }));
        // Both roads open: the event stream, and this computer's channel bound to the user.
        ASSERT_TRUE(waitUntil([&] { return gateway().areaState<gateway::PushState>().openCount() == 1; }));
        ASSERT_TRUE(waitUntil([&] { return source->isConnected(); }));
        // The channel being connected is not enough: a push for the user reaches it only once the
        // server has this URI under that user.
        ASSERT_TRUE(waitUntil([&] {
            return gateway().areaState<gateway::PushState>().deviceTokens.value(user).contains(source->channelUri().toString());
        }));
        // Records message ids in order of arrival, so a duplicate would show up as a second entry.
        home()->bus().listen(window.get(), [this](const SilentPushEvent &event) { heard << event.messageId; });
    }
    void TearDown() override
    {
        // The window's widgets were built on a reference to the context, so they have to go first.
        window.reset();
        context.reset();
        channel.reset();
        GatewayFixture::TearDown();
    }
    // Searches the whole widget tree and gives null until the app has built the home, which is why
    // SetUp waits on it.
    DesktopShellHome *home() const { return window->findChild<DesktopShellHome *>(); }
    // Posts JSON to a control path of the gateway and returns the reply's result object. A reply
    // that is not JSON gives an empty object, whose counts read as 0, so the callers' expectations
    // of 1 fail.
    QJsonObject control(const QString &path, const QJsonObject &body)
    {
        QUrl url = baseUrl();
        url.setPath(path);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Qt leaves the deletion of a reply to the caller, so the unique_ptr owns it.
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
        waitUntil([&] { return reply->isFinished(); });
        return QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("resContent")).toObject();
    }
    // The message travels as a string inside the request's JSON, not as a nested object, so it is
    // serialized here first. payload("roads-1") gives one line of JSON whose messageId is roads-1,
    // the value expected later in heard.
    static QString payload(const char *messageId)
    {
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"messageId", messageId}, {"kind", "probe"},
                                                           {"title", "Vexo"}, {"content", "A push"}})
                                     .toJson(QJsonDocument::Compact));
    }

    // Declared before prefs, whose initializer uses its path; members are initialized in this
    // order and destroyed in reverse.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    engine::EngineMessenger messenger;
    std::shared_ptr<host::GatewayPushSource> source;
    std::unique_ptr<host::DesktopPushChannel> channel;
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    SessionAuthStateNotifier *state = nullptr;
    AppModules modules;
    std::unique_ptr<QWidget> window;
    QNetworkAccessManager network;
    QString user;
    QStringList heard;
    // Toasts raised by the host channel; the app's own VexoToast widgets are not counted here.
    int toasts = 0;
};

TEST_F(PushRoadsTest, APushThatComesByBothRoadsReachesTheBusOnce)
{
    const QJsonObject sent = control(QStringLiteral("/__control/push"),
                                     {{"userId", user}, {"event", "message"}, {"data", payload("roads-1")}});
    // Both counts must be 1. If either way had carried nothing, a single event on the bus would
    // say nothing about duplicates.
    EXPECT_EQ(sent.value(QStringLiteral("reached")).toInt(), 1);
    EXPECT_EQ(sent.value(QStringLiteral("channels")).toInt(), 1);
    // The host's road has shown its toast and the event stream has delivered: still one event.
    ASSERT_TRUE(waitUntil([&] { return toasts == 1 && !heard.isEmpty(); }));
    // The wait is meant to run out: it gives a late second copy 1500 ms to arrive, and a timeout
    // is the passing result.
    EXPECT_FALSE(waitUntil([&] { return heard.size() > 1; }, 1500));
    EXPECT_EQ(heard, QStringList{QStringLiteral("roads-1")});
}

TEST_F(PushRoadsTest, APushThatComesOnlyByThePushChannelReachesTheBus)
{
    // Addresses the channel by its URI and names no user, so the event stream has no part in the
    // delivery.
    const QJsonObject sent = control(QStringLiteral("/__control/push/channel"),
                                     {{"channelUri", source->channelUri().toString()}, {"payload", payload("roads-2")}});
    EXPECT_EQ(sent.value(QStringLiteral("reached")).toInt(), 1);
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard, QStringList{QStringLiteral("roads-2")});
    // Read without a further wait, so the toast must have been counted by the time the bus hears
    // the push.
    EXPECT_EQ(toasts, 1);
}

// A missing widget is recorded as a failure here instead of crashing in the click. The ASSERT
// leaves only this helper, so callers check the resulting page themselves.
void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Rows are found by object name: the label userId is looked up as value:userId. A missing row
// gives a marker text, so a comparison fails with a readable message instead of a null pointer.
QString shown(QWidget *page, const QString &label)
{
    auto *value = page->findChild<VexoText *>(QStringLiteral("value:") + label);
    return value ? value->text() : QStringLiteral("<no row>");
}

// The developer pages read this window's own push channel: the token the user is bound with, and
// a channel asked for on the spot, which becomes the token the server is told of.
TEST_F(PushRoadsTest, TheDeveloperPagesShowAndRenewTheWindowsOwnChannel)
{
    // The log session writes below the temporary directory, so the test leaves no logs in the
    // user's folders.
    DesktopLogFileSinkOptions options;
    options.supportFolder = dir.filePath("support");
    options.documentsFolder = dir.filePath("documents");
    auto *logs = new DesktopLogSession(1, std::move(options), context.get());
    ASSERT_TRUE(QCoro::waitFor(logs->start()));
    context->devTools().unlock();
    auto *app = window->findChild<VexoDesktopApp *>();
    ASSERT_NE(app, nullptr);
    app->devToolsEntry().openFeatureTests();
    auto *hub = qobject_cast<FeatureTestPage *>(app->currentPage());
    ASSERT_NE(hub, nullptr);
    // Taken before any renewal, as the value both pages must show and the fresh channel must
    // differ from.
    const QString bound = source->channelUri().toString();
    ASSERT_FALSE(bound.isEmpty());

    click(hub->tile(QStringLiteral("userInfo")));
    auto *info = qobject_cast<FeatureTestUserInfoPage *>(app->currentPage());
    ASSERT_NE(info, nullptr);
    // The page fills its rows after it opens, so they are read only once loading has ended.
    ASSERT_TRUE(waitUntil([info] { return !info->isLoading(); }));
    // The label comes from the window's own texts, so the lookup does not depend on the language
    // in use.
    EXPECT_EQ(shown(info, windowTexts(info).devUserInfoDeviceTokenLabel()), bound);
    emit info->backRequested();
    // Going back must return to the same hub object, not a new one, because hub is used again
    // below.
    ASSERT_EQ(app->currentPage(), hub);

    click(hub->tile(QStringLiteral("wns")));
    auto *page = qobject_cast<FeatureTestWnsPage *>(app->currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    const S s = windowTexts(page);
    EXPECT_EQ(shown(page, s.devWnsCachedChannelLabel()), bound);
    EXPECT_EQ(shown(page, QStringLiteral("runtimeReady")), QStringLiteral("true"));
    EXPECT_EQ(shown(page, QStringLiteral("requestInFlight")), QStringLiteral("false"));
    EXPECT_EQ(shown(page, QStringLiteral("signedIn")), QStringLiteral("true"));
    EXPECT_EQ(shown(page, QStringLiteral("userId")), user);
    EXPECT_FALSE(page->state().diagnostics.contains(QStringLiteral("error")));

    click(page->findChild<VexoButton *>(QStringLiteral("request")));
    // Checked with no wait: the click itself must put the page into its busy state before control
    // returns to the event loop.
    ASSERT_TRUE(page->isBusy());
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }, 15000));
    // The value is dereferenced below, so the test stops here without one and prints the page's
    // error text.
    ASSERT_TRUE(page->state().resultUri) << page->state().resultError.value_or(QString()).toStdString();
    const QString fresh = *page->state().resultUri;
    EXPECT_NE(fresh, bound);
    EXPECT_FALSE(page->state().resultError);
    EXPECT_EQ(shown(page, QStringLiteral("channelUri")), fresh);
    // The cached channel row showed the old URI a moment ago; it must now follow the renewed one.
    EXPECT_EQ(shown(page, s.devWnsCachedChannelLabel()), fresh);
    // Binding the new token is a request of its own, which can still be on its way when the page
    // stops being busy.
    EXPECT_TRUE(waitUntil([&] {
        return gateway().areaState<gateway::PushState>().deviceTokens.value(user).contains(fresh);
    })) << "the fresh channel is bound to the user";
    emit page->backRequested();
    EXPECT_EQ(app->currentPage(), hub);
}

// A channel that comes after the page went still becomes the token, and the page shows nothing.
TEST_F(PushRoadsTest, AChannelThatComesAfterThePushPageWentShowsNoToast)
{
    DesktopLogFileSinkOptions options;
    options.supportFolder = dir.filePath("support");
    options.documentsFolder = dir.filePath("documents");
    auto *logs = new DesktopLogSession(1, std::move(options), context.get());
    ASSERT_TRUE(QCoro::waitFor(logs->start()));
    context->devTools().unlock();
    auto *app = window->findChild<VexoDesktopApp *>();
    app->devToolsEntry().openFeatureTests();
    auto *hub = qobject_cast<FeatureTestPage *>(app->currentPage());
    ASSERT_NE(hub, nullptr);
    click(hub->tile(QStringLiteral("wns")));
    // A QPointer turns null when its object is deleted, which lets the test prove below that the
    // page is really gone.
    QPointer<FeatureTestWnsPage> page = qobject_cast<FeatureTestWnsPage *>(app->currentPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    const QString bound = source->channelUri().toString();
    click(page->findChild<VexoButton *>(QStringLiteral("request")));
    // The request must still be pending here, or the answer would not arrive after the page has
    // gone.
    ASSERT_TRUE(page->isBusy());
    emit page->backRequested();
    // Carries out pending deleteLater() calls at once. Only deletion events are sent, so the
    // channel's answer cannot slip in before the page is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(page);
    // The renewal outlives the page that asked for it: the source still ends up with a different
    // URI.
    ASSERT_TRUE(waitUntil([&] { return source->channelUri().toString() != bound; }, 15000));
    EXPECT_TRUE(waitUntil([&] {
        return gateway().areaState<gateway::PushState>().deviceTokens.value(user).contains(source->channelUri().toString());
    }));
    // Gives events already queued a chance to run, so a toast they would raise exists before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->findChildren<VexoToast *>().isEmpty());
}

} // namespace
} // namespace vexo::test
