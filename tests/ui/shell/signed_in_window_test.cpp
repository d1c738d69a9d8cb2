#include "app/app_context.h"
#include "bootstrap/app_modules.h"
#include "bootstrap/vexo_desktop_app.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "pages/auth/desktop_login_page.h"
#include "services/message_center/message_center_feed.h"
#include "pages/message_center/message_center_module.h"
#include "pages/message_center/notification_panel.h"
#include "pages/shell/desktop_shell_home.h"
#include "pages/shell/desktop_shell_page.h"
#include "pages/shell/shell_account_menu.h"
#include "pages/shell/shell_recent_conversations.h"
#include "widgets/chat/conversation_tile.h"
#include "pages/shell/shell_sidebar.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/session_auth_state_notifier.h"
#include "providers/calendar_providers.h"
#include "services/calendar/calendar_sync_notifier.h"
#include "services/calendar/calendar_sync_repository.h"
#include "services/push/silent_push_bus.h"
#include "tests/support/gateway_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/chat_state.h"
#include "tools/gateway/gateway_faults.h"
#include "tools/gateway/push_state.h"
#include "services/push/silent_push_channel.h"
#include "services/push/silent_push_router.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_toast.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace vexo;
using vexo::gateway::AccountState;
using vexo::gateway::GatewayFault;
using vexo::test::waitUntil;

// The main window as the app builds it: sign-in page while signed out, the shell home while signed in.
class SignedInWindowFixture : public vexo::test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        context = std::make_unique<AppContext>(AppContext::Options{prefs, settings, 1, {}});
        auto &runtime =
            AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(
            std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        context->providers().overrideWith(authServiceProvider, auth);
        state = static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
        ASSERT_TRUE(QCoro::waitFor(auth->sendPhoneCode(phone)).ok);
        const QString code = gateway().areaState<AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(QCoro::waitFor(auth->signInWithPhoneCode(phone, code)).ok);
        state->markSignedIn();

        modules.createLoginPage = [this](AppContext &, QWidget *parent) -> QWidget * {
            return new DesktopLoginPage(auth, state, {}, parent);
        };
        modules.createSignedInHome = [](AppContext &ctx, QWidget *parent) -> QWidget * {
            return new DesktopShellHome(ctx, parent);
        };
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        new VexoThemeScope(window.get(), VexoTheme::build(brightness(), VexoThemeStyle::classic, nullptr));
        app = new VexoDesktopApp(*context, modules, window.get());
        app->resize(window->size());
        window->show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return home() != nullptr; }));
    }
    [[nodiscard]] virtual VexoBrightness brightness() const { return VexoBrightness::light; }
    void TearDown() override
    {
        window.reset();
        context.reset();
        GatewayFixture::TearDown();
    }

    DesktopShellHome *home() const { return window->findChild<DesktopShellHome *>(); }
    DesktopShellPage *shell() const { return home() ? home()->shell() : nullptr; }
    int requestsTo(const QString &method, const QString &path)
    {
        int count = 0;
        for (const auto &request : gateway().requestLog())
            count += request.methodName() == method && request.path() == path;
        return count;
    }
    VexoDesktopDialogPanel *dialogPanel()
    {
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>()) {
            if (!route->isClosed())
                return qobject_cast<VexoDesktopDialogPanel *>(route->content());
        }
        return nullptr;
    }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    void snapshot(const QString &name)
    {
        const QByteArray folder = qgetenv("VEXO_SHELL_SNAPSHOT");
        if (!folder.isEmpty())
            window->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    SessionAuthStateNotifier *state = nullptr;
    AppModules modules;
    std::unique_ptr<QWidget> window;
    VexoDesktopApp *app = nullptr;
    const QString phone = QStringLiteral("13800138000");
};

TEST_F(SignedInWindowFixture, MenuShowsTheUserTheCloudRowAndTheEntries)
{
    const S s;
    ShellAccountMenu *menu = shell()->openAccountMenu();
    ASSERT_TRUE(menu);
    // Where dialogs and toasts go: the window's overlay root (here the bare window).
    EXPECT_EQ(menu->parentWidget(), VexoOverlayRoot::of(shell()));
    EXPECT_EQ(shell()->openAccountMenu(), menu); // one at a time
    // Opening refreshes the cloud figure quietly; its row appears once known.
    ASSERT_TRUE(waitUntil([&] { return menu->data().cloudStorage.has_value(); }));
    const QStringList rows = menu->rowTexts();
    EXPECT_TRUE(rows.first().startsWith(s.shellCloudStorage() + ' ')) << rows.join('|').toStdString();
    EXPECT_TRUE(rows.first().endsWith('%'));
    EXPECT_EQ(rows.mid(1), (QStringList{s.shellSettings(), s.shellSubscription(), s.shellUsage(), s.shellSignOut()}));
    EXPECT_FALSE(menu->data().nickname.isEmpty());
    EXPECT_EQ(shell()->sidebar()->accountEntry()->accessibleDescription(), s.shellCloseAccountMenu());
    const QRect card(menu->card()->mapTo(window.get(), QPoint(0, 0)), menu->card()->size());
    EXPECT_TRUE(window->rect().contains(card));
    snapshot(QStringLiteral("account_menu_light"));

    // A click outside closes it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(window->width() - 5, 5));
    EXPECT_TRUE(waitUntil([&] { return shell()->accountMenu() == nullptr; }));
    EXPECT_EQ(shell()->sidebar()->accountEntry()->accessibleDescription(), s.shellOpenAccountMenu());
}

// A menu hidden while it holds the focus makes Qt pass the focus on as if Tab had been pressed: onto the
// sidebar's first entry, which shows a keyboard ring and collapses the sidebar on a Space.
TEST_F(SignedInWindowFixture, TheMenuGivesTheFocusBackWhereItWasAndNeverToTheSidebar)
{
    QApplication::setActiveWindow(window.get());
    auto *field = new QLineEdit(shell()->currentPage());
    field->show();
    struct Case
    {
        const char *name;
        bool fieldHadFocus;
        bool byEscape;
    };
    for (const Case &c : {Case{"field, Esc", true, true}, Case{"field, click outside", true, false},
                          Case{"nothing, Esc", false, true}, Case{"nothing, click outside", false, false}}) {
        SCOPED_TRACE(c.name);
        if (c.fieldHadFocus)
            field->setFocus(Qt::MouseFocusReason);
        else if (QApplication::focusWidget())
            QApplication::focusWidget()->clearFocus();
        ShellAccountMenu *menu = shell()->openAccountMenu();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(menu->hasFocus());
        if (c.byEscape)
            QTest::keyClick(menu, Qt::Key_Escape);
        else
            QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(window->width() - 5, 5));
        ASSERT_TRUE(waitUntil([&] { return shell()->accountMenu() == nullptr; }));
        QWidget *focused = QApplication::focusWidget();
        EXPECT_FALSE(focused && shell()->sidebar()->isAncestorOf(focused)) << "the focus went to the sidebar";
        if (c.fieldHadFocus) {
            EXPECT_EQ(focused, field);
        }
    }
}

class DarkSignedInWindowFixture : public SignedInWindowFixture
{
protected:
    [[nodiscard]] VexoBrightness brightness() const override { return VexoBrightness::dark; }
};

TEST_F(DarkSignedInWindowFixture, MenuInTheDarkStyleWithTheSidebarCollapsed)
{
    context->providers().read(sidebarCollapsedProvider)->setState(true);
    ShellAccountMenu *menu = shell()->openAccountMenu();
    QCoreApplication::processEvents();
    const QRect card(menu->card()->mapTo(window.get(), QPoint(0, 0)), menu->card()->size());
    EXPECT_TRUE(window->rect().contains(card));
    EXPECT_GE(card.left(), 0);
    snapshot(QStringLiteral("account_menu_dark_collapsed"));
}

TEST_F(SignedInWindowFixture, SettingsEntriesWaitDisabledUntilSettingsCanOpen)
{
    const S s;
    ShellAccountMenu *menu = shell()->openAccountMenu();
    ASSERT_TRUE(menu);
    for (const QString &label : {s.shellSettings(), s.shellSubscription(), s.shellUsage()}) {
        SCOPED_TRACE(label.toStdString());
        auto *entry = qobject_cast<VexoPressable *>(menu->entry(label));
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->isInteractive());
        EXPECT_EQ(entry->toolTip(), s.shellComingSoon());
        EXPECT_EQ(entry->accessibleDescription(), s.shellComingSoon());
        EXPECT_FALSE(menu->press(label));
        click(entry);
    }
    // Nothing happened: the menu is still there and sign-out still works from it.
    QCoreApplication::processEvents();
    EXPECT_EQ(shell()->accountMenu(), menu);
    auto *signOut = qobject_cast<VexoPressable *>(menu->entry(s.shellSignOut()));
    ASSERT_NE(signOut, nullptr);
    EXPECT_TRUE(signOut->isInteractive());
    snapshot(QStringLiteral("account_menu_entries_pending"));
    menu->dismiss();
    ASSERT_TRUE(waitUntil([&] { return shell()->accountMenu() == nullptr; }));

    // Once settings can open, the entries are live.
    shell()->setSettingsOpener([](std::optional<AccountMenuKey>) {});
    menu = shell()->openAccountMenu();
    auto *settings = qobject_cast<VexoPressable *>(menu->entry(s.shellSettings()));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isInteractive());
    EXPECT_TRUE(settings->toolTip().isEmpty());
}

TEST_F(SignedInWindowFixture, SettingsEntriesAndTheDeepLinkOpenSettingsAtTheirKey)
{
    QList<std::optional<AccountMenuKey>> opened;
    shell()->setSettingsOpener([&](std::optional<AccountMenuKey> key) { opened << key; });
    ASSERT_TRUE(shell()->openAccountMenu()->press(S{}.shellUsage()));
    context->providers().read(pendingSettingsMenuKeyProvider)->setState(AccountMenuKey::cloudStorage);
    EXPECT_EQ(opened, (QList<std::optional<AccountMenuKey>>{AccountMenuKey::subscriptionUsage, AccountMenuKey::cloudStorage}));
    EXPECT_FALSE(context->providers().read(pendingSettingsMenuKeyProvider)->state().has_value());
}

TEST_F(SignedInWindowFixture, CancellingTheQuestionKeepsTheUserSignedIn)
{
    ASSERT_TRUE(shell()->openAccountMenu()->press(S{}.shellSignOut()));
    VexoDesktopDialogPanel *panel = dialogPanel();
    ASSERT_TRUE(panel);
    click(panel->secondaryButton());
    QTest::qWait(50);
    EXPECT_EQ(state->state().status, AuthStatus::signedIn);
    EXPECT_EQ(requestsTo("DELETE", "/quarnasst-account/tokens"), 0);
}

TEST_F(SignedInWindowFixture, SignOutAsksThenLandsOnTheSignInPage)
{
    const S s;
    context->providers().read(shellNavIdProvider)->setState(QStringLiteral("meeting"));
    ASSERT_TRUE(shell()->openAccountMenu()->press(s.shellSignOut()));
    VexoDesktopDialogPanel *panel = dialogPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->primaryButton()->label(), s.shellSignOutConfirm());
    snapshot(QStringLiteral("sign_out_question"));
    click(panel->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return state->state().status == AuthStatus::signedOut; }));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DesktopLoginPage *>(app->currentPage()) != nullptr; }));
    EXPECT_EQ(requestsTo("DELETE", "/quarnasst-account/tokens"), 1);
    EXPECT_FALSE(auth->hasPersistedSession());
    EXPECT_EQ(context->providers().read(shellNavIdProvider)->state(), QStringLiteral("home"));
    EXPECT_TRUE(waitUntil([&] { return home() == nullptr; })); // the shell and its channel are gone
    QTest::qWait(50);
    EXPECT_EQ(VexoToastRegistry::of(window.get()).activeCount(), 0); // nothing failed, nothing to say
}

TEST_F(SignedInWindowFixture, AFailedServerSignOutStillSignsOutAndSaysSo)
{
    gateway().addFault(GatewayFault{.method = QStringLiteral("DELETE"), .path = QStringLiteral("/quarnasst-account/tokens"),
                                    .status = 500});
    shell()->confirmSignOut();
    VexoDesktopDialogPanel *panel = dialogPanel();
    ASSERT_TRUE(panel);
    click(panel->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DesktopLoginPage *>(app->currentPage()) != nullptr; }));
    // The danger toast outlives the root's clearing of the old screen's toasts.
    ASSERT_TRUE(waitUntil([&] { return VexoToastRegistry::of(window.get()).activeCount() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(VexoToastRegistry::of(window.get()).activeCount(), 1);
    EXPECT_FALSE(auth->hasPersistedSession());
}

// A message pushed through the stand-in's control route reaches the shell over the event stream: it
// lands in the list and the badges, while the page the user is on stays. Only opening it from the
// notification panel follows its target to the recordings, with the meeting waiting for them.
TEST_F(SignedInWindowFixture, APushedMessageWaitsUntilTheUserOpensIt)
{
    auto &push = gateway().areaState<gateway::PushState>();
    ASSERT_TRUE(waitUntil([&] { return push.openCount() == 1 && home()->channel().isConnected(); }));
    const QPointer<QWidget> openPage = shell()->currentPage();
    ASSERT_EQ(shell()->currentNavId(), QStringLiteral("home"));
    int badgeReloads = 0;
    home()->router().consumers().reloadMeetingBadge = [&] { ++badgeReloads; };

    QNetworkAccessManager network;
    QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("/__control/push"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject data{{"messageId", "push-1"},
                           {"kind", "message"},
                           {"item", QJsonObject{{"messageId", "push-1"}, {"type", "meeting"}, {"title", "纪要已生成"},
                                                {"landingPage", "meeting:m-77"}, {"createdAt", "2026-01-01T10:00:00"}}}};
    const QJsonObject body{{"event", "message"},
                           {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    auto *module = home()->findChild<MessageCenterModule *>();
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const auto &items = module->feed().state().items;
        return !items.isEmpty() && items[0].messageId == QStringLiteral("push-1");
    }));
    EXPECT_EQ(badgeReloads, 1);
    EXPECT_EQ(context->providers().read(silentPushBusProvider)->last()->messageId, QStringLiteral("push-1"));
    QTest::qWait(300); // anything the push set off has run
    EXPECT_EQ(shell()->currentNavId(), QStringLiteral("home"));
    EXPECT_EQ(shell()->currentPage(), openPage.data()) << "the open page was replaced by a push";
    EXPECT_FALSE(openPage.isNull());
    EXPECT_FALSE(context->providers().read(pendingPushMeetingIdProvider)->state().has_value());

    shell()->sidebar()->notificationsEntry()->setFocus();
    QTest::keyClick(shell()->sidebar()->notificationsEntry(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return module->panel() != nullptr; }));
    module->panel()->openMessage(QStringLiteral("push-1"));
    ASSERT_TRUE(waitUntil([&] { return shell()->currentNavId() == QStringLiteral("meeting"); }));
    EXPECT_EQ(context->providers().read(pendingPushMeetingIdProvider)->state(), QStringLiteral("m-77"));
}

// The message center page covers the module; whatever the user picks in the sidebar takes it away and
// shows the pick, also when the pick is the module already underneath.
// A calendar sync push over the event stream syncs the user's connected Outlook through the shell.
TEST_F(SignedInWindowFixture, ACalendarSyncPushSyncsTheConnectedOutlook)
{
    auto &push = gateway().areaState<gateway::PushState>();
    ASSERT_TRUE(waitUntil([&] { return push.openCount() == 1 && home()->channel().isConnected(); }));
    const QString userId = auth->session()->userId;
    QNetworkAccessManager network;
    const auto post = [&](const QString &path, const QJsonObject &body) {
        QNetworkRequest request(baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    };
    post(QStringLiteral("/__control/calendar-sync/account"),
         {{"userId", userId}, {"provider", "outlook"}, {"email", "ada@example.com"}});
    const std::shared_ptr<CalendarSyncNotifier> sync = context->providers().read(calendarSyncProvider);
    QCoro::waitFor(sync->reconcile());
    ASSERT_TRUE(sync->state().outlookEnabled);
    const QString syncPath = CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/outlook/sync/") + userId;
    const qsizetype before = gateway().requestsTo(syncPath).size();

    const auto send = [&](const QString &provider) {
        const QJsonObject data{{"messageId", "sync-" + provider},
                               {"kind", "sync"},
                               {"params", QJsonObject{{"provider", provider}}}};
        post(QStringLiteral("/__control/push"),
             {{"event", "message"}, {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}});
        EXPECT_TRUE(waitUntil([&] {
            const auto last = context->providers().read(silentPushBusProvider)->last();
            return last && last->messageId == "sync-" + provider;
        }));
    };
    send(QStringLiteral("icloud"));
    QTest::qWait(200);
    EXPECT_EQ(gateway().requestsTo(syncPath).size(), before) << "only an Outlook push syncs Outlook";
    send(QStringLiteral("outlook"));
    EXPECT_TRUE(waitUntil([&] { return gateway().requestsTo(syncPath).size() == before + 1; }));
}

TEST_F(SignedInWindowFixture, APickInTheSidebarLeavesTheMessageCenterPage)
{
    const QString conversationId = gateway()
                                       .areaState<gateway::ChatState>()
                                       .create(auth->session()->userId, QStringLiteral("周会跟进"))
                                       .conversationId;
    auto *recent = shell()->sidebar()->findChild<ShellRecentConversations *>();
    ASSERT_NE(recent, nullptr);
    recent->refresh();
    ASSERT_TRUE(waitUntil([&] { return recent->tileIds().contains(conversationId); }));
    const auto entry = [this](const QString &navId) -> QWidget * {
        for (ShellNavItem *item : shell()->sidebar()->items()) {
            if (item->navId() == navId)
                return item;
        }
        return nullptr;
    };
    const auto tile = [&]() -> QWidget * {
        const qsizetype at = recent->tileIds().indexOf(conversationId);
        return at < 0 ? nullptr : recent->tiles().at(at);
    };
    const struct
    {
        const char *pick;
        QString under;
        std::function<QWidget *()> target;
        QString shows;
    } cases[] = {
        {"a conversation over the chat", QStringLiteral("home"), tile, QStringLiteral("home")},
        {"the new-chat entry over the chat", QStringLiteral("home"), [&] { return entry(QStringLiteral("home")); },
         QStringLiteral("home")},
        {"the calendar entry over the calendar", QStringLiteral("calendar"),
         [&] { return entry(QStringLiteral("calendar")); }, QStringLiteral("calendar")},
        {"the calendar entry over the chat", QStringLiteral("home"), [&] { return entry(QStringLiteral("calendar")); },
         QStringLiteral("calendar")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pick);
        context->providers().read(shellNavIdProvider)->setState(c.under);
        ASSERT_EQ(shell()->currentNavId(), c.under);
        ASSERT_TRUE(shell()->openMessageCenter());
        const QPointer<QWidget> page = shell()->messageCenterPage();
        ASSERT_TRUE(page && page->isVisible());
        QWidget *target = c.target();
        ASSERT_NE(target, nullptr);
        click(target);
        EXPECT_TRUE(waitUntil([&] { return page.isNull(); }));
        EXPECT_EQ(shell()->currentNavId(), c.shows);
        ASSERT_NE(shell()->currentPage(), nullptr);
        EXPECT_TRUE(waitUntil([&] { return shell()->currentPage()->isVisible(); }));
    }
}
