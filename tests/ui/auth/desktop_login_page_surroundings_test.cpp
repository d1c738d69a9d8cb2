// The sign-in page's surroundings: the style background it stands on and the agreement pages it
// links to.

#include "app/app_constant.h"
#include "app/vexo_dev_tools_unlock.h"
#include "theme/design_style/vexo_design_style_loader.h"
#include "theme/vexo_theme_scope.h"
#include "pages/auth/login_environment_picker.h"
#include "tests/ui/auth/login_page_fixture.h"
#include "widgets/base/vexo_ambient_background.h"
#include "widgets/base/vexo_canvas_background.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cmath>
#include <set>

using namespace vexo;
using vexo::test::LoginPageFixture;
using vexo::test::waitUntil;

namespace {

// The pixels of a widget's own painting, without its children.
QImage paintedAlone(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// Of the area of `alone` (placed at `offset` in `page`), the pixels the page shows as the widget
// painted them, i.e. not covered by anything on top.
struct Showing
{
    double share = 0;          // of all pixels of the area
    std::set<QRgb> colours;    // distinct colours among them
    QColor farthest;           // the one farthest from `from`
    double distance = 0;       // and how far
    double mean[3] = {0, 0, 0};
};

Showing showing(const QImage &page, const QImage &alone, QPoint offset, const QRect &area, const QColor &from)
{
    Showing s;
    qint64 count = 0;
    qint64 total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            ++total;
            const QRgb own = alone.pixel(x, y);
            if ((page.pixel(x + offset.x(), y + offset.y()) & 0xFFFFFF) != (own & 0xFFFFFF))
                continue;
            ++count;
            s.colours.insert(own & 0xFFFFFF);
            const QColor c(own);
            s.mean[0] += c.red();
            s.mean[1] += c.green();
            s.mean[2] += c.blue();
            const double d = std::hypot(c.red() - from.red(), c.green() - from.green(), c.blue() - from.blue());
            if (d > s.distance) {
                s.distance = d;
                s.farthest = c;
            }
        }
    }
    s.share = total ? double(count) / double(total) : 0;
    for (double &m : s.mean)
        m = count ? m / double(count) : 0;
    return s;
}

// Cosine between (c - from) and (towards - from): 1 when c lies on the way from one to the other.
double heading(const QColor &c, const QColor &from, const QColor &towards)
{
    const double a[3] = {double(c.red() - from.red()), double(c.green() - from.green()), double(c.blue() - from.blue())};
    const double b[3] = {double(towards.red() - from.red()), double(towards.green() - from.green()),
                         double(towards.blue() - from.blue())};
    const double na = std::hypot(a[0], a[1], a[2]);
    const double nb = std::hypot(b[0], b[1], b[2]);
    return na > 0 && nb > 0 ? (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (na * nb) : 0;
}

// The sign-in page inside a window with a real style (packages loaded from the app's assets).
class LoginBackgroundFixture : public LoginPageFixture
{
protected:
    void show(VexoThemeStyle style)
    {
        page.reset();
        catalog.ensureLoaded();
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, style, &catalog)); // owned by window
        signIn = new DesktopLoginPage(auth, state, DesktopLoginPage::Options{}, window.get()); // owned by window
        window->resize(1280, 800);
        signIn->resize(window->size());
        window->show();
        QCoreApplication::processEvents();
        canvas = signIn->findChild<VexoCanvasBackground *>(QStringLiteral("authCanvasBackground"));
        ambient = signIn->findChild<VexoAmbientBackground *>(QStringLiteral("authAmbientBackground"));
        ASSERT_TRUE(canvas);
        ASSERT_TRUE(ambient);
        ambient->setClock([] { return qint64(0); }); // the glows hold still between the two renders
        form = signIn->findChild<QWidget *>(QStringLiteral("authFormPane"));
        ASSERT_TRUE(form);
    }
    void TearDown() override
    {
        window.reset();
        LoginPageFixture::TearDown();
    }
    [[nodiscard]] QPoint offsetOf(QWidget *w) const { return w->mapTo(signIn, QPoint(0, 0)); }

    VexoDesignStyleCatalog catalog;
    std::unique_ptr<QWidget> window;
    DesktopLoginPage *signIn = nullptr;
    VexoCanvasBackground *canvas = nullptr;
    VexoAmbientBackground *ambient = nullptr;
    QWidget *form = nullptr;
};

} // namespace

// Dawn and gold: the two glows drift behind the brand pane, visible through it, in the style's
// ambient tones over its canvas.
TEST_F(LoginBackgroundFixture, TheGlowsOfDawnAndGoldShowBehindTheBrandPane)
{
    for (const VexoThemeStyle style : {VexoThemeStyle::dawn, VexoThemeStyle::gold}) {
        SCOPED_TRACE(int(style));
        show(style);
        const VexoColors &colors = vexo::vexo(signIn);
        ASSERT_GT(colors.backgroundAmbientStart.a, 0);
        EXPECT_TRUE(ambient->drawsBlobs());
        EXPECT_TRUE(ambient->isAnimating());
        const QImage page = signIn->grab().toImage();
        const QImage glows = paintedAlone(ambient);
        const QColor canvasColour = colors.backgroundCanvas.toQColor();
        const Showing s = showing(page, glows, offsetOf(ambient), glows.rect(), canvasColour);
        EXPECT_GT(s.share, 0.6) << "the brand pane covers the glows";
        EXPECT_GT(s.colours.size(), 40u) << "a flat fill, not a glow";
        EXPECT_GT(s.distance, 12);
        const double towardsStart = heading(s.farthest, canvasColour, colors.backgroundAmbientStart.toQColor());
        const double towardsEnd = heading(s.farthest, canvasColour, colors.backgroundAmbientEnd.toQColor());
        EXPECT_GT(std::max(towardsStart, towardsEnd), 0.9) << s.farthest.name().toStdString();
    }
}

// Paper: its grain lies under the form pane (which has no fill of its own), in paper tones close to
// the canvas colour.
TEST_F(LoginBackgroundFixture, PapersGrainShowsUnderTheForm)
{
    show(VexoThemeStyle::paper);
    ASSERT_TRUE(canvas->media().hasDesktopBackground());
    ASSERT_FALSE(canvas->picture().isNull());
    const QImage page = signIn->grab().toImage();
    const QImage grain = paintedAlone(canvas);
    const QColor canvasColour = vexo::vexo(signIn).backgroundCanvas.toQColor();
    const QRect formArea(offsetOf(form), form->size());
    const Showing s = showing(page, grain, QPoint(), formArea, canvasColour);
    EXPECT_GT(s.share, 0.6) << "something covers the grain";
    EXPECT_GT(s.colours.size(), 10u) << "a flat fill, not grain";
    EXPECT_NEAR(s.mean[0], canvasColour.red(), 16);
    EXPECT_NEAR(s.mean[1], canvasColour.green(), 16);
    EXPECT_NEAR(s.mean[2], canvasColour.blue(), 16);
    EXPECT_LT(s.distance, 40) << "grain, not another colour";
}

// Classic has neither glows nor a picture: the brand pane keeps the subtle surface.
TEST_F(LoginBackgroundFixture, WithoutGlowsTheBrandPaneIsTheSubtleSurface)
{
    show(VexoThemeStyle::classic);
    EXPECT_FALSE(ambient->drawsBlobs());
    EXPECT_FALSE(ambient->isAnimating());
    const QImage page = signIn->grab().toImage();
    const QPoint corner = offsetOf(ambient) + QPoint(4, 4);
    EXPECT_EQ(QColor(page.pixel(corner)), vexo::vexo(signIn).backgroundSubtle.toQColor());
    const QPoint formCorner = offsetOf(form) + QPoint(form->width() - 4, 4);
    EXPECT_EQ(QColor(page.pixel(formCorner)), vexo::vexo(signIn).backgroundCanvas.toQColor());
}

// A configured front-end: the link goes to its agreement page, which the stand-in serves.
TEST_F(LoginPageFixture, AgreementLinksOpenTheConfiguredFrontEndsPages)
{
    const GatewaySettings settings = GatewaySettings::load(dir.filePath("absent.json"), baseUrl().toString(),
                                                           baseUrl().toString());
    VexoDevToolsUnlock unlock;
    const AppConstant constants(prefs, settings, unlock);
    DesktopLoginPage::Options options;
    options.shareHost = constants.getFrontendShareOrigin();
    options.launcher = [this](const QUrl &url) {
        opened << url;
        return true;
    };
    page = std::make_unique<DesktopLoginPage>(auth, state, options);
    for (const char *slug : {"user", "privacy", "record"})
        page->openAgreement(QString::fromLatin1(slug));
    ASSERT_EQ(opened.size(), 3);
    QNetworkAccessManager nam;
    for (const QUrl &url : opened) {
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_EQ(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery), baseUrl().adjusted(QUrl::RemovePath));
        EXPECT_TRUE(url.path().startsWith(QStringLiteral("/share/agreement/")));
        EXPECT_EQ(url.query(), QStringLiteral("environment=domestic&lang=zh-CN"));
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(url)));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_TRUE(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("text/html"));
    }
}

// No front-end configured: nothing is opened, and the user is told why.
TEST_F(LoginPageFixture, WithoutAFrontEndTheLinkSaysSo)
{
    DesktopLoginPage::Options options;
    options.launcher = [this](const QUrl &url) {
        opened << url;
        return true;
    };
    page = std::make_unique<DesktopLoginPage>(auth, state, options);
    page->show();
    QStringList toasts;
    QObject::connect(page.get(), &DesktopLoginPage::toastRequested, [&](const QString &t) { toasts << t; });
    page->openAgreement(QStringLiteral("privacy"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(toasts, QStringList{S{}.authAgreementUnavailable()});
    EXPECT_EQ(VexoToastRegistry::of(page->window()).activeCount(), 1);
}

namespace vexo::test {
namespace {

// The environments under the form: offered only while the developer tools are unlocked.
TEST_F(LoginPageFixture, TheEnvironmentPickerShowsOnlyWhileTheDeveloperToolsAreUnlocked)
{
    const std::unique_ptr<DesktopLoginPage> shown = shownPageFollowingDevTools();
    DesktopLoginPage &unlockable = *shown;
    ASSERT_NE(unlockable.environmentPicker(), nullptr);
    EXPECT_FALSE(unlockable.environmentPicker()->isVisible()) << "locked: production only";
    EXPECT_FALSE(page->environmentPicker()->isVisible()) << "a page given no switch never offers one";

    context->devTools().unlock();
    EXPECT_TRUE(unlockable.environmentPicker()->isVisible());
    EXPECT_FALSE(page->environmentPicker()->isVisible());
    const S s = windowTexts(&unlockable);
    const auto title = unlockable.environmentPicker()->findChild<VexoText *>(QStringLiteral("authEnvironmentTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), s.authSelectEnvironment());
    EXPECT_EQ(unlockable.environmentPicker()->choices()->selectedIndex(), int(auth->environment()));
}

// A locked start never shows the picker, so its texts and rows wait for its first show; the unlock
// then brings them in the window's language.
TEST_F(LoginPageFixture, TheEnvironmentPickerMakesItsRowsWhenTheUnlockFirstShowsIt)
{
    const std::unique_ptr<DesktopLoginPage> shown = shownPageFollowingDevTools();
    DesktopLoginPage &unlockable = *shown;
    LoginEnvironmentPicker *picker = unlockable.environmentPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->choices(), nullptr) << "a locked page made the environment rows";
    EXPECT_TRUE(picker->findChildren<VexoSingleSelectList *>().isEmpty());
    const auto title = picker->findChild<VexoText *>(QStringLiteral("authEnvironmentTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().isEmpty()) << "a locked page wrote the picker's title";

    context->devTools().unlock();
    ASSERT_TRUE(picker->isVisible());
    ASSERT_NE(picker->choices(), nullptr);
    EXPECT_EQ(picker->choices()->rows().size(), 4);
    EXPECT_EQ(picker->choices()->selectedIndex(), int(auth->environment()));
    EXPECT_EQ(title->text(), windowTexts(&unlockable).authSelectEnvironment());
    const auto hint = picker->findChild<VexoText *>(QStringLiteral("authEnvironmentHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), windowTexts(&unlockable).authSwitchEnvHint());
}

} // namespace
} // namespace vexo::test
