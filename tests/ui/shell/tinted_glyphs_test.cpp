// Glyphs that their control tints (the way home, check marks, chevrons) take that tint from the
// moment the control is shown in the window, not only after the first change of theme.

#include "tests/ui/shell/signed_in_window_fixture.h"

#include "pages/calendar/calendar_page.h"
#include "pages/settings/account_menu_config.h"
#include "pages/settings/settings_page.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"

#include <gtest/gtest.h>

namespace {

enum class Tint { accent, tertiary };

// One glyph to look for, the way to bring it on screen and the tint it must have. The name also
// becomes the test's name.
struct GlyphCase
{
    const char *name;
    // The settings entry to open, or none for the calendar.
    std::optional<AccountMenuKey> entry;
    // The shown control holding the glyph: its object name, or empty for any parent.
    const char *holder;
    const char *asset;
    Tint tint;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// struct's raw bytes.
void PrintTo(const GlyphCase &c, std::ostream *os) { *os << c.name; }

class TintedGlyphTest : public SignedInWindowFixture, public ::testing::WithParamInterface<GlyphCase>
{
protected:
    // Returns the first icon that passes all filters, or null while the page is still being built,
    // so callers can poll it. With an empty holder the first visible icon with that asset wins,
    // whichever control owns it.
    VexoIcon *shownGlyph(const GlyphCase &c) const
    {
        const QString asset = VexoIcons::assetPath(QString::fromLatin1(c.asset));
        for (VexoIcon *icon : window->findChildren<VexoIcon *>()) {
            if (icon->asset() != asset || !icon->isVisibleTo(window.get()))
                continue;
            // Only the direct parent's object name is compared; a holder further up would not
            // match. Dereferencing the C string tests its first character, so "" skips the check.
            if (*c.holder && icon->parentWidget()->objectName() != QLatin1String(c.holder))
                continue;
            return icon;
        }
        return nullptr;
    }
};

TEST_P(TintedGlyphTest, TakesItsControlsTintOnceShown)
{
    const GlyphCase &c = GetParam();
    if (c.entry) {
        home()->openSettings(*c.entry);
        ASSERT_TRUE(waitUntil([&] { return home()->settingsPage() && home()->settingsPage()->isVisible(); }));
    } else {
        context->providers().read(shellNavIdProvider)->setState(QStringLiteral("calendar"));
    }
    VexoIcon *glyph = nullptr;
    // The lambda stores its result in glyph, so the pointer that ended the wait is the one checked
    // below.
    ASSERT_TRUE(waitUntil([&] { return (glyph = shownGlyph(c)) != nullptr; }, 8000)) << c.name << " never shown";
    // Lets events already queued by the showing run before the tint is read. No theme change is
    // triggered.
    QCoreApplication::processEvents();
    // Colours are taken from the theme in effect at the glyph itself, so the expectation holds
    // whichever style the window uses.
    const VexoColors &colors = vexo::vexo(glyph);
    const VexoColor want = c.tint == Tint::accent ? colors.actionAccent : colors.textTertiary;
    const auto tint = glyph->effectiveTint();
    ASSERT_TRUE(tint.has_value()) << c.name;
    // HexArgb compares alpha as well as red, green and blue at 8 bits each, and gives readable
    // values on failure.
    EXPECT_EQ(tint->toQColor().name(QColor::HexArgb).toStdString(), want.toQColor().name(QColor::HexArgb).toStdString())
        << c.name << " is drawn in another colour than its control's";
}

// The last argument turns each case's name into the test suffix. GoogleTest requires these to be
// unique and without spaces or dashes, hence the joined words.
INSTANTIATE_TEST_SUITE_P(
    EachControl, TintedGlyphTest,
    ::testing::Values(
        GlyphCase{"SettingsWayHome", AccountMenuKey::accountSecurity, "settingsBackToHome", "back", Tint::accent},
        GlyphCase{"LanguageCheckMark", AccountMenuKey::language, "", "check", Tint::accent},
        GlyphCase{"AccountRowChevron", AccountMenuKey::accountSecurity, "", "chevron-right", Tint::tertiary},
        GlyphCase{"AboutRowChevron", AccountMenuKey::about, "", "chevron-right", Tint::tertiary},
        GlyphCase{"CalendarPeriodChevron", std::nullopt, "", "chevron-down", Tint::tertiary},
        GlyphCase{"CalendarEmptyInspector", std::nullopt, "calendar-inspector-empty", "nav-calendar", Tint::tertiary}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
