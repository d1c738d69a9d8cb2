#include "tests/ui/shell/signed_in_window_fixture.h"

#include <QElapsedTimer>

namespace {

// Resident kB of this process's mappings of font files (as the font engine maps them).
int fontFileResidentKb()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    int kb = 0;
    bool font = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            const QByteArray path = fields.size() >= 6 ? fields.last().toLower() : QByteArray();
            font = path.endsWith(".ttf") || path.endsWith(".otf") || path.endsWith(".ttc");
        } else if (font && fields.size() >= 2 && fields[0] == "Rss:") {
            kb += fields[1].toInt();
        }
    }
    return kb;
}

} // namespace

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
