#include "common/engine_plugin.h"
#include "common/freed_memory.h"
#include "host/host_window.h"
#include "platform/engine/engine_project.h"
#include "platform/engine/engine_view.h"
#include "platform/engine/method_channel.h"
#include "platform/engine/view_controller.h"
#include "platform/engine/window_broker.h"
#include "services/location/location_service.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/nmea_track.h"
#include "tests/support/resident_pages.h"
#include "theme/vexo_theme_scope.h"

#include <QApplication>

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// Whether this process has read the font database or opened a font: fontconfig maps its caches
// as it starts, FreeType maps each font file it opens.
bool fontsRead()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QByteArray path = line.mid(line.indexOf('/'));
        if (path.contains("fontconfig") && path.contains(".cache-"))
            return true;
        for (const char *font : {".otf", ".ttf", ".ttc", ".pfb"}) {
            if (path.endsWith(font))
                return true;
        }
    }
    return false;
}

// Whether a file whose path holds `part` is mapped into this process.
bool mapped(const char *part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

// Notes, as the main window shows, whether fonts had been read by then.
class ShowWatch : public QObject
{
public:
    bool shown = false;
    bool fontsReadBeforeShow = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !shown) {
            shown = true;
            fontsReadBeforeShow = fontsRead();
        }
        return QObject::eventFilter(watched, event);
    }
};

// The host's main window with the built app library, signed out against the stand-in, as a user
// starts it.
class FirstWindowTest : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        qputenv("VEXO_GATEWAY_URL", baseUrl().toString().toUtf8());
        project.dataFolder = QStringLiteral(VEXO_BIN_DIR "/data");
    }
    void TearDown() override
    {
        window.reset();
        broker.reset();
        qunsetenv("VEXO_GATEWAY_URL");
        GatewayFixture::TearDown();
    }
    QWidget *find(const char *name) const
    {
        return window->findChild<QWidget *>(QLatin1String(name));
    }
    // A new main window up to its sign-in page shown; null when it never shows.
    QWidget *openSignInPage()
    {
        window = std::make_unique<host::HostWindow>(project);
        if (!window->create(*broker))
            return nullptr;
        const bool shown = waitUntil([&] {
            QWidget *page = find("desktopLoginPage");
            return page && page->isVisible();
        });
        return shown ? find("desktopLoginPage") : nullptr;
    }

    engine::EngineProject project;
    std::unique_ptr<engine::WindowBroker> broker = std::make_unique<engine::WindowBroker>(project);
    std::unique_ptr<host::HostWindow> window;
};

// The window shows before anything reads the font database (its first population is a large share
// of a start); the sign-in page then arrives with its fonts, and an online start never makes the
// offline banner.
TEST_F(FirstWindowTest, TheMainWindowShowsBeforeAnyFontIsReadAndTheSignInPageFollows)
{
    if (fontsRead())
        GTEST_SKIP() << "this process read fonts before the test (run the case on its own)";
    window = std::make_unique<host::HostWindow>(project);
    ShowWatch watch;
    window->installEventFilter(&watch);
    ASSERT_TRUE(window->create(*broker));
    ASSERT_TRUE(waitUntil([&] { return watch.shown; }));
    EXPECT_FALSE(watch.fontsReadBeforeShow) << "fonts were read before the main window showed";

    ASSERT_TRUE(waitUntil([&] {
        QWidget *page = find("desktopLoginPage");
        return page && page->isVisible();
    }));
    QWidget *page = find("desktopLoginPage");
    ASSERT_NE(page->findChild<QLineEdit *>(), nullptr);
    EXPECT_GT(page->findChild<QLineEdit *>()->sizeHint().height(), 0);
    (void)page->grab();
    EXPECT_TRUE(fontsRead()) << "the sign-in page was drawn without its fonts";
    QWidget *slot = find("connectivity_offline_banner_slot");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->findChild<QWidget *>(QStringLiteral("connectivity_offline_banner")), nullptr)
        << "an online start made the offline banner";
}

// A signed-out start that waits on the sign-in page lets go of the pages its start read from the
// fonts and the libraries' code once the page has shown for a while.
TEST_F(FirstWindowTest, TheSignInPageLetsGoOfItsStartsFilePagesOnceItHasShownAWhile)
{
    QWidget *page = openSignInPage();
    ASSERT_NE(page, nullptr);
    QElapsedTimer shown;
    shown.start();
    (void)page->grab();
    const int fontKb = fontFileResidentKb();
    const int codeKb = widgetCodeResidentKb();
    ASSERT_GT(fontKb, 0);
    ASSERT_GT(codeKb, 0);

    // The code the page goes on running (the caret's blink, a repaint the window is asked for) comes
    // back at once, more or less of it by what was drawn since: a quarter gone shows the release.
    ASSERT_TRUE(waitUntil([&] { return fontFileResidentKb() == 0 && widgetCodeResidentKb() < codeKb * 3 / 4; },
                          kScreenSettledAfterMs * 4))
        << fontFileResidentKb() << " kB of fonts (" << fontKb << " when drawn) and " << widgetCodeResidentKb()
        << " kB of code (" << codeKb << ") still mapped";
    // Not before: a user about to type would read them again at once.
    EXPECT_GE(shown.elapsed(), kScreenSettledAfterMs - 500);
}

// The sign-in page builds its code step only once a code is sent: the start measures, shapes and
// polishes nothing of it (its texts, cells, the code input's 1 px font). Once it shows, the input
// has its look, invisible under the cells, and the steps keep the place they had.
TEST_F(FirstWindowTest, TheCodeStepIsBuiltWithItsLookOnlyWhenItShows)
{
    window = std::make_unique<host::HostWindow>(project);
    ASSERT_TRUE(window->create(*broker));
    ASSERT_TRUE(waitUntil([&] {
        QWidget *page = find("desktopLoginPage");
        return page && page->isVisible();
    }));
    (void)find("desktopLoginPage")->grab();
    EXPECT_EQ(find("authCodeField"), nullptr) << "the start built the hidden code step";

    auto *phone = find("authPhoneField")->findChild<QLineEdit *>();
    ASSERT_NE(phone, nullptr);
    auto *steps = find("desktopLoginPage")->findChild<QStackedWidget *>();
    ASSERT_NE(steps, nullptr);
    const QRect stepsAt = steps->geometry();
    phone->setFocus();
    QTest::keyClicks(phone, QStringLiteral("13800000000"));
    QWidget *consent = find("authConsentBox");
    QTest::mouseClick(consent, Qt::LeftButton, {}, QPoint(2, consent->height() / 2));
    QWidget *getCode = find("authGetCodeButton");
    QTest::mouseClick(getCode, Qt::LeftButton, {}, getCode->rect().center());
    ASSERT_TRUE(waitUntil([&] {
        QWidget *field = find("authCodeField");
        return field && field->isVisible();
    }));
    QWidget *codeField = find("authCodeField");
    auto *code = codeField->findChild<QLineEdit *>();
    ASSERT_NE(code, nullptr);
    (void)find("desktopLoginPage")->grab();
    EXPECT_EQ(code->font().pixelSize(), 1);
    EXPECT_EQ(code->palette().color(QPalette::Text).alpha(), 0);
    EXPECT_FALSE(code->hasFrame());
    EXPECT_EQ(code->size(), QSize(1, 1));
    // A step taller than the phone step joining the stack would have moved both down the pane.
    EXPECT_EQ(steps->geometry(), stepsAt);
}

// Every text on the sign-in page is set in the theme's families: widgets that take the application's
// font (fields, style sheets without a font) get the body type, so no system face is opened for them.
TEST_F(FirstWindowTest, EveryShownTextOfTheSignInPageIsInTheThemesFamilies)
{
    window = std::make_unique<host::HostWindow>(project);
    ASSERT_TRUE(window->create(*broker));
    ASSERT_TRUE(waitUntil([&] {
        QWidget *page = find("desktopLoginPage");
        return page && page->isVisible();
    }));
    QWidget *page = find("desktopLoginPage");
    (void)page->grab();
    const VexoTypeScale &type = vexoType(page);
    const QFont body = type.bodyDefault().toFont();
    EXPECT_EQ(QApplication::font().family().toStdString(), body.family().toStdString()) << "the application's font is the body type";
    EXPECT_EQ(QApplication::font().pixelSize(), body.pixelSize());
    const QStringList themed = { type.uiFamily, type.monoFamily, body.family() };
    QStringList strays;
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (widget->isVisible() && !themed.contains(widget->font().family()))
            strays << widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName() + QStringLiteral(": ") + widget->font().family();
    }
    EXPECT_TRUE(strays.isEmpty()) << strays.join(QLatin1String("; ")).toStdString();
}

// Qt Positioning serves only the chat's position: a start maps neither it nor the location plug-in.
// The first wanted position opens the plug-in beside the app, and its sources then answer (a
// replayed log through Qt Positioning's own NMEA plug-in).
TEST_F(FirstWindowTest, PositioningIsOpenedOnlyWhenAPositionIsFirstWanted)
{
    if (engine_plugin::isLoaded(location::kLocationLibrary))
        GTEST_SKIP() << "an earlier case of this process wanted a position (run the case on its own)";
    QWidget *page = openSignInPage();
    ASSERT_TRUE(page);
    (void)page->grab();
    QTest::qWait(100);
    EXPECT_FALSE(engine_plugin::isLoaded("libQt6Positioning.so.6"));
    EXPECT_FALSE(engine_plugin::isLoaded(location::kLocationLibrary));

    QTemporaryDir dir;
    ASSERT_TRUE(writeNmeaTrack(dir.filePath(QStringLiteral("track.nmea"))));
    const auto create = reinterpret_cast<location::CreatePositionSource>(engine_plugin::resolveIn(
        {project.dataFolder}, location::kLocationLibrary,
        location::kCreatePositionSourceEntry));
    ASSERT_NE(create, nullptr);
    const QVariantMap log{{QStringLiteral("nmea.source"), QUrl::fromLocalFile(dir.filePath(QStringLiteral("track.nmea"))).toString()}};
    std::unique_ptr<LocationService::Source> source(create(QStringLiteral("nmea"), log));
    ASSERT_NE(source, nullptr);
    LocationService service(std::move(source), LocationService::PermissionCheck());
    const std::optional<CoordResult> position = QCoro::waitFor(service.getLastKnownPosition());
    ASSERT_TRUE(position);
    EXPECT_NEAR(position->latitude, kTrackFirstLatitude, 1e-6);
    EXPECT_NEAR(position->longitude, kTrackFirstLongitude, 1e-6);
    EXPECT_TRUE(engine_plugin::isLoaded("libQt6Positioning.so.6"));
}

// The connectivity report comes from NetworkManager over the bus the app already speaks: the start
// opens none of Qt's network-information plug-ins (Qt opens them all to pick one; the GLib one
// alone maps GIO and five more libraries).
TEST_F(FirstWindowTest, TheStartOpensNoNetworkInformationPlugIn)
{
    if (mapped("/networkinformation/"))
        GTEST_SKIP() << "this process opened them before the test (run the case on its own)";
    QWidget *page = openSignInPage();
    ASSERT_TRUE(page);
    (void)page->grab();
    QTest::qWait(100);
    EXPECT_FALSE(mapped("/networkinformation/"));
}

// The system-audio library is opened by the first message to its channels, not by the start; the
// message that opens it and one sent right behind it are both answered by the library.
TEST_F(FirstWindowTest, TheSystemAudioLibraryOpensOnTheFirstCallToItsChannel)
{
    if (engine_plugin::isLoaded(kVexoSystemAudioPluginLibrary))
        GTEST_SKIP() << "an earlier case of this process opened it (run the case on its own)";
    QWidget *page = openSignInPage();
    ASSERT_TRUE(page);
    QTest::qWait(100);
    EXPECT_FALSE(engine_plugin::isLoaded(kVexoSystemAudioPluginLibrary));

    engine::MethodChannel channel(window->controller()->engine()->messenger(),
                                  QString::fromLatin1(kVexoSystemAudioMethodChannel));
    std::vector<engine::StandardValue> answers;
    int unanswered = 0;
    for (int i = 0; i < 2; ++i) {
        channel.invokeMethod(QStringLiteral("getCaptureBackend"), {},
                             {[&answers](const engine::StandardValue &value) { answers.push_back(value); },
                              [&unanswered](const engine::MethodError &) { ++unanswered; },
                              [&unanswered] { ++unanswered; }});
    }
    ASSERT_TRUE(waitUntil([&] { return answers.size() + unanswered == 2; }));
    EXPECT_EQ(unanswered, 0);
    EXPECT_EQ(answers, (std::vector<engine::StandardValue>{engine::StandardValue("wasapiLoopback"), engine::StandardValue("wasapiLoopback")}));
    EXPECT_TRUE(engine_plugin::isLoaded(kVexoSystemAudioPluginLibrary));
}

} // namespace
} // namespace vexo::test
