/*
 * Checks how package values turn into metrics, type roles and shadows, and what remains when a
 * value is missing or unusable. Most package tests write JSON into a PackageFolder, load a catalog
 * from it and ask a VexoStyleResolver for the record of one brightness and style. The expected
 * results mix package values with built-in ones, so the tests also fix where the fallback applies:
 * per metric, per type role or per shadow list. The parsers and the lerp functions are tested
 * directly, without a package.
 */
#include "theme/design_style/vexo_style_resolver.h"

#include "theme_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vexo;
using vexo::test::PackageFolder;
using vexo::test::tree;

namespace {

// Joins two JSON trees so that several dotted keys can go into one package. The first argument is
// a copy, so the caller's object stays as it was.
QJsonObject merge(QJsonObject a, const QJsonObject &b)
{
    for (auto it = b.begin(); it != b.end(); ++it) {
        // Only two objects are merged deeper; in every other case the value from b replaces the
        // one in a. For type.rhythm.body and type.rhythm.reading both sides hold an object at type
        // and at rhythm, so both leaves survive.
        if (a.value(it.key()).isObject() && it.value().isObject())
            a[it.key()] = merge(a.value(it.key()).toObject(), it.value().toObject());
        else
            a[it.key()] = it.value();
    }
    return a;
}

TEST(Foundation, PackageNumbersAndNumericTextsOverrideByScheme)
{
    PackageFolder folder;
    // One value is a number and one a numeric text; both are accepted. The two added below, a word
    // and an object, are not, and those metrics keep their built-in 0 and 3.
    QJsonObject light = merge(tree("shape.controlDefault", 10), tree("space.insetCard", "18"));
    light = merge(light, tree("space.none", "wide"));
    light = merge(light, tree("stroke.focusRing", QJsonObject{{"v", 2}}));
    folder.writeSemantic("classic", light);
    const auto catalog = folder.loadedCatalog();
    const VexoStyleResolver resolver(catalog.get());
    const VexoFoundation l = resolver.resolveFoundation(VexoBrightness::light, VexoThemeStyle::classic);
    EXPECT_EQ(l.shapeControlDefault, 10);
    EXPECT_EQ(l.spaceInsetCard, 18);
    EXPECT_EQ(l.spaceNone, 0);
    EXPECT_EQ(l.strokeFocusRing, 3);
    // The package sets only the light scheme. Dark gets its built-in values and does not borrow
    // the light 10 and 18.
    const VexoFoundation d = resolver.resolveFoundation(VexoBrightness::dark, VexoThemeStyle::classic);
    EXPECT_EQ(d.shapeControlDefault, 12);
    EXPECT_EQ(d.spaceInsetCard, 16);
    // A style whose package is missing gets the built-in record.
    EXPECT_EQ(resolver.resolveFoundation(VexoBrightness::dark, VexoThemeStyle::gold),
              VexoFoundation::fallback(VexoThemeStyle::gold, VexoBrightness::dark));
}

TEST(Foundation, KeysCoverEveryMetricInOrder)
{
    const auto &keys = VexoFoundation::keys();
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(keys.size(), kVexoFoundationMetricCount);
    EXPECT_EQ(keys.first(), "shape.square");
    // Fixed positions matter because valueAt takes an index into this list: a key moved without
    // its metric would read another value.
    EXPECT_EQ(keys.at(12), "space.insetCard");
    EXPECT_EQ(keys.last(), "icon.prominent");
    EXPECT_EQ(VexoFoundation::fallback().valueAt(keys.indexOf("geometry.contentWorkspace")), 1280);
}

TEST(Foundation, LerpIsUnclampedAndSwitchesIdentityAtHalf)
{
    VexoFoundation a = VexoFoundation::fallback();
    VexoFoundation b = VexoFoundation::fallback(VexoThemeStyle::ink, VexoBrightness::dark);
    b.spaceInsetCard = 24;
    // 16 + (24 - 16) * 0.25 is 18. At 1.5 the same formula runs past the end and gives 28.
    EXPECT_EQ(a.lerp(&b, 0.25).spaceInsetCard, 18);
    EXPECT_EQ(a.lerp(&b, 1.5).spaceInsetCard, 28);
    EXPECT_EQ(a.lerp(&b, 0.25).style, VexoThemeStyle::classic);
    // A style cannot be blended, so it switches, and exactly 0.5 already belongs to the target.
    EXPECT_EQ(a.lerp(&b, 0.5).style, VexoThemeStyle::ink);
    // With nothing to blend towards the record is returned unchanged, whatever the position.
    EXPECT_EQ(a.lerp(nullptr, 0.9), a);
}

TEST(Foundation, RoleValuesAndMetaLabels)
{
    VexoFoundation f;
    // Moved away from its built-in 0, so that a value found can be told from the 0 given for an
    // unknown role.
    f.spaceNone = 3;
    EXPECT_EQ(VexoFoundationRoleValues::spacing("space.reset.none", f), 3);
    // This is the metric's key and not a role name, so nothing is found and the result is 0.
    EXPECT_EQ(VexoFoundationRoleValues::spacing("space.none", f), 0);
    EXPECT_EQ(VexoFoundationRoleValues::geometry("geometry.safeBottom", f), 0);
    // A spacing role asked for as a shape also gives 0: each function answers only for its own
    // kind.
    EXPECT_EQ(VexoFoundationRoleValues::shape("space.inset.card", f), 0);
    EXPECT_EQ(VexoFoundationRoleValues::shape("shape.container.card", f), 12);
    EXPECT_EQ(VexoFoundationRoleValues::metaLabel(QString::fromUtf8("卡片容器"), 12), QString::fromUtf8("卡片容器 · 12px"));
    EXPECT_EQ(VexoFoundationRoleValues::metaLabel("x", 9999), "x · 9999px");
    // Fractions are kept, while whole numbers such as 12 above are written without a decimal
    // point.
    EXPECT_EQ(VexoFoundationRoleValues::metaLabel("x", 12.5), "x · 12.5px");
    EXPECT_EQ(VexoFoundationRoleValues::metaLabel("x", 0.5), "x · 0.5px");
    EXPECT_EQ(VexoFoundationRoleValues::roles().size(), 28);
    EXPECT_EQ(VexoSpaceMetrics{f}.none(), 3);
    EXPECT_EQ(VexoIconMetrics{f}.inlineSize(), 16);
}

TEST(TypeScale, RoleFromPackageReplacesTheBuiltInRoleWhole)
{
    PackageFolder folder;
    // The line height is given in pixels but stored as a multiple of the font size: 30 / 20 gives
    // the 1.5 checked below.
    QJsonObject light = tree("type.bodyDefault", QJsonObject{{"fontSize", 20}, {"lineHeight", 30}});
    light = merge(light, tree("type.dataValue", QJsonObject{{"fontSize", 12}, {"fontFamily", "$family.data"}}));
    // A font size of 0 cannot be divided by, and the next role has no size at all, so both end up
    // without a height.
    light = merge(light, tree("type.uiLabel", QJsonObject{{"fontSize", 0}, {"lineHeight", 20}}));
    light = merge(light, tree("type.controlLabel", QJsonObject{{"lineHeight", 20}}));
    // Not an object, so this role stays entirely built in.
    light = merge(light, tree("type.headingPage", "not an object"));
    light = merge(light, tree("type.rhythm.body", "1.7"));
    light = merge(light, tree("type.rhythm.reading", "loose"));
    folder.write("classic",
                 QJsonObject{{"schemes", QJsonObject{{"light", QJsonObject{{"semantic", light}}},
                                                     {"family", QJsonObject{{"interface", "Roboto Flex, serif"},
                                                                            {"data", "Consolas"}}}}}});
    const auto catalog = folder.loadedCatalog();
    const VexoTypeScale s = VexoStyleResolver(catalog.get()).resolveTypeScale(VexoBrightness::light, VexoThemeStyle::classic);
    const VexoTextStyle &body = s.bodyDefault();
    EXPECT_EQ(body.fontSize, 20.0);
    EXPECT_EQ(body.height, 1.5);
    // The package gives no weight and no letter spacing. The weight becomes the plain 400 and the
    // spacing stays unset, because a role present in the package is not filled up from the
    // built-in one.
    EXPECT_EQ(body.fontWeight, 400);
    EXPECT_FALSE(body.letterSpacing.has_value());
    // The role names no family, so it uses the interface family, whose first entry "Roboto Flex"
    // maps to the bundled Roboto.
    EXPECT_EQ(body.fontFamily, QString("Roboto"));
    EXPECT_EQ(body.fontFamilyFallback, VexoFontFallbacks::ui());
    // The reference leads to Consolas, which is not a bundled font, so the default monospaced
    // family is used.
    EXPECT_EQ(s.dataValue().fontFamily, QString("JetBrains Mono"));
    EXPECT_EQ(s.dataValue().fontFamilyFallback, VexoFontFallbacks::mono());
    EXPECT_FALSE(s.uiLabel().height.has_value());
    EXPECT_FALSE(s.controlLabel().height.has_value());
    EXPECT_EQ(s.headingPage(), VexoTypeScale::fallback().headingPage());
    EXPECT_EQ(s.rhythmBody, 1.7);
    // "loose" is not a number, so this rhythm stays built in although the body rhythm beside it
    // was replaced.
    EXPECT_EQ(s.rhythmReading, 1.75);
    EXPECT_EQ(s.uiFamily, "Roboto");
    EXPECT_EQ(s.monoFamily, "JetBrains Mono");
}

TEST(TypeScale, PackageWithoutFamilyTableUsesDefaultFamilies)
{
    PackageFolder folder;
    // The package exists and loads but sets nothing, unlike a style whose package is missing.
    folder.writeSemantic("ink", {});
    const auto catalog = folder.loadedCatalog();
    const VexoTypeScale s = VexoStyleResolver(catalog.get()).resolveTypeScale(VexoBrightness::dark, VexoThemeStyle::ink);
    EXPECT_EQ(s.uiFamily, "Inter");
    EXPECT_EQ(s.monoFamily, "JetBrains Mono");
    EXPECT_EQ(s.style, VexoThemeStyle::ink);
    EXPECT_EQ(s.brightness, VexoBrightness::dark);
}

TEST(TypeSyntax, LetterSpacing)
{
    // A small value is a fraction of the font size, so 0.02 * 14 gives 0.28 and -0.5 * 10 gives
    // -5. A larger one such as 1.5 is taken as it stands.
    EXPECT_DOUBLE_EQ(*parseVexoLetterSpacing(0.02, 14), 0.28);
    EXPECT_EQ(parseVexoLetterSpacing(1.5, 14), 1.5);
    EXPECT_EQ(parseVexoLetterSpacing(-0.5, 10), -5.0);
    // Without a font size there is nothing to multiply by, so the value passes through unchanged.
    EXPECT_EQ(parseVexoLetterSpacing(0.5, std::nullopt), 0.5);
    EXPECT_EQ(parseVexoLetterSpacing(0.0, 14), 0.0);
    EXPECT_FALSE(parseVexoLetterSpacing(std::nullopt, 14).has_value());
}

TEST(TypeSyntax, FontWeight)
{
    // Only the exact hundreds and the known lower-case names count. Everything else gives 400
    // without rounding: "650" does not become 600 or 700, "1000" is out of range, and "Bold" fails
    // on its capital.
    const std::pair<const char *, int> cases[] = {{"600", 600}, {"Bold", 400}, {"650", 400}, {"bold", 700},
                                                  {"", 400},    {"450", 400},  {"1000", 400}, {"light", 300},
                                                  {"semibold", 600}, {"heavy", 400}, {"100", 100}};
    for (const auto &[text, weight] : cases)
        EXPECT_EQ(parseVexoFontWeight(text), weight) << text;
}

TEST(TypeSyntax, BundledFontFamilyAndReferences)
{
    EXPECT_EQ(resolveBundledFontFamily("Roboto Flex, serif", false), "Roboto");
    // The list is read from the left, with quotes and spaces removed, and the first bundled family
    // wins. Microsoft YaHei is not bundled, so Inter is chosen.
    EXPECT_EQ(resolveBundledFontFamily("'Microsoft YaHei', Inter", false), "Inter");
    EXPECT_EQ(resolveBundledFontFamily("\"Segoe UI\", system-ui", false), "Inter");
    EXPECT_EQ(resolveBundledFontFamily("\"Segoe UI\", system-ui", true), "JetBrains Mono");
    EXPECT_EQ(resolveBundledFontFamily("inter", false), "Inter"); // not an app font: falls through to the default
    EXPECT_EQ(resolveBundledFontFamily("inter", true), "JetBrains Mono");
    // The empty entry before the comma is skipped.
    EXPECT_EQ(resolveBundledFontFamily(" , \"Oswald\" ", false), "Oswald");
    const QMap<QString, QString> table{{"interface", "Inter"}};
    // A reference to a missing entry falls back to the interface family. If that is missing too
    // the result is empty, and a name without the dollar sign is returned as it is.
    EXPECT_EQ(resolveFamilyRef("$family.display", table), "Inter");
    EXPECT_EQ(resolveFamilyRef("$family.display", {}), "");
    EXPECT_EQ(resolveFamilyRef("Lobster", table), "Lobster");
}

TEST(TypeScale, VariantNamesMapToRoles)
{
    const VexoTypeScale s = VexoTypeScale::fallback();
    // Addresses are compared, not values: forVariant returns a reference to a role inside the
    // scale, so the scale has to outlive it.
    EXPECT_EQ(&s.forVariant("nav"), &s.bodyDefault());
    EXPECT_EQ(&s.forVariant("unknown"), &s.bodyDefault());
    EXPECT_EQ(&s.forVariant("title"), &s.headingHero());
    EXPECT_EQ(&s.forVariant("price"), &s.dataPrice());
    EXPECT_EQ(s.supportingMicro().fontSize, 10.0);
    EXPECT_EQ(AppTheme::monoLabel().fontSize, 10.0);
    EXPECT_EQ(AppTheme::iconXs(), 16);
}

TEST(TypeScale, LerpBlendsRolesAndRhythm)
{
    VexoTypeScale a = VexoTypeScale::fallback();
    VexoTypeScale b = VexoTypeScale::fallback(VexoThemeStyle::gold, VexoBrightness::dark);
    b.roles[std::size_t(VexoTypeRole::bodyDefault)].fontSize = 18;
    b.rhythmBody = 2.0;
    const VexoTypeScale m = a.lerp(&b, 0.5);
    // Halfway between the built-in 14 and 18. The rhythm below is halfway between 1.6 and 2.0.
    EXPECT_EQ(m.bodyDefault().fontSize, 16.0);
    EXPECT_DOUBLE_EQ(m.rhythmBody, 1.8);
    EXPECT_EQ(m.style, VexoThemeStyle::gold);
    EXPECT_EQ(a.lerp(&b, 0.2).style, VexoThemeStyle::classic);
}

// One text for the shadow parser. keepsFallback marks a text that is refused as a whole; the count
// alone could not show that, as the fallback also has one shadow.
struct ShadowCase
{
    const char *text;
    bool keepsFallback;
    int count;
};

TEST(ShadowSyntax, Table)
{
    const VexoShadowList fallback = VexoEffects::builtIn(VexoBrightness::light).card;
    // "none" and blank text are valid and mean no shadow, so they give an empty list and not the
    // fallback. Refused are upper-case "NONE", a length without px, a second shadow after a comma
    // and an unknown colour. Negative and fractional lengths are accepted.
    const ShadowCase cases[] = {{"none", false, 0},
                                {"", false, 0},
                                {"   ", false, 0},
                                {"NONE", true, 1},
                                {"0 2px 8px #000", true, 1},
                                {"0px 1px 2px #000, 0px 2px 4px #111", true, 1},
                                {"0px 2px 8px notacolour", true, 1},
                                {"-1.5px 2px 8px #000", false, 1}};
    for (const auto &c : cases) {
        const VexoShadowList out = parseVexoBoxShadows(c.text, fallback);
        EXPECT_EQ(out.size(), c.count) << c.text;
        if (c.keepsFallback) {
            EXPECT_EQ(out, fallback) << c.text;
        }
    }
    // The commas inside rgba() belong to the colour and do not start a second shadow.
    const VexoShadowList s = parseVexoBoxShadows("0px 2px 8px rgba(0,0,0,0.12)", fallback);
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].offset, QPointF(0, 2));
    EXPECT_EQ(s[0].blurRadius, 8);
    EXPECT_EQ(s[0].spreadRadius, 0);
    EXPECT_EQ(s[0].color.a, 0.12);
    const VexoShadowList glow = parseVexoBoxShadows("0px 0px 12px #0B8A6D66", fallback);
    // In eight-digit hex text the alpha comes last: 66 is 102 of 255, or 0.4. The argb() values
    // elsewhere put it first.
    EXPECT_DOUBLE_EQ(glow[0].color.a, 0x66 / 255.0);
}

TEST(Effects, PackageDepthKeysButNeverWindowOrFixedGetters)
{
    PackageFolder folder;
    // Covers the three outcomes for a depth key: "none" removes the shadow, a valid text replaces
    // it, and an unusable one, added below, keeps the built-in.
    QJsonObject light = merge(tree("depth.card", "none"), tree("depth.floating", "0px 3px 9px #123456"));
    light = merge(light, tree("depth.overlay", "garbage"));
    folder.writeSemantic("gold", light);
    const auto catalog = folder.loadedCatalog();
    const VexoEffects e = VexoStyleResolver(catalog.get()).resolveEffects(VexoBrightness::light, VexoThemeStyle::gold);
    const VexoEffects &builtIn = VexoEffects::builtIn(VexoBrightness::light);
    EXPECT_TRUE(e.card.isEmpty());
    ASSERT_EQ(e.floating.size(), 1);
    EXPECT_EQ(e.floating[0].color.argb(), 0xFF123456u);
    EXPECT_EQ(e.overlay, builtIn.overlay);
    EXPECT_EQ(e.window, builtIn.window);
    // The fixed getters on the colours ignore the package: its card depth is "none", yet
    // shadowBubble still gives the built-in card shadow.
    const VexoColors colors = VexoStyleResolver(catalog.get()).resolve(VexoBrightness::light, VexoThemeStyle::gold);
    EXPECT_EQ(colors.shadowBubble(), builtIn.card);
    EXPECT_EQ(colors.shadowFloat(), builtIn.floating);
    // A resolver without a catalog is allowed and answers with built-in values only.
    EXPECT_EQ(VexoStyleResolver(nullptr).resolveEffects(VexoBrightness::dark, VexoThemeStyle::gold),
              VexoEffects::builtIn(VexoBrightness::dark));
}

TEST(Effects, LerpNeverBlendsShadows)
{
    const VexoEffects &a = VexoEffects::builtIn(VexoBrightness::light);
    const VexoEffects &b = VexoEffects::builtIn(VexoBrightness::dark);
    // The whole set switches from one side to the other, so no shadow list is ever half light and
    // half dark.
    EXPECT_EQ(a.lerp(&b, 0.4), a);
    EXPECT_EQ(a.lerp(&b, 0.6), b);
    const auto ka = VexoIosKeyboardColors::forBrightness(VexoBrightness::light);
    const auto kb = VexoIosKeyboardColors::forBrightness(VexoBrightness::dark);
    EXPECT_EQ(ka.lerp(&kb, 0.6).brightness, VexoBrightness::dark);
    // Keyboard colours do blend, channel by channel, while their brightness flag switches as
    // shadows do.
    EXPECT_DOUBLE_EQ(ka.lerp(&kb, 0.5).key.r, (ka.key.r + kb.key.r) / 2);
}

TEST(Effects, PresentationIsDecidedByIdentifier)
{
    // Has no packages at all, so the answers below can come only from the identifier.
    const VexoStyleResolver none(nullptr);
    EXPECT_TRUE(none.presentationOf(VexoDesignStyleId::goldenLiquidGlass).isLiquidGlass());
    EXPECT_TRUE(none.presentationOf(VexoDesignStyleId::glassMorphism).isLiquidGlass());
    EXPECT_FALSE(none.presentationOf(VexoDesignStyleId::classic).mode.has_value());
    VexoDesignStyleCatalog bundled;
    bundled.ensureLoaded();
    // Loading the real package does not change the answer.
    EXPECT_TRUE(VexoStyleResolver(&bundled).presentationOf(VexoDesignStyleId::goldenLiquidGlass).isLiquidGlass());
}

} // namespace
