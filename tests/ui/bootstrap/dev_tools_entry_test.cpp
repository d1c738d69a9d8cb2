#include "bootstrap/dev_tools_entry.h"

#include "app/app_context.h"
#include "app/app_info.h"
#include "app/app_market.h"
#include "app/vexo_dev_tools_unlock.h"
#include "bootstrap/app_modules.h"
#include "bootstrap/vexo_desktop_app.h"
#include "bootstrap/window_appearance.h"
#include "common/preference_store.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "pages/dev/design_system_page.h"
#include "pages/dev/dev_env_panel.h"
#include "pages/dev/feature_test_location_page.h"
#include "pages/dev/feature_test_page.h"
#include "pages/dev/feature_test_permissions_page.h"
#include "pages/dev/feature_test_tile.h"
#include "pages/dev/feature_test_user_info_page.h"
#include "providers/app_providers.h"
#include "providers/desktop_service_providers.h"
#include "services/core/desktop_permissions.h"
#include "services/core/user_location.h"
#include "services/dev/feature_test_location_json.h"
#include "services/calendar/calendar_service.h"
#include "services/core/desktop_log_session.h"
#include "tests/support/gateway_fixture.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "theme/appearance_controller.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "tests/ui/dev/chip_label_contrast.h"

#include <QApplication>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using vexo::test::waitUntil;

// The real window root over a context with its log session, as the start-up leaves it.
class DevToolsEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = std::make_unique<AppContext>(AppContext::Options{prefs, GatewaySettings{}, 1, {}});
        DesktopLogFileSinkOptions options;
        options.supportFolder = dir.filePath("support");
        options.documentsFolder = dir.filePath("documents");
        auto *logs = new DesktopLogSession(1, std::move(options), context.get());
        ASSERT_TRUE(QCoro::waitFor(logs->start()));
        // The start-up hands the window's appearance to the providers before the root is built.
        context->providers().overrideWith(appearanceControllerProvider, WindowAppearance::of(*context).controller());
        window.resize(800, 600);
        app = new VexoDesktopApp(*context, modules, &window);
        app->resize(800, 600);
        window.show();
        auto auth = context->providers().read(authStateProvider);
        ASSERT_TRUE(waitUntil([&] { return auth->state().status == AuthStatus::signedOut; }));
    }

    static void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> context;
    AppModules modules;
    QWidget window;
    VexoDesktopApp *app = nullptr;
};

TEST_F(DevToolsEntryTest, TheHubIsReachableOnlyAfterTheUnlockAndBackReturns)
{
    QWidget *signIn = app->currentPage();
    QWidget *badge = app->devToolsEntry().badge();
    EXPECT_FALSE(badge->isVisible());
    app->devToolsEntry().openFeatureTests();
    EXPECT_EQ(app->currentPage(), signIn);

    prefs->setString(DesktopCalendarDeviceId::kPrefKey, QStringLiteral("cal-device-42"));
    context->devTools().unlock();
    ASSERT_TRUE(badge->isVisible());
    // A tap opens the badge's panel; its feature-test tile opens the hub and closes the panel.
    click(badge);
    DevEnvPanel *panel = app->devToolsEntry().panel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(app->currentPage(), signIn);
    click(panel->featureTestTile());
    EXPECT_FALSE(panel->isVisible());
    auto *hub = qobject_cast<FeatureTestPage *>(app->currentPage());
    ASSERT_NE(hub, nullptr);
    EXPECT_TRUE(badge->isVisible());

    click(hub->tile(QStringLiteral("userInfo")));
    auto *info = qobject_cast<FeatureTestUserInfoPage *>(app->currentPage());
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([info] { return !info->isLoading(); }));
    // The window's own zone and language, not blanks.
    for (const char *row : {"value:timezone", "value:accept-language"}) {
        auto *value = info->findChild<VexoText *>(QString::fromLatin1(row));
        ASSERT_NE(value, nullptr) << row;
        EXPECT_NE(value->text(), QStringLiteral("（空）")) << row;
    }
    EXPECT_EQ(info->findChild<VexoText *>(QStringLiteral("value:signedIn"))->text(), QStringLiteral("false"));
    // The package's version and build number apart, and the stored calendar device id.
    const QString product = AppInfo::version();
    ASSERT_TRUE(product.contains(u'+')) << product.toStdString();
    EXPECT_EQ(info->findChild<VexoText *>(QStringLiteral("value:appVersion"))->text(),
              product.section(u'+', 0, 0) + QStringLiteral(" / build ") + product.section(u'+', 1));
    EXPECT_EQ(info->findChild<VexoText *>(QStringLiteral("value:calendarDeviceId"))->text(),
              QStringLiteral("cal-device-42"));
    const S texts = windowTexts(info);
    auto *token = info->findChild<VexoText *>(QStringLiteral("value:") + texts.devUserInfoDeviceTokenLabel());
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->text(), texts.devUserInfoDeviceTokenNoop());
    emit info->backRequested();
    EXPECT_EQ(app->currentPage(), hub);
    emit hub->backRequested();
    EXPECT_EQ(app->currentPage(), signIn);
}

// The panel's gallery tile opens the gallery over the page it covers, in its own classic light
// whatever the app shows, and its back button returns there; nothing before the unlock.
TEST_F(DevToolsEntryTest, TheGalleryTileOpensTheDesignSystemAndBackReturns)
{
    QWidget *signIn = app->currentPage();
    app->devToolsEntry().openDesignSystem();
    EXPECT_EQ(app->currentPage(), signIn);

    context->devTools().unlock();
    click(app->devToolsEntry().badge());
    DevEnvPanel *panel = app->devToolsEntry().panel();
    ASSERT_TRUE(panel->isVisible());
    click(panel->designSystemTile());
    EXPECT_FALSE(panel->isVisible());
    auto *gallery = qobject_cast<DesignSystemPage *>(app->currentPage());
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(app->devToolsEntry().badge()->isVisible());
    EXPECT_EQ(gallery->contentKey(), QStringLiteral("overview-classic-light"));
    EXPECT_NE(gallery->content()->findChild<QWidget *>(QStringLiteral("ds-section-header")), nullptr);
    QApplication::processEvents();
    EXPECT_GT(test::chipLabelPixelsApartFromFill(*gallery->themeChip(VexoThemeStyle::classic)), 10)
        << "the chosen style's chip shows its name as the gallery opens";
    // The styles come from the app's own catalogue: a packaged style differs from the built-in one.
    gallery->selectStyle(VexoThemeStyle::ink);
    const auto appearance = context->providers().read(appearanceControllerProvider);
    ASSERT_NE(appearance, nullptr);
    const VexoColors packaged = VexoTheme::build(VexoBrightness::light, VexoThemeStyle::ink, appearance->catalog()).colors;
    ASSERT_NE(packaged, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::ink, nullptr).colors);
    EXPECT_EQ(gallery->themeScope()->theme().colors, packaged);

    QPointer<DesignSystemPage> gone = gallery;
    click(gallery->findChild<QWidget *>(QStringLiteral("ds-back")));
    EXPECT_EQ(app->currentPage(), signIn);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

// Until the unlock the badge is neither written nor measured, whatever happens to the window's
// sign-in state (measuring its lines loads fonts nothing else at start uses); the unlock fills it.
TEST_F(DevToolsEntryTest, TheLockedBadgeIsLeftUnmeasuredUntilTheUnlock)
{
    QWidget *badge = app->devToolsEntry().badge();
    const QList<VexoText *> lines = badge->findChildren<VexoText *>();
    ASSERT_EQ(lines.size(), 2);
    emit context->providers().read(authStateProvider)->changed();
    QCoreApplication::processEvents();
    EXPECT_FALSE(badge->testAttribute(Qt::WA_Resized)) << "the hidden badge was sized to its lines";
    for (const VexoText *line : lines)
        EXPECT_TRUE(line->text().isEmpty()) << line->text().toStdString();

    context->devTools().unlock();
    EXPECT_TRUE(badge->testAttribute(Qt::WA_Resized));
    EXPECT_FALSE(lines[0]->text().isEmpty());
    EXPECT_EQ(lines[1]->text(), windowTexts(lines[1]).devEnvMarketDomestic());
    EXPECT_GE(badge->width(), lines[1]->sizeHint().width());
}

// The badge names the environment over the build's market, both in the danger colour, the market
// at three quarters; an overseas run says so.
TEST_F(DevToolsEntryTest, TheBadgeNamesTheMarketInAFainterDanger)
{
    context->devTools().unlock();
    const QList<VexoText *> lines = app->devToolsEntry().badge()->findChildren<VexoText *>();
    ASSERT_EQ(lines.size(), 2);
    const VexoColor danger = vexo(app).statusDanger;
    EXPECT_EQ(lines[0]->resolvedStyle().color, danger);
    EXPECT_EQ(lines[1]->text(), windowTexts(lines[1]).devEnvMarketDomestic());
    ASSERT_TRUE(lines[1]->resolvedStyle().color);
    EXPECT_DOUBLE_EQ(lines[1]->resolvedStyle().color->a, danger.a * 0.75);
    EXPECT_EQ(lines[1]->resolvedStyle().color->withAlpha(danger.a), danger);

    // An overseas run, shown when the badge is drawn again.
    qputenv(kAppMarketRunVariable, "overseas");
    emit context->providers().read(authStateProvider)->changed();
    qunsetenv(kAppMarketRunVariable);
    EXPECT_EQ(lines[1]->text(), windowTexts(lines[1]).devEnvMarketOverseas());
}

// The location and permission pages run on the window's own services: the stored location of the
// app's preferences, and the desktop's answers through the app's permission bridge.
TEST_F(DevToolsEntryTest, TheLocationAndPermissionPagesUseTheAppsOwnServices)
{
    const UserLocation stored{QStringLiteral("浙江省"), QStringLiteral("杭州市"), QStringLiteral("西湖区"),
                              QStringLiteral("120.130000"), QStringLiteral("30.260000")};
    prefs->setString(UserLocationService::kPreferenceKey,
                     QString::fromUtf8(QJsonDocument(stored.toJson()).toJson(QJsonDocument::Compact)));
    DesktopPermissions::Options options;
    options.consentStore = WindowsConsentStore([](const QString &root, const QString &keyPath) {
        return root == QLatin1String("HKCU") && keyPath == WindowsConsentStore::keyPath(root, DesktopPermissionKind::camera)
                   ? ConsentReading::deny
                   : ConsentReading::missing;
    });
    context->providers().overrideWith(desktopPermissionsProvider, std::make_shared<DesktopPermissions>(options));
    context->devTools().unlock();
    app->devToolsEntry().openFeatureTests();
    auto *hub = qobject_cast<FeatureTestPage *>(app->currentPage());
    ASSERT_NE(hub, nullptr);

    click(hub->tile(QStringLiteral("permissions")));
    auto *permissions = qobject_cast<FeatureTestPermissionsPage *>(app->currentPage());
    ASSERT_NE(permissions, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !permissions->isLoading(); }));
    EXPECT_EQ(permissions->statusLine(DesktopPermissionKind::camera), QStringLiteral("展示：未开启 · TCC：denied"));
    emit permissions->backRequested();
    EXPECT_EQ(app->currentPage(), hub);

    click(hub->tile(QStringLiteral("location")));
    auto *location = qobject_cast<FeatureTestLocationPage *>(app->currentPage());
    ASSERT_NE(location, nullptr);
    ASSERT_TRUE(location->cached());
    EXPECT_EQ(location->findChild<VexoText *>(QStringLiteral("cachedJson"))->text(), featureTestLocationJson(stored));
    emit location->backRequested();
    EXPECT_EQ(app->currentPage(), hub);
}

// A locked window never shows the panel, so it is made only by the first tap on the badge; made
// then, it opens under the badge (inside the window) on the environment in use and toggles as before.
TEST_F(DevToolsEntryTest, ThePanelIsMadeByTheFirstTapAndOpensUnderTheBadge)
{
    EXPECT_EQ(window.findChild<DevEnvPanel *>(), nullptr) << "a locked window made the panel";
    context->devTools().unlock();
    QWidget *badge = app->devToolsEntry().badge();
    ASSERT_TRUE(badge->isVisible());
    EXPECT_EQ(window.findChild<DevEnvPanel *>(), nullptr) << "the unlock alone made the panel";

    click(badge);
    auto *panel = window.findChild<DevEnvPanel *>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel, app->devToolsEntry().panel());
    ASSERT_TRUE(panel->isVisible());
    EXPECT_GE(panel->y(), std::min(badge->geometry().bottom() + 1, app->height() - panel->height()))
        << "the panel opens under the badge, inside the window";
    const AppEnvironment inUse = context->constants().currentEnvironment();
    EXPECT_EQ(panel->current(), inUse);
    EXPECT_NE(panel->row(inUse), nullptr);
    click(badge);
    EXPECT_FALSE(panel->isVisible());
    click(badge);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(window.findChildren<DevEnvPanel *>().size(), 1) << "a second tap made another panel";
}

// A press outside the panel closes it, wherever it lands; a press on the panel, even on a part that
// takes no presses, keeps it open, and a tap on the badge still toggles it.
TEST_F(DevToolsEntryTest, APressOutsideThePanelClosesIt)
{
    context->devTools().unlock();
    QWidget *badge = app->devToolsEntry().badge();
    DevEnvPanel *panel = app->devToolsEntry().panel();
    const auto pressAt = [this](QPoint inApp) {
        QWidget *target = app->childAt(inApp);
        if (!target)
            target = app;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(app, inApp));
        QCoreApplication::processEvents();
    };
    click(badge);
    ASSERT_TRUE(panel->isVisible());
    const QPoint panelTopLeft = panel->geometry().topLeft();
    pressAt(panelTopLeft + QPoint(2, 2)); // the panel's own margin
    EXPECT_TRUE(panel->isVisible());
    const QList<VexoText *> texts = panel->findChildren<VexoText *>();
    ASSERT_FALSE(texts.isEmpty());
    auto *divider = panel->findChild<VexoDivider *>();
    ASSERT_NE(divider, nullptr);
    for (QWidget *part : {static_cast<QWidget *>(texts.first()), static_cast<QWidget *>(divider)}) {
        pressAt(part->mapTo(app, part->rect().center()));
        EXPECT_TRUE(panel->isVisible()) << part->metaObject()->className();
    }
    // A tile acts on its release; its press alone, let go off the tile, leaves the panel open.
    QWidget *tile = panel->designSystemTile();
    QTest::mousePress(tile, Qt::LeftButton, {}, tile->rect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->isVisible());
    QTest::mouseRelease(tile, Qt::LeftButton, {}, tile->rect().bottomRight() + QPoint(4, 4));
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->isVisible());

    const QPoint far = app->rect().bottomRight() - QPoint(10, 10);
    ASSERT_FALSE(panel->geometry().contains(far));
    ASSERT_NE(app->childAt(far), nullptr) << "the press lands on the page under the panel";
    pressAt(far);
    EXPECT_FALSE(panel->isVisible());

    click(badge);
    ASSERT_TRUE(panel->isVisible());
    click(badge);
    EXPECT_FALSE(panel->isVisible()) << "the badge's own tap closes it, and does not open it again";
    click(badge);
    ASSERT_TRUE(panel->isVisible());
    pressAt(QPoint(app->width() - 10, 5));
    EXPECT_FALSE(panel->isVisible());
}

// A drag moves the badge without opening anything and never past the window's edges, even
// when the window shrinks after it.
TEST_F(DevToolsEntryTest, DraggingKeepsTheBadgeInsideAndIsNoTap)
{
    context->devTools().unlock();
    QWidget *badge = app->devToolsEntry().badge();
    QWidget *signIn = app->currentPage();
    const auto send = [badge](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), badge->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(badge, &event);
    };
    const QPoint grab = badge->rect().center();
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    send(QEvent::MouseMove, grab + QPoint(40, 30), Qt::LeftButton);
    send(QEvent::MouseMove, grab + QPoint(5000, 5000), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grab + QPoint(5000, 5000), Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(app->currentPage(), signIn);
    EXPECT_FALSE(app->devToolsEntry().panel()->isVisible()) << "a drag is no tap";
    EXPECT_EQ(badge->geometry().bottomRight(), app->rect().bottomRight());

    app->resize(400, 300);
    EXPECT_TRUE(app->rect().contains(badge->geometry()));
    EXPECT_EQ(badge->geometry().bottomRight(), app->rect().bottomRight());

    click(badge);
    EXPECT_TRUE(app->devToolsEntry().panel()->isVisible());
    click(app->devToolsEntry().panel()->featureTestTile());
    EXPECT_NE(qobject_cast<FeatureTestPage *>(app->currentPage()), nullptr);
}


// The hub and its pages are built before they are placed in the window; they speak the window's
// language all the same, and follow its switch.
TEST_F(DevToolsEntryTest, TheHubAndItsPagesSpeakTheWindowsLanguageAndFollowASwitch)
{
    MessageFacility &facility = context->messages();
    S::load(facility, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
    auto *scope = new WindowTextsScope(&window, facility); // owned by the window
    scope->notifyChanged();
    QApplication::setActiveWindow(&window);
    const S english = S::of(facility);
    const S chinese;
    ASSERT_NE(english.devFeatureTestTitle(), chinese.devFeatureTestTitle());

    context->devTools().unlock();
    click(app->devToolsEntry().badge());
    DevEnvPanel *panel = app->devToolsEntry().panel();
    ASSERT_TRUE(panel->isVisible());
    // The panel speaks the window's language too.
    QStringList panelTexts;
    for (const VexoText *text : panel->findChildren<VexoText *>())
        panelTexts << text->text();
    for (const QString &text : {english.devEnvPanelTitle(), english.devEnvironmentPro(), english.devEnvPanelHint()})
        EXPECT_TRUE(panelTexts.contains(text)) << text.toStdString() << ": " << panelTexts.join('|').toStdString();
    click(panel->featureTestTile());
    auto *hub = qobject_cast<FeatureTestPage *>(app->currentPage());
    ASSERT_NE(hub, nullptr);
    const auto hubTexts = [hub] {
        QStringList texts;
        for (const VexoText *text : hub->findChildren<VexoText *>())
            texts << text->text();
        return texts;
    };
    QStringList texts = hubTexts();
    for (const QString &text : {english.devFeatureTestTitle(), english.devFeatureTestLogTools(),
                                english.devFeatureTestExportTitle(), english.devFeatureTestExportIdle(),
                                english.devFeatureTestUserInfoTitle(), english.devFeatureTestWnsSubtitle()})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << ": " << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(chinese.devFeatureTestTitle()));

    click(hub->tile(QStringLiteral("userInfo")));
    auto *info = qobject_cast<FeatureTestUserInfoPage *>(app->currentPage());
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([info] { return !info->isLoading(); }));
    const auto infoTexts = [info] {
        QStringList texts;
        for (const VexoText *text : info->findChildren<VexoText *>())
            texts << text->text();
        return texts;
    };
    texts = infoTexts();
    for (const QString &text : {english.devUserInfoTitle(), english.devUserInfoRuntimeCard(),
                                english.devUserInfoSessionCard(), english.devUserInfoEmpty()})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << ": " << texts.join('|').toStdString();

    // A live switch: both pages read the new language at once. (An S reads its facility's current
    // catalogue, so the English texts are kept first.)
    const QString englishRuntimeCard = english.devUserInfoRuntimeCard();
    const QString englishTitle = english.devFeatureTestTitle();
    S::load(facility, InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
    scope->notifyChanged();
    EXPECT_TRUE(infoTexts().contains(chinese.devUserInfoRuntimeCard())) << infoTexts().join('|').toStdString();
    EXPECT_FALSE(infoTexts().contains(englishRuntimeCard));
    emit info->backRequested();
    EXPECT_TRUE(hubTexts().contains(chinese.devFeatureTestTitle()));
    EXPECT_TRUE(hubTexts().contains(chinese.devFeatureTestExportIdle()));
    EXPECT_FALSE(hubTexts().contains(englishTitle));
}

// Every line of the panel shows whole in each language, however its tiles' subtitles wrap at
// the panel's fixed width (English wraps them to a second line the panel must make room for).
TEST_F(DevToolsEntryTest, ThePanelShowsEveryLineWholeInEachLanguage)
{
    MessageFacility &facility = context->messages();
    auto *scope = new WindowTextsScope(&window, facility); // owned by the window
    context->devTools().unlock();
    QWidget *badge = app->devToolsEntry().badge();
    DevEnvPanel *panel = app->devToolsEntry().panel();
    for (const auto &[language, region] : {std::pair{"en", "US"}, std::pair{"zh", "CN"}, std::pair{"ar", "AE"}}) {
        const QString locale = QString::fromLatin1(language) + u'_' + QString::fromLatin1(region);
        S::load(facility, InterfaceLocale::fromSubtags(QString::fromLatin1(language), QString::fromLatin1(region)));
        scope->notifyChanged();
        click(badge);
        ASSERT_TRUE(panel->isVisible()) << locale.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const S texts = windowTexts(panel);
        EXPECT_EQ(panel->featureTestTile()->subtitle(), texts.devEnvFeatureTestSubtitle()) << locale.toStdString();
        int wrapped = 0;
        for (const VexoText *text : panel->findChildren<VexoText *>()) {
            if (!text->isVisibleTo(panel) || text->text().isEmpty())
                continue;
            const QRect area = text->contentsRect();
            QStringList expected = text->lines(area.width());
            const VexoText::Options &options = text->options();
            const int cap = options.maxLines.value_or(options.ellipsis ? 1 : int(expected.size()));
            expected = expected.mid(0, cap);
            if (!options.ellipsis && expected.size() > 1)
                ++wrapped;
            // No line cut off below; a capped line may end in its ellipsis but is still drawn.
            EXPECT_EQ(text->drawnLines(area.size()).size(), expected.size())
                << locale.toStdString() << ": \"" << text->text().toStdString() << "\" in " << area.height() << " px";
            // Nor cut by a parent too short for it.
            const QRect shown = text->visibleRegion().boundingRect();
            EXPECT_EQ(shown.height(), text->height()) << locale.toStdString() << ": " << text->text().toStdString();
        }
        if (locale == QStringLiteral("en_US")) {
            EXPECT_GT(wrapped, 0) << "the English subtitles are expected to wrap at the panel's width";
        }
        click(badge);
        ASSERT_FALSE(panel->isVisible());
    }
}

} // namespace
} // namespace vexo
