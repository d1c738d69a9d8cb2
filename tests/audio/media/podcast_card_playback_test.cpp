// The podcast card of a chat reply in the signed-in window, its episodes streamed from the stand-in's
// own store through the player the app installs, heard on the private sound server.

#include "app/app_context.h"
#include "bootstrap/app_modules.h"
#include "bootstrap/vexo_desktop_app.h"
#include "common/preference_store.h"
#include "generated/l10n.h"
#include "media_player/podcast_media_player.h"
#include "network/api_service.h"
#include "pages/auth/desktop_login_page.h"
#include "pages/chat/chat_composer_page.h"
#include "pages/chat/chat_page.h"
#include "pages/shell/desktop_shell_home.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/chat/chat_session_notifier.h"
#include "services/media/chat_podcast_playback_controller.h"
#include "tests/audio/media/pulse_test_support.h"
#include "tests/audio/media/streamed_audio_support.h"
#include "tests/support/gateway_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/object_store_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/chat/cards/chat_podcast_list_card.h"
#include "widgets/chat/chat_input.h"
#include "widgets/chat/composer_text_edit.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vexo {
namespace {

using gateway::ObjectStoreState;
using test::waitUntil;

// The signed-in main window on the stand-in (with its https listener, as a local run has it), its
// media back end installed by the start-up step the app runs.
class PodcastCardWindow : public test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        ASSERT_TRUE(gateway().listenLocalTls());
        // As a local run names the stand-in's certificate.
        ASSERT_TRUE(trust.emplace(gateway().certificatePem()).ok());
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        context = std::make_unique<AppContext>(AppContext::Options{prefs, settings, 1, {}});
        auto &runtime = AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        context->providers().overrideWith(authServiceProvider, auth);
        auto *state = static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
        ASSERT_TRUE(QCoro::waitFor(auth->sendPhoneCode(phone)).ok);
        const QString code = gateway().areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(QCoro::waitFor(auth->signInWithPhoneCode(phone, code)).ok);
        state->markSignedIn();

        modules.createLoginPage = [this, state](AppContext &, QWidget *parent) -> QWidget * {
            return new DesktopLoginPage(auth, state, {}, parent);
        };
        modules.createSignedInHome = [](AppContext &ctx, QWidget *parent) -> QWidget * { return new DesktopShellHome(ctx, parent); };
        // The media back end step as the app's entry gives it, run as its start-up runs it before the window fills.
        modules.initMediaBackend = [](AppContext &ctx) -> QCoro::Task<StepResult> {
            ChatPodcastPlaybackController::install(ctx, [] { return std::make_unique<PodcastMediaPlayer>(); });
            co_return std::nullopt;
        };
        ASSERT_FALSE(QCoro::waitFor(modules.initMediaBackend(*context)).has_value());
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        app = new VexoDesktopApp(*context, modules, window.get());
        app->resize(window->size());
        window->show();
        ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
    }
    void TearDown() override
    {
        window.reset();
        context.reset();
        trust.reset();
        GatewayFixture::TearDown();
    }

    [[nodiscard]] ChatPage *page() const { return window->findChild<ChatPage *>(); }
    [[nodiscard]] QStringList toasts() const
    {
        QStringList out;
        for (VexoToast *toast : window->findChildren<VexoToast *>())
            if (toast->isVisibleTo(window.get()))
                out.append(toast->messageLabel()->text());
        return out;
    }
    // Asks for the stand-in's podcast recommendation and waits for its card.
    ChatPodcastListCard *podcastCard()
    {
        ChatInput *input = page()->composer()->input();
        input->textField()->setPlainText(QStringLiteral("[podcast]"));
        input->send();
        EXPECT_TRUE(waitUntil([&] { return !page()->chatSession().state().isGenerating; }));
        ChatPodcastListCard *card = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (card = page()->findChild<ChatPodcastListCard *>()) != nullptr; }));
        return card;
    }
    // The GETs of the episode's object the store has answered or refused.
    [[nodiscard]] int episodeFetches(const QString &songId)
    {
        const QString path = QStringLiteral("/%1/podcast/episodes/%2.mp3").arg(ObjectStoreState::kBucket, songId);
        int count = 0;
        for (const auto &request : gateway().requestLog())
            count += request.methodName() == QLatin1String("GET") && request.path() == path;
        return count;
    }
    static void tap(QWidget *target) { QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center()); }
    [[nodiscard]] static bool signIs(const VexoIcon *sign, const char *asset)
    {
        return sign->asset() == VexoIcons::assetPath(QString::fromLatin1(asset));
    }

    std::optional<test::ExtraTrustScope> trust;
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    AppModules modules;
    std::unique_ptr<QWidget> window;
    VexoDesktopApp *app = nullptr;
    const QString phone = QStringLiteral("13800138000");
};

// The card lists the stand-in's episodes with what a podcast host gives (name, artist, length,
// cover) and a signed link into the stand-in's own store; a tap plays the episode on the default
// sink, shows its pause sign and the store served it; a second tap pauses it.
TEST_F(PodcastCardWindow, AnEpisodeFromTheStandInPlaysThroughTheCard)
{
    const test::Watchdog watchdog(std::chrono::seconds(120), "podcast card playing");
    ChatPodcastListCard *card = podcastCard();
    ASSERT_TRUE(card);
    ASSERT_EQ(card->items().size(), 2);
    for (const ChatPodcastItem &item : card->items()) {
        const QUrl link(item.playUrl);
        EXPECT_EQ(link.scheme(), QStringLiteral("https")) << item.playUrl.toStdString();
        EXPECT_EQ(link.host(), QStringLiteral("127.0.0.1")) << item.playUrl.toStdString();
        EXPECT_EQ(link.port(), gateway().tlsBaseUrl().port()) << item.playUrl.toStdString();
        EXPECT_FALSE(item.songName.isEmpty());
        EXPECT_FALSE(item.artistName.isEmpty());
        EXPECT_FALSE(item.coverImgUrl.isEmpty());
        EXPECT_GT(item.duration, 10) << item.songId.toStdString();
    }
    VexoIcon *first = card->findChild<VexoIcon *>(QStringLiteral("chat-podcast-play-pod-1"));
    VexoIcon *second = card->findChild<VexoIcon *>(QStringLiteral("chat-podcast-play-pod-2"));
    ASSERT_TRUE(first && second);

    std::atomic<bool> listening{true};
    double level = 0;
    std::thread listener([&] { level = test::monitorLevelWhile([&] { return listening.load(); }); });
    tap(first->parentWidget());
    const bool playing = waitUntil([&] { return signIs(first, "pause"); }, 20000);
    if (playing)
        QTest::qWait(1500); // heard for a while
    listening = false;
    listener.join();
    ASSERT_TRUE(playing) << "the episode never started; toasts: " << toasts().join('|').toStdString();
    EXPECT_GT(level, 1000.0) << "nothing reached the sink";
    EXPECT_GE(episodeFetches(QStringLiteral("pod-1")), 1);
    EXPECT_TRUE(signIs(second, "play"));
    EXPECT_FALSE(test::ownPlaybackStreams().isEmpty());

    tap(first->parentWidget());
    EXPECT_TRUE(waitUntil([&] { return signIs(first, "play"); }, 5000));
    EXPECT_TRUE(toasts().isEmpty()) << toasts().join('|').toStdString();
}

// A link the store refuses: the card tells the user in the window's words and keeps the play sign,
// and nothing is left playing.
TEST_F(PodcastCardWindow, AnEpisodeTheStoreRefusesShowsThatItCouldNotPlay)
{
    const test::Watchdog watchdog(std::chrono::seconds(120), "podcast card refused");
    ChatPodcastListCard *card = podcastCard();
    ASSERT_TRUE(card);
    VexoIcon *first = card->findChild<VexoIcon *>(QStringLiteral("chat-podcast-play-pod-1"));
    ASSERT_TRUE(first);
    // Every GET of the store, however often the player tries.
    gateway().areaState<ObjectStoreState>().addFault(
        ObjectStoreState::Fault{ObjectStoreState::Fault::Action::forbidden, ObjectStoreState::Kind::get, 100});

    tap(first->parentWidget());
    const QString failed = S::of(context->messages()).chatPodcastPlayFailed();
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(failed); }, 20000)) << toasts().join('|').toStdString();
    EXPECT_GE(episodeFetches(QStringLiteral("pod-1")), 1);
    EXPECT_TRUE(signIs(first, "play"));
    EXPECT_TRUE(waitUntil([] { return test::ownPlaybackStreams().isEmpty(); }, 3000))
        << test::ownPlaybackStreams().join(QLatin1Char(' ')).toStdString();
}

// The episode's server shows a certificate the app has not been told to trust: the episode is never
// fetched from it, and the card says that it could not play.
TEST_F(PodcastCardWindow, AnEpisodeFromAServerTheAppDoesNotTrustShowsThatItCouldNotPlay)
{
    const test::Watchdog watchdog(std::chrono::seconds(120), "podcast card untrusted");
    ChatPodcastListCard *card = podcastCard();
    ASSERT_TRUE(card);
    VexoIcon *first = card->findChild<VexoIcon *>(QStringLiteral("chat-podcast-play-pod-1"));
    ASSERT_TRUE(first);
    trust.reset();

    tap(first->parentWidget());
    const QString failed = S::of(context->messages()).chatPodcastPlayFailed();
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(failed); }, 20000)) << toasts().join('|').toStdString();
    EXPECT_EQ(episodeFetches(QStringLiteral("pod-1")), 0) << "the episode was read from the untrusted server";
    EXPECT_TRUE(signIs(first, "play"));
    EXPECT_TRUE(waitUntil([] { return test::ownPlaybackStreams().isEmpty(); }, 3000))
        << test::ownPlaybackStreams().join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace vexo
