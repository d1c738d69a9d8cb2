#include "tests/ui/shell/signed_in_window_fixture.h"
#include "tests/support/resident_pages.h"

#include <QElapsedTimer>

using vexo::test::fontFileResidentKb;
using vexo::test::widgetCodeResidentKb;

// The first layout and drawing of a module read glyphs, metrics and tables out of the font files;
// once the module has shown unchanged for a while those pages are let go (drawn glyphs are cached,
// and pages read again come back from the file), after each module shown.
TEST_F(SignedInWindowFixture, ASettledModuleKeepsNoFontFilePagesMapped)
{
    struct Step
    {
        const char *module;
    };
    // The window opened on home: each step shows another module.
    const Step steps[] = {{"meeting"}, {"home"}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.module);
        context->providers().read(shellNavIdProvider)->setState(QString::fromLatin1(step.module));
        ASSERT_TRUE(waitUntil([&] { return shell() && shell()->currentNavId() == QLatin1String(step.module); }));
        QElapsedTimer shown;
        shown.start();
        // Drawing it reads the fonts (again, after an earlier step let them go).
        window->grab();
        const int kbWhenDrawn = fontFileResidentKb();
        ASSERT_GT(kbWhenDrawn, 0);

        ASSERT_TRUE(waitUntil([] { return fontFileResidentKb() == 0; },
                              DesktopShellPage::kSettledAfterMs * 4))
            << fontFileResidentKb() << " kB still mapped, " << kbWhenDrawn << " kB when drawn";
        // Not before the module has settled: a user working on it would read them again at once.
        EXPECT_GE(shown.elapsed(), DesktopShellPage::kSettledAfterMs - 200);
    }
}

// The code the start and a module's first drawing ran is let go once the module has settled;
// drawing the module again maps back what it needs and draws the very same pixels.
TEST_F(SignedInWindowFixture, ASettledModuleLetsGoTheLibrariesCodeAndDrawsTheSameAfterwards)
{
    const auto showAndSettle = [&](const char *module) {
        context->providers().read(shellNavIdProvider)->setState(QString::fromLatin1(module));
        if (!waitUntil([&] { return shell() && shell()->currentNavId() == QLatin1String(module); }))
            return false;
        window->grab();
        const int kbWhenDrawn = widgetCodeResidentKb();
        const bool settled = waitUntil([&] { return widgetCodeResidentKb() < kbWhenDrawn / 2; },
                                       DesktopShellPage::kSettledAfterMs * 4);
        EXPECT_TRUE(settled) << widgetCodeResidentKb() << " kB still mapped, " << kbWhenDrawn << " kB when drawn";
        return settled;
    };
    // Settled once, the module has what it shows (its list came meanwhile).
    ASSERT_TRUE(showAndSettle("meeting"));
    const QImage drawn = window->grab().toImage();
    ASSERT_GT(widgetCodeResidentKb(), 0);
    ASSERT_TRUE(showAndSettle("home"));
    ASSERT_TRUE(showAndSettle("meeting"));

    EXPECT_EQ(window->grab().toImage(), drawn);
}
