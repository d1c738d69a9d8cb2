#include "app/app_context.h"
#include "bootstrap/app_window_root.h"
#include "bootstrap/vexo_desktop_app.h"
#include "bootstrap/window_appearance.h"
#include "common/preference_store.h"
#include "pages/auth/desktop_login_page.h"
#include "pages/auth/login_environment_picker.h"
#include "app/vexo_dev_tools_unlock.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_text.h"
#include "pages/settings/account_menu_config.h"
#include "pages/settings/settings_account_panel.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/settings_permissions_panel.h"
#include "pages/settings/settings_rows.h"
#include "pages/shell/desktop_shell_home.h"
#include "providers/desktop_service_providers.h"
#include "theme/vexo_theme_scope.h"
#include "pages/shell/desktop_shell_page.h"
#include "pages/shell/shell_sidebar.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/secret_store.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/core/desktop_locale_controller.h"
#include "services/core/window_locale.h"
#include "theme/appearance_controller.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/test_catalogue.h"
#include "tools/gateway/account_state.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_file_picker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// Every text a person sees in the subtree: labels, button labels and the sidebar's entries.
QStringList shownTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts << label->text();
    for (const VexoButton *button : root->findChildren<VexoButton *>())
        texts << button->label();
    for (const ShellNavItem *item : root->findChildren<ShellNavItem *>())
        texts << item->label();
    return texts;
}

// The plain text of the sign-in page's agreement sentence, the one label that carries links.
QString agreementText(const QWidget *page)
{
    for (const QLabel *label : page->findChildren<QLabel *>()) {
        if (label->textFormat() == Qt::RichText && label->text().contains(QStringLiteral("<a "))) {
            QTextDocument document;
            document.setHtml(label->text());
            return document.toPlainText();
        }
    }
    return {};
}

// One window of the app as the entry builds it: its own context, preferences and catalogue
// registry, the sign-in page and the shell home.
struct AppWindow
{
    // english: a stand-in catalogue registered ahead of the compiled one, or null for the app's own.
    // framed: the root is shown inside a plain top-level window, as the engine's window holds it.
    AppWindow(const QUrl &gateway, const TestCatalogue *english, qint64 windowId, bool framed = false)
    {
        prefs->setString(DesktopLocaleController::kPreferenceKey, QStringLiteral("zh-CN"));
        GatewaySettings settings;
        settings.gateways.fill(gateway.toString());
        auto owned = std::make_unique<AppContext>(AppContext::Options{prefs, settings, windowId, {}});
        context = owned.get();
        if (english)
            english->registerIn(context->messages()); // ahead of the app's own, so a load of en_US reaches it
        AppModules modules;
        modules.attachWindowTheme = [](AppContext &ctx, QWidget *root) { WindowAppearance::of(ctx).attachTo(root); };
        modules.createAuthService = [this](AppContext &ctx, std::shared_ptr<ApiService> api) {
            auto &runtime =
                AuthSessionRuntime::install(ctx, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
            return runtime.createAuthService(std::move(api));
        };
        modules.createLoginPage = [](AppContext &ctx, QWidget *parent) -> QWidget * {
            auto *state = dynamic_cast<SessionAuthStateNotifier *>(ctx.providers().read(authStateProvider).get());
            DesktopLoginPage::Options options;
            options.devTools = &ctx.devTools();
            return new DesktopLoginPage(ctx.providers().read(authServiceProvider), state, options, parent);
        };
        modules.createSignedInHome = [](AppContext &ctx, QWidget *parent) -> QWidget * {
            return new DesktopShellHome(ctx, parent);
        };
        root = std::make_unique<AppWindowRoot>(std::move(owned), std::move(modules));
        if (framed) {
            frame = std::make_unique<QWidget>();
            auto *fill = new QVBoxLayout(frame.get()); // owned by the frame
            fill->setContentsMargins(0, 0, 0, 0);
            fill->addWidget(root.get());
            frame->resize(1280, 860);
            frame->show();
            return;
        }
        root->resize(1280, 860);
        root->QWidget::show();
    }

    ~AppWindow()
    {
        // Pages the window let go of on the way (the sign-in page after signing in) go while their
        // context is still there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Stores the language and lets the window's locale controller pick it up, as the settings do.
    void switchTo(const QString &preference)
    {
        prefs->setString(DesktopLocaleController::kPreferenceKey, preference);
        WindowLocale::of(*context)->controller().refreshFromPrefs();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] QWidget *page() const { return root->desktopApp()->currentPage(); }
    [[nodiscard]] DesktopShellPage *shell() const
    {
        auto *home = root->findChild<DesktopShellHome *>();
        return home ? home->shell() : nullptr;
    }
    [[nodiscard]] VexoDesktopDialogPanel *openDialog() const
    {
        for (VexoDialogRoute *route : root->findChildren<VexoDialogRoute *>()) {
            if (!route->isClosed())
                return qobject_cast<VexoDesktopDialogPanel *>(route->content());
        }
        return nullptr;
    }

    [[nodiscard]] QWidget *topLevel() const { return frame ? frame.get() : root.get(); }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    AppContext *context = nullptr;
    std::unique_ptr<QWidget> frame; // goes after the root
    std::unique_ptr<AppWindowRoot> root;
};

class WindowLanguageTest : public vexo::test::GatewayFixture
{
protected:
    void TearDown() override
    {
        windows.clear();
        GatewayFixture::TearDown();
    }

    AppWindow &openWindow(qint64 id, bool standInEnglish = true, bool framed = false)
    {
        windows.push_back(std::make_unique<AppWindow>(baseUrl(), standInEnglish ? &english : nullptr, id, framed));
        AppWindow &window = *windows.back();
        EXPECT_TRUE(QCoro::waitFor(window.root->start()));
        EXPECT_TRUE(waitUntil([&] {
            return window.root->desktopApp() &&
                   qobject_cast<DesktopLoginPage *>(window.root->desktopApp()->currentPage()) != nullptr;
        }));
        return window;
    }

    void signIn(AppWindow &window)
    {
        const QString phone = QStringLiteral("13800138000");
        auto auth = window.context->providers().read(authServiceProvider);
        ASSERT_TRUE(QCoro::waitFor(auth->sendPhoneCode(phone)).ok);
        const QString code = gateway().areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(QCoro::waitFor(auth->signInWithPhoneCode(phone, code)).ok);
        static_cast<SessionAuthStateNotifier *>(window.context->providers().read(authStateProvider).get())
            ->markSignedIn();
        ASSERT_TRUE(waitUntil([&] { return window.shell() != nullptr && window.shell()->isVisible(); }));
    }

    const S zh;
    TestCatalogue english{QStringLiteral("en_US"),
                          {{MessageKey::authGetCode, QStringLiteral("Get code")},
                           {MessageKey::authPhoneLabel, QStringLiteral("Phone number")},
                           {MessageKey::navHome, QStringLiteral("New chat")},
                           {MessageKey::navMeeting, QStringLiteral("Recordings")},
                           {MessageKey::navCalendar, QStringLiteral("Calendar")},
                           {MessageKey::shellCollapseNavigation, QStringLiteral("Collapse sidebar")},
                           {MessageKey::shellSignOutTitle, QStringLiteral("Sign out?")},
                           {MessageKey::shellSignOutConfirm, QStringLiteral("Sign out")},
                           {MessageKey::commonCancel, QStringLiteral("Cancel")}}};
    std::vector<std::unique_ptr<AppWindow>> windows;
};

} // namespace

TEST_F(WindowLanguageTest, AWindowSwitchedToAnotherCatalogueRedrawsItsPagesAndTheOtherWindowKeepsItsOwn)
{
    AppWindow &main = openWindow(0);
    AppWindow &other = openWindow(1);
    ASSERT_TRUE(shownTexts(main.page()).contains(zh.authGetCode()));

    // The sign-in page on show changes with the window's language.
    main.switchTo(QStringLiteral("en-US"));
    EXPECT_EQ(main.context->messages().currentLocaleName(), QStringLiteral("en_US"));
    QStringList texts = shownTexts(main.page());
    EXPECT_TRUE(texts.contains(QStringLiteral("Get code"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Phone number"))) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(zh.authGetCode()));
    // The other window has a language of its own.
    texts = shownTexts(other.page());
    EXPECT_TRUE(texts.contains(zh.authGetCode())) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Get code")));

    // The shell comes up in the window's language: sidebar entries and the module on show.
    signIn(main);
    texts = shownTexts(main.shell());
    for (const char *text : {"New chat", "Recordings", "Calendar", "Collapse sidebar"})
        EXPECT_TRUE(texts.contains(QLatin1String(text))) << text << ": " << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(zh.navMeeting()));

    // A dialog opened in the window speaks its language.
    main.shell()->confirmSignOut();
    VexoDesktopDialogPanel *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = main.openDialog()) != nullptr; }));
    texts = shownTexts(dialog);
    for (const char *text : {"Sign out?", "Sign out", "Cancel"})
        EXPECT_TRUE(texts.contains(QLatin1String(text))) << text << ": " << texts.join('|').toStdString();
    QWidget *cancel = dialog->secondaryButton();
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());

    // Back to Chinese while the shell is on show: the sidebar and the page follow at once.
    main.switchTo(QStringLiteral("zh-CN"));
    texts = shownTexts(main.shell());
    for (const QString &text : {zh.navHome(), zh.navMeeting(), zh.navCalendar(), zh.shellCollapseNavigation()})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << ": " << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Recordings")));
    EXPECT_FALSE(texts.contains(QStringLiteral("New chat")));

    // And the other window never moved.
    EXPECT_TRUE(shownTexts(other.page()).contains(zh.authGetCode()));
    EXPECT_EQ(other.context->messages().currentLocaleName(), QStringLiteral("zh_CN"));
}

TEST_F(WindowLanguageTest, TheCompiledEnglishCatalogueRedrawsTheSignInPageAndTheShell)
{
    AppWindow &main = openWindow(0, false);
    ASSERT_TRUE(shownTexts(main.page()).contains(zh.authGetCode()));
    EXPECT_EQ(agreementText(main.page()), QStringLiteral("我已阅读并同意服务协议、隐私政策和生物信息处理规则"));

    main.switchTo(QStringLiteral("en-US"));
    EXPECT_EQ(main.context->messages().currentLocaleName(), QStringLiteral("en_US"));
    QStringList texts = shownTexts(main.page());
    for (const char *text : {"Send verification code", "Phone number"})
        EXPECT_TRUE(texts.contains(QLatin1String(text))) << text << ": " << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(zh.authGetCode()));
    EXPECT_FALSE(texts.contains(zh.authPhoneLabel()));
    // The agreement sentence around its links keeps the blanks between English words.
    EXPECT_EQ(agreementText(main.page()),
              QStringLiteral("I've read and agree to Terms of Service, Privacy Policy and Biometric Data Policy"));

    signIn(main);
    texts = shownTexts(main.shell());
    for (const char *text : {"New chat", "Recordings", "Calendar", "Collapse sidebar"})
        EXPECT_TRUE(texts.contains(QLatin1String(text))) << text << ": " << texts.join('|').toStdString();
    for (const QString &text : {zh.navHome(), zh.navMeeting(), zh.navCalendar(), zh.shellCollapseNavigation()})
        EXPECT_FALSE(texts.contains(text)) << text.toStdString();

    // A language without a catalogue of its own reads English, and the shell follows at once.
    main.switchTo(QStringLiteral("zh-CN"));
    ASSERT_TRUE(shownTexts(main.shell()).contains(zh.navMeeting()));
    for (const char *tag : {"de-DE", "fr", "pt-BR"}) {
        main.switchTo(QString::fromLatin1(tag));
        EXPECT_EQ(main.context->messages().currentLocaleName(), QStringLiteral("en_US")) << tag;
        texts = shownTexts(main.shell());
        EXPECT_TRUE(texts.contains(QStringLiteral("Recordings"))) << tag << ": " << texts.join('|').toStdString();
        EXPECT_FALSE(texts.contains(zh.navMeeting())) << tag;
    }
}

namespace {

// Set VEXO_WINDOW_LANGUAGE_SNAPSHOT to a folder to keep renders of the window, to look at by eye.
void saveWindowLanguageSnapshot(const AppWindow &window, const char *name)
{
    const QByteArray dir = qgetenv("VEXO_WINDOW_LANGUAGE_SNAPSHOT");
    if (dir.isEmpty())
        return;
    VexoAppearanceController &appearance = *WindowAppearance::of(*window.context).controller();
    const VexoThemeMode mode = appearance.mode();
    for (const VexoThemeMode style : {VexoThemeMode::light, VexoThemeMode::dark}) {
        appearance.setMode(style);
        QCoreApplication::processEvents();
        window.root->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QLatin1Char('_') +
                                 themeModeName(style) + QStringLiteral(".png"));
    }
    appearance.setMode(mode);
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(WindowLanguageTest, AnArabicWindowLaysOutRightToLeftAndSwitchingBackRestoresLeftToRight)
{
    AppWindow &main = openWindow(0, false);
    AppWindow &other = openWindow(1, false);
    ASSERT_EQ(main.root->layoutDirection(), Qt::LeftToRight);

    // Thai is written left to right like the default.
    main.switchTo(QStringLiteral("th-TH"));
    EXPECT_EQ(main.context->messages().currentLocaleName(), QStringLiteral("th_TH"));
    EXPECT_EQ(main.root->layoutDirection(), Qt::LeftToRight);
    saveWindowLanguageSnapshot(main, "th_TH_sign_in");

    main.switchTo(QStringLiteral("ar-AE"));
    EXPECT_EQ(main.context->messages().currentLocaleName(), QStringLiteral("ar_AE"));
    EXPECT_EQ(main.root->layoutDirection(), Qt::RightToLeft);
    // Everything inside follows the window, so its icons that point a way are drawn mirrored.
    EXPECT_EQ(main.page()->layoutDirection(), Qt::RightToLeft);
    auto *back = new VexoIcon(QStringLiteral("assets/icons/vexo/back.svg"), main.root->desktopApp()); // owned there
    EXPECT_TRUE(back->isMirrored());
    auto *plain = new VexoIcon(QStringLiteral("assets/icons/vexo/close.svg"), main.root->desktopApp()); // owned there
    EXPECT_FALSE(plain->isMirrored());
    // The other window keeps its own language and direction.
    EXPECT_EQ(other.root->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(other.page()->layoutDirection(), Qt::LeftToRight);
    // A menu opens as a window of its own, in the direction of the window it opens from.
    auto *arabicMenu = new QMenu(main.root->desktopApp()); // owned there
    auto *otherMenu = new QMenu(other.root->desktopApp()); // owned there
    arabicMenu->ensurePolished();
    otherMenu->ensurePolished();
    EXPECT_EQ(arabicMenu->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(otherMenu->layoutDirection(), Qt::LeftToRight);
    saveWindowLanguageSnapshot(main, "ar_AE_sign_in");

    signIn(main);
    EXPECT_EQ(main.shell()->layoutDirection(), Qt::RightToLeft);
    saveWindowLanguageSnapshot(main, "ar_AE_shell");

    main.switchTo(QStringLiteral("zh-CN"));
    EXPECT_EQ(main.root->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(main.shell()->layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(back->isMirrored());
    EXPECT_EQ(arabicMenu->layoutDirection(), Qt::LeftToRight);

    main.switchTo(QStringLiteral("th-TH"));
    EXPECT_EQ(main.root->layoutDirection(), Qt::LeftToRight);
    saveWindowLanguageSnapshot(main, "th_TH_shell");
}

// The sign-in page's environment picker speaks the window's language and mirrors with it.
TEST_F(WindowLanguageTest, TheSignInEnvironmentPickerFollowsTheWindowsLanguageAndDirection)
{
    AppWindow &main = openWindow(0, false);
    main.context->devTools().unlock();
    auto *login = qobject_cast<DesktopLoginPage *>(main.page());
    ASSERT_NE(login, nullptr);
    LoginEnvironmentPicker *picker = login->environmentPicker();
    ASSERT_TRUE(picker->isVisible());
    const auto title = [&] { return picker->findChild<VexoText *>(QStringLiteral("authEnvironmentTitle"))->text(); };
    const auto hint = [&] { return picker->findChild<VexoText *>(QStringLiteral("authEnvironmentHint"))->text(); };
    EXPECT_EQ(title(), zh.authSelectEnvironment());

    main.switchTo(QStringLiteral("en-US"));
    EXPECT_EQ(title(), QStringLiteral("Choose environment"));
    EXPECT_EQ(hint(), QStringLiteral("Switching environments signs you out"));
    EXPECT_EQ(picker->choices()->rows().first()->labelText()->text(), QStringLiteral("Production"));

    main.switchTo(QStringLiteral("ar-AE"));
    EXPECT_EQ(title(), QStringLiteral("اختر البيئة"));
    EXPECT_EQ(picker->layoutDirection(), Qt::RightToLeft);
    // Each row's mark stands at its right, before its label.
    int listsOnShow = 0;
    for (const VexoSingleSelectList *list : picker->findChildren<VexoSingleSelectList *>())
        listsOnShow += list->isVisible();
    EXPECT_EQ(listsOnShow, 1) << "the lists of the earlier languages are gone from view";
    const QList<VexoSingleSelectRow *> rows = picker->choices()->rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.first()->labelText()->text(), S::of(main.context->messages()).devEnvironmentPro());
    EXPECT_GT(rows.first()->mark()->mapTo(rows.first(), QPoint()).x(),
              rows.first()->labelText()->mapTo(rows.first(), QPoint()).x());
    saveWindowLanguageSnapshot(main, "ar_AE_sign_in_environments");
}

// A page or popup built without a parent (or opened as a window over another) has no window root
// above it; it speaks the language of the window it belongs to, and follows that window's switch.
TEST_F(WindowLanguageTest, APageBuiltWithoutAParentSpeaksTheLanguageOfItsWindowAndFollowsASwitch)
{
    AppWindow &main = openWindow(0, false, true);
    main.switchTo(QStringLiteral("en-US"));
    ASSERT_EQ(main.context->messages().currentLocaleName(), QStringLiteral("en_US"));
    QApplication::setActiveWindow(main.topLevel());
    const QString english = S::of(main.context->messages()).navMeeting();
    ASSERT_NE(english, zh.navMeeting());

    QWidget page; // no parent: built before it is placed, or shown as a window of its own
    EXPECT_EQ(windowTexts(&page).navMeeting(), english);
    auto *label = new QLabel(&page); // owned by the page
    bindWindowTexts(label, [label](const S &s) { label->setText(s.navMeeting()); });
    EXPECT_EQ(label->text(), english);

    main.switchTo(QStringLiteral("zh-CN"));
    EXPECT_EQ(label->text(), zh.navMeeting()) << "the page follows its window's language switch";
    main.switchTo(QStringLiteral("en-US"));
    EXPECT_EQ(label->text(), english);

    // A window opened over another one (its transient parent) speaks that one's language, even
    // while a window in another language is the active one.
    AppWindow &other = openWindow(1, false, true);
    ASSERT_EQ(other.context->messages().currentLocaleName(), QStringLiteral("zh_CN"));
    QWidget popup;
    (void)popup.winId(); // its native window, which names the one it opens over
    popup.windowHandle()->setTransientParent(other.topLevel()->windowHandle());
    QApplication::setActiveWindow(main.topLevel());
    EXPECT_EQ(windowTexts(&popup).navMeeting(), zh.navMeeting());
    EXPECT_EQ(windowTexts(&page).navMeeting(), english);
}

// A page built while its window is hidden (before it shows, or while it sits in the tray) reaches
// no window at all; it still speaks the app's window's language, never the default catalogue's.
TEST_F(WindowLanguageTest, APageBuiltWhileItsWindowIsHiddenSpeaksThatWindowsLanguage)
{
    AppWindow &main = openWindow(0, false, true);
    main.switchTo(QStringLiteral("en-US"));
    ASSERT_EQ(main.context->messages().currentLocaleName(), QStringLiteral("en_US"));
    const QString english = S::of(main.context->messages()).navMeeting();
    ASSERT_NE(english, zh.navMeeting());
    main.topLevel()->hide();
    QApplication::setActiveWindow(nullptr);

    QWidget page;
    EXPECT_EQ(windowTexts(&page).navMeeting(), english);
}

// The platform's own dialogs take the style of the window they open from, light or dark, though
// the window's style sits on its root inside a plain top-level window.
TEST_F(WindowLanguageTest, TheFileDialogTakesTheStyleOfItsWindowAndFollowsASwitch)
{
    AppWindow &main = openWindow(0, false, true);
    VexoAppearanceController &appearance = *WindowAppearance::of(*main.context).controller();
    appearance.setMode(VexoThemeMode::dark);
    QCoreApplication::processEvents();
    const QColor dark = main.root->palette().color(QPalette::Window);
    ASSERT_LT(dark.lightness(), 100) << "the window's dark style";
    ASSERT_NE(main.topLevel()->palette().color(QPalette::Window), dark) << "the frame has no style of its own";

    QFileDialog *dialog = DesktopFilePicker::pickFiles(main.page(), main.prefs, {}, {});
    ASSERT_NE(dialog, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->palette().color(QPalette::Window), dark);
    EXPECT_EQ(dialog->palette().color(QPalette::Base), main.root->palette().color(QPalette::Base));
    EXPECT_EQ(dialog->font(), main.root->font());
    // What lies inside it too: its labels, its file list and its name box.
    const QColor text = main.root->palette().color(QPalette::WindowText);
    const QColor base = main.root->palette().color(QPalette::Base);
    auto *lookIn = dialog->findChild<QLabel *>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->palette().color(QPalette::WindowText), text);
    for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>()) {
        if (view->isVisible()) {
            EXPECT_EQ(view->palette().color(QPalette::Base), base) << view->objectName().toStdString();
        }
    }

    appearance.setMode(VexoThemeMode::light);
    QCoreApplication::processEvents();
    const QColor light = main.root->palette().color(QPalette::Window);
    ASSERT_NE(light, dark);
    EXPECT_EQ(dialog->palette().color(QPalette::Window), light) << "an open dialog follows its window's switch";
    dialog->reject();
}

// What is open while the window switches language and style follows it: the sign-out question
// rewords itself, and a save dialog given the page's top-level window (which shows the root but
// carries no style of its own) takes the root's style and keeps to it.
TEST_F(WindowLanguageTest, AnOpenQuestionAndSaveDialogFollowTheWindowsLanguageAndStyleSwitch)
{
    AppWindow &main = openWindow(0, true, true);
    signIn(main);
    // Signing in closes what overlays the window once more on the next turn; the question comes after.
    QCoreApplication::processEvents();
    VexoAppearanceController &appearance = *WindowAppearance::of(*main.context).controller();
    main.shell()->confirmSignOut();
    VexoDesktopDialogPanel *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = main.openDialog()) != nullptr; }));
    EXPECT_TRUE(shownTexts(question).contains(zh.shellSignOutTitle()));
    const QPointer<VexoDesktopDialogPanel> asked(question);
    auto *save = new QFileDialog(main.page()->window()); // owned by the frame
    ASSERT_EQ(save->parentWidget(), main.topLevel());
    save->open();
    QCoreApplication::processEvents();
    ASSERT_FALSE(asked.isNull()) << "the save dialog closed the question";
    EXPECT_EQ(save->palette().color(QPalette::Window), main.root->palette().color(QPalette::Window));

    appearance.setMode(VexoThemeMode::dark);
    QCoreApplication::processEvents();
    const QColor dark = main.root->palette().color(QPalette::Window);
    ASSERT_LT(dark.lightness(), 100) << "the window's dark style";
    EXPECT_EQ(save->palette().color(QPalette::Window), dark);
    EXPECT_EQ(save->font(), main.root->font());
    ASSERT_FALSE(asked.isNull()) << "the style switch closed the question";

    main.switchTo(QStringLiteral("en-US"));
    ASSERT_FALSE(asked.isNull()) << "the question closed; open now: " << (main.openDialog() != nullptr);
    QStringList texts = shownTexts(question);
    for (const char *text : {"Sign out?", "Sign out", "Cancel"})
        EXPECT_TRUE(texts.contains(QLatin1String(text))) << text << ": " << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(zh.shellSignOutTitle()));

    appearance.setMode(VexoThemeMode::light);
    QCoreApplication::processEvents();
    EXPECT_NE(main.root->palette().color(QPalette::Window), dark);
    EXPECT_EQ(save->palette().color(QPalette::Window), main.root->palette().color(QPalette::Window));
    save->reject();
}

namespace {

// Refuses the camera, as the desktop's consent store would, for the window's settings to ask about.
void refuseTheCamera(AppWindow &window)
{
    DesktopPermissions::Options options;
    options.consentStore = WindowsConsentStore([](const QString &root, const QString &keyPath) {
        return root == QLatin1String("HKCU") && keyPath == WindowsConsentStore::keyPath(root, DesktopPermissionKind::camera)
                   ? ConsentReading::deny
                   : ConsentReading::missing;
    });
    window.context->providers().overrideWith(desktopPermissionsProvider, std::make_shared<DesktopPermissions>(options));
}

QWidget *openSettingsPanel(AppWindow &window, AccountMenuKey key)
{
    auto *home = window.root->findChild<DesktopShellHome *>();
    home->openSettings(key);
    return home->settingsPage()->panel();
}

void clickOn(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// The words a question asks with: its title, message and its two buttons.
struct AskedWords
{
    QString title;
    QString message;
    QString confirm;
    QString cancel;
};

// A question a settings panel asks: how the person opens it in the window, and its words in a language.
struct SettingsQuestionCase
{
    const char *name;
    std::function<void(AppWindow &)> open;
    std::function<AskedWords(const S &)> words;
};

} // namespace

// A question left open while its window switches language and style reads in the new language,
// right to left in Arabic, and is drawn in the new style, without closing.
TEST_F(WindowLanguageTest, AnOpenSettingsQuestionFollowsTheWindowsLanguageAndStyle)
{
    const SettingsQuestionCase cases[] = {
        {"refused permission",
         [](AppWindow &window) {
             auto *panel = qobject_cast<SettingsPermissionsPanel *>(
                 openSettingsPanel(window, AccountMenuKey::systemPermissions));
             ASSERT_NE(panel, nullptr);
             clickOn(panel->row(DesktopPermissionKind::camera));
         },
         [](const S &s) {
             return AskedWords{s.settingsPermissionDeniedTitle(s.settingsPermissionCamera()),
                               s.settingsPermissionOpenSettingsMessage(), s.settingsPermissionGoNow(),
                               s.settingsPermissionLater()};
         }},
        {"sign out",
         [](AppWindow &window) {
             auto *panel =
                 qobject_cast<SettingsAccountPanel *>(openSettingsPanel(window, AccountMenuKey::accountSecurity));
             ASSERT_NE(panel, nullptr);
             // Its rows come with the account.
             ASSERT_TRUE(waitUntil([&] { return panel->signOutRow() && panel->signOutRow()->isVisible(); }));
             clickOn(panel->signOutRow());
         },
         [](const S &s) {
             return AskedWords{s.settingsSecuritySignOutTitle(), s.settingsSecuritySignOutMessage(),
                               s.settingsSecuritySignOutConfirm(), s.commonCancel()};
         }},
    };
    for (const SettingsQuestionCase &kind : cases) {
        SCOPED_TRACE(kind.name);
        AppWindow &main = openWindow(0, false, true);
        refuseTheCamera(main);
        signIn(main);
        QCoreApplication::processEvents();
        kind.open(main);
        VexoDesktopDialogPanel *question = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (question = main.openDialog()) != nullptr; }));
        const QPointer<VexoDesktopDialogPanel> asked(question);
        const auto expectWords = [&](const char *language) {
            SCOPED_TRACE(language);
            ASSERT_FALSE(asked.isNull()) << "the switch closed the question";
            const AskedWords words = kind.words(S::of(main.context->messages()));
            const QStringList texts = shownTexts(question);
            for (const QString &text : {words.title, words.message, words.confirm, words.cancel})
                EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " in " << texts.join('|').toStdString();
            EXPECT_EQ(question->primaryButton()->label(), words.confirm);
            EXPECT_EQ(question->secondaryButton()->label(), words.cancel);
        };
        expectWords("zh_CN");
        const AskedWords chinese = kind.words(zh);

        main.switchTo(QStringLiteral("en-US"));
        ASSERT_EQ(main.context->messages().currentLocaleName(), QStringLiteral("en_US"));
        expectWords("en_US");
        EXPECT_FALSE(shownTexts(question).contains(chinese.title));

        main.switchTo(QStringLiteral("ar-AE"));
        ASSERT_EQ(main.context->messages().currentLocaleName(), QStringLiteral("ar_AE"));
        expectWords("ar_AE");
        EXPECT_EQ(question->layoutDirection(), Qt::RightToLeft);
        // The buttons stand mirrored: the confirm button, last in reading order, at the left.
        EXPECT_LT(question->primaryButton()->mapTo(question, QPoint()).x(),
                  question->secondaryButton()->mapTo(question, QPoint()).x());

        VexoAppearanceController &appearance = *WindowAppearance::of(*main.context).controller();
        for (const VexoThemeMode mode : {VexoThemeMode::dark, VexoThemeMode::light}) {
            SCOPED_TRACE(themeModeName(mode).toStdString());
            appearance.setMode(mode);
            QCoreApplication::processEvents();
            ASSERT_FALSE(asked.isNull()) << "the style switch closed the question";
            const QColor ground = VexoThemeScope::of(main.root.get())->theme().colors.backgroundElevated.toQColor();
            EXPECT_EQ(vexo::vexo(question).backgroundElevated.toQColor(), ground);
            const QImage drawn = question->window()->grab(QRect(question->mapTo(question->window(), QPoint()),
                                                               question->size())).toImage();
            EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 3).name().toStdString(), ground.name().toStdString());
            expectWords("ar_AE");
        }
        windows.clear();
    }
}
