#pragma once

#include "app/app_context.h"
#include "bootstrap/app_modules.h"
#include "bootstrap/vexo_desktop_app.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "pages/auth/desktop_login_page.h"
#include "services/message_center/message_center_feed.h"
#include "pages/message_center/message_center_module.h"
#include "pages/message_center/notification_panel.h"
#include "app/app_environment.h"
#include "pages/settings/account_menu_config.h"
#include "pages/settings/settings_about_panel.h"
#include "pages/settings/settings_appearance_panel.h"
#include "pages/settings/settings_feedback_panel.h"
#include "pages/settings/settings_language_panel.h"
#include "app/vexo_dev_tools_unlock.h"
#include "services/core/accept_language.h"
#include "theme/appearance_controller.h"
#include "widgets/base/vexo_selection.h"
#include "pages/settings/settings_nav_item.h"
#include "pages/settings/settings_notification_panel.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/settings_privacy_panel.h"
#include "tests/support/desktop_url_catcher.h"
#include "widgets/base/vexo_text_field.h"
#include "pages/settings/settings_rows.h"
#include "pages/shell/desktop_shell_home.h"
#include "pages/shell/desktop_shell_page.h"
#include "pages/shell/shell_account_menu.h"
#include "pages/shell/shell_recent_conversations.h"
#include "widgets/chat/conversation_tile.h"
#include "pages/shell/shell_sidebar.h"
#include "providers/app_providers.h"
#include "providers/cloud_storage_providers.h"
#include "providers/settings_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/session_auth_state_notifier.h"
#include "providers/calendar_providers.h"
#include "services/calendar/calendar_sync_notifier.h"
#include "services/calendar/calendar_sync_repository.h"
#include "services/push/silent_push_bus.h"
#include "providers/billing_providers.h"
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
#include "widgets/base/window_texts.h"
#include "i18n/interface_locale.h"
#include "i18n/layout_direction.h"
#include "services/core/window_locale.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QLabel>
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
        prepareGateway();
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        // The stand-in also serves the front-end pages the agreements link to.
        settings.frontends.fill(baseUrl().toString());
        settings.supportEmail = QStringLiteral("help@deployment.example");
        AppContext::Options options{prefs, settings, 1, {}};
        // Set before options is moved into the context below; a later change would not reach it.
        options.messenger = windowMessenger();
        options.windows = windowManager();
        context = std::make_unique<AppContext>(std::move(options));
        auto &runtime =
            AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(
            std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        // The override stands before the first read below, so whatever that read builds finds this
        // service.
        context->providers().overrideWith(authServiceProvider, auth);
        // A raw pointer to an object the container hands out: it may be used until TearDown resets
        // the context. The cast checks nothing, so the provider has to yield this very type.
        state = static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
        ASSERT_TRUE(QCoro::waitFor(auth->sendPhoneCode(phone)).ok);
        const QString code = gateway().areaState<AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(QCoro::waitFor(auth->signInWithPhoneCode(phone, code)).ok);
        // The sign-in went past the login page, directly to the service, so the state is told by
        // hand before the window is built.
        state->markSignedIn();

        // Captures this because the factory can run long after SetUp, for example when a test
        // signs out, and reads auth and state at that moment.
        modules.createLoginPage = [this](AppContext &, QWidget *parent) -> QWidget * {
            return new DesktopLoginPage(auth, state, {}, parent);
        };
        modules.createSignedInHome = [](AppContext &ctx, QWidget *parent) -> QWidget * {
            return new DesktopShellHome(ctx, parent);
        };
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        // The scope and the app below are children of the window, which deletes them.
        new VexoThemeScope(window.get(), VexoTheme::build(brightness(), VexoThemeStyle::classic, nullptr));
        app = new VexoDesktopApp(*context, modules, window.get());
        app->resize(window->size());
        window->show();
        QCoreApplication::processEvents();
        // Tests use home() and shell() without a null check, which this wait makes possible. If it
        // fails, gtest does not run the test body.
        ASSERT_TRUE(waitUntil([&] { return home() != nullptr; }));
    }
    [[nodiscard]] virtual VexoBrightness brightness() const { return VexoBrightness::light; }
    // Runs once the stand-in listens, before the window is built.
    virtual void prepareGateway() {}
    // The engine messenger the window's plug-in channels go over; none by default.
    virtual vexo::engine::BinaryMessenger *windowMessenger() { return nullptr; }
    // The window manager the window opens its other windows through; none by default.
    virtual vexo::engine::WindowManager *windowManager() { return nullptr; }
    void TearDown() override
    {
        // The app was given a reference to the context, so the widgets go first.
        window.reset();
        context.reset();
        GatewayFixture::TearDown();
    }

    // The window root's part of a language switch: the window's texts and direction follow its locale.
    void followWindowLanguage()
    {
        auto *scope = new WindowTextsScope(window.get(), context->messages()); // owned by the window
        WindowLocale &locale = WindowLocale::install(*context);
        QObject::connect(&locale.controller(), &DesktopLocaleController::localeChanged, window.get(),
                         [this](const InterfaceLocale &next) { window->setLayoutDirection(layoutDirectionOf(next)); });
        // Connected after the direction handler. Qt calls slots in the order of connection, so the
        // texts are renewed once the direction is set.
        QObject::connect(&locale.controller(), &DesktopLocaleController::localeChanged, scope,
                         &WindowTextsScope::notifyChanged);
        // Called once by hand, since the connections see just the changes that come after them.
        scope->notifyChanged();
    }

    // Null while the sign-in page is shown and again after a sign-out.
    DesktopShellHome *home() const { return window->findChild<DesktopShellHome *>(); }
    DesktopShellPage *shell() const { return home() ? home()->shell() : nullptr; }
    int requestsTo(const QString &method, const QString &path)
    {
        // The comparison adds 0 or 1. Requests made by SetUp or by an opening page count too, so
        // tests often compare with an earlier count.
        int count = 0;
        for (const auto &request : gateway().requestLog())
            count += request.methodName() == method && request.path() == path;
        return count;
    }
    VexoDesktopDialogPanel *dialogPanel()
    {
        // Looks at the first open route alone: if its content is of another type the result is
        // null, even with further routes open.
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>()) {
            if (!route->isClosed())
                return qobject_cast<VexoDesktopDialogPanel *>(route->content());
        }
        return nullptr;
    }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    void snapshot(const QString &name)
    {
        // The folder has to exist already, as QPixmap::save makes none.
        const QByteArray folder = qgetenv("VEXO_SHELL_SNAPSHOT");
        if (!folder.isEmpty())
            window->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Stands before prefs because members are initialised in order and the store's path comes from
    // this directory.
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
