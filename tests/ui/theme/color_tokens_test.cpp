/*
 * Follows a colour from text to palette: parsing CSS strings, the built-in legacy palettes, design
 * packages laid over them, blending between two palettes and picking the colours for a tone. The
 * resolver starts from the legacy palette of a style and replaces only tokens for which the
 * package has a usable value, so most checks compare a result with that palette. Loops over the
 * token table catch changes in tokens that a test does not name. Package tests must write their
 * files before the catalog is loaded.
 */
#include "theme/design_style/vexo_css_color.h"
#include "theme/design_style/vexo_style_resolver.h"
#include "theme/vexo_colors.h"

#include "theme_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vexo;
using vexo::test::PackageFolder;
using vexo::test::tree;

namespace {

// An empty argb means that the text must be rejected. That differs from the value 0, which is the
// valid colour transparent.
struct CssCase
{
    const char *text;
    std::optional<quint32> argb;
};

// The quotes make the empty and blank texts recognisable in the output.
void PrintTo(const CssCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class CssColorTest : public ::testing::TestWithParam<CssCase>
{
};

TEST_P(CssColorTest, ParsesOrRejects)
{
    const auto &c = GetParam();
    const auto parsed = parseVexoCssColor(QString::fromUtf8(c.text));
    // Has to be an ASSERT: it stops before the line below could dereference a missing result.
    ASSERT_EQ(parsed.has_value(), c.argb.has_value()) << c.text;
    if (c.argb) {
        EXPECT_EQ(parsed->argb(), *c.argb) << c.text;
    }
}

// Hex texts carry alpha last while argb() has it first, so #0B8A6D66 becomes 0x660B8A6D. Channels
// round, 127.5 to 128 (0x80), and an alpha of 50 is limited to 1, giving 0xFF. Function names
// ignore case but the word transparent does not. "#0x1234" and "#+12345" have a valid length of
// six after the hash, yet a lenient number parser would accept their prefix or sign, so each
// character must be a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Syntax, CssColorTest,
    ::testing::Values(CssCase{"#ABC", 0xFFAABBCC}, CssCase{"#abc", 0xFFAABBCC}, CssCase{"#101010", 0xFF101010},
                      CssCase{"#00000080", 0x80000000}, CssCase{"#0B8A6D66", 0x660B8A6D}, CssCase{"#12345", {}},
                      CssCase{"#", {}}, CssCase{"#GGGGGG", {}}, CssCase{"#0x1234", {}}, CssCase{"#+12345", {}},
                      CssCase{"  transparent  ", 0x00000000}, CssCase{"Transparent", {}}, CssCase{"", {}},
                      CssCase{"   ", {}}, CssCase{"RGB(10,20,30)", 0xFF0A141E}, CssCase{"rgb( 10 , 20 , 30 )", 0xFF0A141E},
                      CssCase{"rgb(10 20 30)", {}}, CssCase{"rgb(10%,0,0)", {}}, CssCase{"rgb (10,20,30)", {}},
                      CssCase{"rgb(127.5, 0, 30)", 0xFF80001E}, CssCase{"rgb(1.2.3, 0, 0)", {}},
                      CssCase{"rgba(0,0,0,50)", 0xFF000000}, CssCase{"rgba(0,0,0,1.2.3)", {}},
                      CssCase{"rgba(10,20,30)", 0xFF0A141E}, CssCase{"red", {}}));

TEST(CssColor, RgbaAlphaIsKeptExactly)
{
    const auto c = parseVexoCssColor(QStringLiteral("rgba(255, 0, 0, 0.5)"));
    ASSERT_TRUE(c);
    // Compared exactly because channels are held as floating point. Passing through 8 bits would
    // give 128 / 255, about 0.502, which is what the hex form below yields.
    EXPECT_EQ(c->a, 0.5);
    EXPECT_EQ(c->r, 1.0);
    const auto hex = parseVexoCssColor(QStringLiteral("#00000080"));
    EXPECT_DOUBLE_EQ(hex->a, 128.0 / 255.0);
}

TEST(LegacyPalette, StylesWithoutAxisUseClassicAxis)
{
    const VexoColors openai = VexoColors::resolveLegacy(VexoThemeStyle::openai, VexoBrightness::light);
    const VexoColors classic = VexoColors::resolveLegacy(VexoThemeStyle::classic, VexoBrightness::light);
    // Only the identity is the style's own; every colour in the loop below equals classic's. Code
    // that needs to know the chosen style must therefore read these fields and not compare
    // colours.
    EXPECT_EQ(openai.style, VexoThemeStyle::openai);
    EXPECT_EQ(openai.designPack, VexoDesignStyleId::openai);
    for (int i = 0; i < kVexoColorTokenCount; ++i)
        EXPECT_EQ(openai.tokenAt(i), classic.tokenAt(i)) << VexoColors::tokens()[i].field.toStdString();

    const VexoColors goldDark = VexoColors::resolveLegacy(VexoThemeStyle::gold, VexoBrightness::dark);
    EXPECT_EQ(goldDark.actionAccent.argb(), 0xFFD2B266u);
    // The soft accent is the accent's own colour at alpha 0x29, which is 41 / 255 or about 16
    // percent.
    EXPECT_EQ(goldDark.actionAccentSoft.argb(), 0x29D2B266u);
    EXPECT_EQ(goldDark.backgroundCanvas.argb(), 0xFF1A1918u);
    EXPECT_EQ(goldDark.backgroundAmbientStart.argb(), 0u);
    const VexoColors goldLight = VexoColors::resolveLegacy(VexoThemeStyle::gold, VexoBrightness::light);
    EXPECT_EQ(goldLight.backgroundCanvas.argb(), 0xFFFAF7EFu);
    EXPECT_EQ(goldLight.backgroundAmbientEnd.argb(), 0x3DDCBA6Eu);
    EXPECT_EQ(goldLight.backgroundChrome.argb(), 0xFFF4F3EFu);
}

TEST(ColorResolve, WithoutPackageGivesLegacyPalette)
{
    // A null catalog is allowed and means that there is nothing to lay over the legacy palette.
    VexoStyleResolver resolver(nullptr);
    EXPECT_EQ(resolver.resolve(VexoBrightness::light, VexoThemeStyle::openai),
              VexoColors::resolveLegacy(VexoThemeStyle::openai, VexoBrightness::light));
}

TEST(ColorResolve, PackageSubtleSetsSubtleAndChromeOnly)
{
    PackageFolder folder;
    // A single package entry feeds two tokens, subtle and chrome, so a package that sets one
    // changes both.
    folder.writeSemantic("classic", tree("color.background.subtle", "#101010"));
    const auto catalog = folder.loadedCatalog();
    const VexoColors c = VexoStyleResolver(catalog.get()).resolve(VexoBrightness::light, VexoThemeStyle::classic);
    const VexoColors legacy = VexoColors::resolveLegacy(VexoThemeStyle::classic, VexoBrightness::light);
    EXPECT_EQ(c.backgroundSubtle.argb(), 0xFF101010u);
    EXPECT_EQ(c.backgroundChrome.argb(), 0xFF101010u);
    // Walks the whole token table, so an entry that leaks into any other token fails with that
    // token's name.
    for (int i = 0; i < kVexoColorTokenCount; ++i) {
        const QString field = VexoColors::tokens()[i].field;
        if (field != "backgroundSubtle" && field != "backgroundChrome") {
            EXPECT_EQ(c.tokenAt(i), legacy.tokenAt(i)) << field.toStdString();
        }
    }
    // The dark tree is empty, so dark keeps the legacy palette.
    EXPECT_EQ(VexoStyleResolver(catalog.get()).resolve(VexoBrightness::dark, VexoThemeStyle::classic),
              VexoColors::resolveLegacy(VexoThemeStyle::classic, VexoBrightness::dark));
}

TEST(ColorResolve, UnparsableValuesAndSelectionTokensKeepLegacy)
{
    PackageFolder folder;
    // Each entry covers another reason to keep the old colour: danger has a syntax the parser
    // rejects, primary is a number, canvas is an object, and the two selection entries are valid
    // colours that the resolver does not take from packages. Accent is valid and must still be
    // applied, so one bad entry does not discard the rest.
    QJsonObject color{{"action", QJsonObject{{"accent", "rgba(255, 0, 0, 0.5)"}, {"danger", "rgb(10 20 30)"},
                                             {"primary", 12}}},
                      {"text", QJsonObject{{"selection", "#FF0000"}}},
                      {"background", QJsonObject{{"selection", "#FF0000"}, {"canvas", QJsonObject{{"x", 1}}}}}};
    folder.writeSemantic("dawn", QJsonObject{{"color", color}});
    const auto catalog = folder.loadedCatalog();
    const VexoColors c = VexoStyleResolver(catalog.get()).resolve(VexoBrightness::light, VexoThemeStyle::dawn);
    const VexoColors legacy = VexoColors::resolveLegacy(VexoThemeStyle::dawn, VexoBrightness::light);
    EXPECT_EQ(c.actionAccent.a, 0.5);
    EXPECT_EQ(c.actionAccent.r, 1.0);
    EXPECT_EQ(c.actionDanger, legacy.actionDanger);
    EXPECT_EQ(c.actionPrimary, legacy.actionPrimary);
    EXPECT_EQ(c.backgroundCanvas, legacy.backgroundCanvas);
    EXPECT_EQ(c.textSelection, legacy.textSelection);
    EXPECT_EQ(c.backgroundSelection, legacy.backgroundSelection);
}

TEST(ColorLerp, SwitchesIdentityAtHalfAndBlendsChannels)
{
    const VexoColors a = VexoColors::resolveLegacy(VexoThemeStyle::classic, VexoBrightness::light);
    const VexoColors b = VexoColors::resolveLegacy(VexoThemeStyle::gold, VexoBrightness::dark);
    // Without a target palette the result is the start palette, however large the fraction is.
    EXPECT_EQ(a.lerp(nullptr, 0.7), a);
    const VexoColors early = a.lerp(&b, 0.49);
    EXPECT_EQ(early.style, VexoThemeStyle::classic);
    EXPECT_EQ(early.brightness, VexoBrightness::light);
    // Style and brightness cannot be blended, so they switch as a whole: 0.49 still gives classic
    // light, while exactly 0.5 already gives gold dark.
    const VexoColors mid = a.lerp(&b, 0.5);
    EXPECT_EQ(mid.style, VexoThemeStyle::gold);
    EXPECT_EQ(mid.brightness, VexoBrightness::dark);
    // NaN fails every comparison, so it must end up on a defined side, here the target's.
    EXPECT_EQ(a.lerp(&b, std::nan("")).style, VexoThemeStyle::gold);
    for (int i = 0; i < kVexoColorTokenCount; ++i) {
        const VexoColor &x = a.tokenAt(i);
        const VexoColor &y = b.tokenAt(i);
        // At 0.5 each channel is the plain average, and alpha is blended on its own in the same
        // way, without weighting the colours by it.
        EXPECT_DOUBLE_EQ(mid.tokenAt(i).r, (x.r + y.r) / 2);
        EXPECT_DOUBLE_EQ(mid.tokenAt(i).a, (x.a + y.a) / 2);
    }
}

TEST(ToneColors, TriplesFollowTheToneTable)
{
    const VexoColors c = VexoColors::resolveLegacy(VexoThemeStyle::classic, VexoBrightness::light);
    const auto warning = VexoToneColors::resolve(c, VexoTone::warning);
    EXPECT_EQ(warning.border, c.statusWarningBorder);
    // Warning is the tone with a border of its own. For accent, success and danger below, the
    // border equals the background and so does not stand out.
    EXPECT_NE(warning.border, warning.background);
    for (const VexoTone tone : {VexoTone::accent, VexoTone::success, VexoTone::danger}) {
        const auto t = VexoToneColors::resolve(c, tone);
        EXPECT_EQ(t.border, t.background);
    }
    const auto neutral = VexoToneColors::resolve(c, VexoTone::neutral);
    // Neutral takes its colours from the general text and border tokens, not from the status
    // colours.
    EXPECT_EQ(neutral.foreground, c.textSecondary);
    EXPECT_EQ(neutral.border, c.borderDefault);
    EXPECT_EQ(VexoToneColors::resolve(c, VexoTone::danger).foreground, c.statusDangerText);
}

} // namespace
