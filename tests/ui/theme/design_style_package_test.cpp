/*
 * Checks how design-style names and package JSON become ids, values and loaded packages. The
 * lookup tests build a package in memory with packageFrom. The catalog tests go through
 * VexoDesignStyleCatalog instead, reading either a PackageFolder written for the test or the
 * bundled assets, and they call ensureLoaded before peek, which gives null until then. One test
 * swaps in its own Qt message handler and gathers the warnings in a shared list, which it clears
 * first.
 */
#include "theme/design_style/vexo_design_style_loader.h"
#include "theme/design_style/vexo_style_resolver.h"

#include "theme_test_support.h"

#include "common/wire_tree.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::PackageFolder;
using vexo::test::tree;

namespace {

// A package read from root the way the catalog reads a file.
VexoDesignStylePackage packageFrom(VexoDesignStyleId id, const QJsonObject &root)
{
    auto tree = std::make_shared<const json::WireTree>(*json::WireTree::parse(QJsonDocument(root).toJson()));
    // Taken before the call below on purpose: the order in which arguments are evaluated is
    // unspecified, so reading the root inside that call could meet an already moved-from pointer.
    const json::WireValue value = tree->root();
    return VexoDesignStylePackage::fromJson(id, json::WireDocument(std::move(tree), value));
}

// Global because a Qt message handler is a plain function pointer and cannot carry captured state.
QStringList capturedWarnings;

void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Other message types are dropped, so the number of entries can be compared with the number of
    // packages that failed.
    if (type == QtWarningMsg)
        capturedWarnings << message;
}

TEST(StyleIds, NamesAliasesAndCodes)
{
    EXPECT_EQ(designStyleFromId("vexoMinimal"), VexoDesignStyleId::classic);
    // An id that matches nothing gives classic, not an error. The hyphenated and the camel-case
    // spelling lead to the same id.
    EXPECT_EQ(designStyleFromId("nothing"), VexoDesignStyleId::classic);
    EXPECT_EQ(designStyleFromId("golden-liquid-glass"), VexoDesignStyleId::goldenLiquidGlass);
    EXPECT_EQ(designStyleFromId("goldenLiquidGlass"), VexoDesignStyleId::goldenLiquidGlass);
    EXPECT_EQ(designStyleAssetPath(VexoDesignStyleId::glassMorphism), "assets/design_styles/glass-morphism.json");
    // This lookup is strict where designStyleFromId is lenient: a capital letter or no id at all
    // gives nullopt, and the caller has to choose the default.
    EXPECT_EQ(styleFromDesignPackId(QString("Classic")), std::nullopt);
    EXPECT_EQ(styleFromDesignPackId(QString("vexo-minimal")), VexoThemeStyle::classic);
    EXPECT_EQ(styleFromDesignPackId(QString("glassMorphism")), VexoThemeStyle::glassMorphism);
    EXPECT_EQ(styleFromDesignPackId(std::nullopt), std::nullopt);
    // Names, unlike pack ids, match in upper case too and always end in a style: classic for a
    // missing or unknown name.
    EXPECT_EQ(styleFromName(QString("GOLDGLASS")), VexoThemeStyle::goldenLiquidGlass);
    EXPECT_EQ(styleFromName(QString("OAI")), VexoThemeStyle::openai);
    EXPECT_EQ(styleFromName(std::nullopt), VexoThemeStyle::classic);
    EXPECT_EQ(styleFromName(QString("no-such-style")), VexoThemeStyle::classic);
    EXPECT_EQ(stylePackId(VexoThemeStyle::goldenLiquidGlass), "golden-liquid-glass");
    // The two enums must keep equal numbers, so a style added to one needs the same value in the
    // other.
    for (const VexoThemeStyle s : allVexoThemeStyles())
        EXPECT_EQ(int(styleDesignPack(s)), int(s));
}

TEST(StylePackage, MetaAndSchemesAreReadTolerantly)
{
    // Without a usable _meta object the pack id comes from the id the package was read for.
    const auto noMeta = packageFrom(VexoDesignStyleId::gold, QJsonObject{});
    EXPECT_EQ(noMeta.stylePackId(), "gold");
    const auto listMeta = packageFrom(VexoDesignStyleId::gold, QJsonObject{{"_meta", QJsonArray{1}}});
    EXPECT_EQ(listMeta.stylePackId(), "gold");
    // A number is accepted as an id and turned into text, as the family table does below with 3.
    const auto numberId = packageFrom(
        VexoDesignStyleId::gold, QJsonObject{{"_meta", QJsonObject{{"stylePackId", 7}}}});
    EXPECT_EQ(numberId.stylePackId(), "7");

    // The light scheme exists but has no semantic part, which must read as an empty map, while the
    // dark scheme beside it still works.
    const QJsonObject root{{"schemes", QJsonObject{{"light", QJsonObject{{"other", 1}}},
                                                   {"dark", QJsonObject{{"semantic", tree("color.text.primary", "#fff")}}},
                                                   {"family", QJsonObject{{"interface", "Inter"}, {"n", 3}}}}}};
    const auto p = packageFrom(VexoDesignStyleId::ink, root);
    EXPECT_EQ(p.lightSemantic().size(), 0);
    EXPECT_FALSE(p.semanticAt("color.text.primary", BrightnessScheme::light).has_value());
    // The short form doubles each digit and is fully opaque: #fff becomes 0xFFFFFFFF.
    EXPECT_EQ(p.resolveColor("color.text.primary", BrightnessScheme::dark)->argb(), 0xFFFFFFFFu);
    EXPECT_EQ(p.family().value("n"), "3");
    EXPECT_FALSE(p.presentation().isLiquidGlass());
}

TEST(StylePackage, DottedLookupWalksOnlyObjects)
{
    const QJsonObject light = tree("color.text", QJsonObject{{"primary", "#000"}});
    const auto p = packageFrom(
        VexoDesignStyleId::classic,
        QJsonObject{{"schemes", QJsonObject{{"light", QJsonObject{{"semantic", light}}}}}});
    // A path may stop at an inner object and return it as a map, but the typed lookups below then
    // give nothing, since an object is neither a colour nor a number.
    const auto object = p.semanticAt("color.text", BrightnessScheme::light);
    ASSERT_TRUE(object.has_value());
    EXPECT_TRUE(object->isMap());
    EXPECT_FALSE(p.resolveColor("color.text", BrightnessScheme::light).has_value());
    // The path goes one step past the text "#000", which has no members to look in.
    EXPECT_FALSE(p.semanticAt("color.text.primary.x", BrightnessScheme::light).has_value());
    // The empty part between the two dots is a name that is not there; it is not skipped.
    EXPECT_FALSE(p.semanticAt("color..text", BrightnessScheme::light).has_value());
    EXPECT_FALSE(p.resolveDouble("color.text", BrightnessScheme::light).has_value());
}

TEST(StyleCatalog, MissingAndBrokenPackagesAreLoggedAndSkipped)
{
    PackageFolder folder;
    // All packages start out valid, so exactly the three spoiled below can fail: one file missing,
    // one with a list as its root, one that is not JSON.
    for (const VexoDesignStyleId id : allVexoDesignStyleIds())
        folder.writeSemantic(designStylePackId(id), {});
    QFile::remove(folder.dir.filePath("assets/design_styles/paper.json"));
    // Valid JSON, so it gets past the parser and fails on the type of its root.
    folder.writeRaw("ink", "[1, 2]");
    folder.writeRaw("gold", "{ not json");

    capturedWarnings.clear();
    const auto previous = qInstallMessageHandler(captureWarnings);
    VexoDesignStyleCatalog catalog(folder.dir.path() + "/");
    EXPECT_EQ(catalog.peek(VexoDesignStyleId::classic), nullptr); // nothing before loading
    catalog.ensureLoaded();
    // Restored before the first check after loading, because a failing ASSERT returns at once and
    // would leave the handler in place for later tests.
    qInstallMessageHandler(previous);

    EXPECT_EQ(catalog.peek(VexoDesignStyleId::paper), nullptr);
    EXPECT_EQ(catalog.peek(VexoDesignStyleId::ink), nullptr);
    EXPECT_EQ(catalog.peek(VexoDesignStyleId::gold), nullptr);
    EXPECT_NE(catalog.peek(VexoDesignStyleId::classic), nullptr);
    EXPECT_NE(catalog.peek(VexoDesignStyleId::glassMorphism), nullptr);
    // One warning for each spoiled package and none for the rest.
    ASSERT_EQ(capturedWarnings.size(), 3);
    EXPECT_TRUE(capturedWarnings.join('\n').contains("VexoDesignStyleCatalog: failed to load paper: "));
    EXPECT_TRUE(capturedWarnings.join('\n').contains("design-style root must be object"));

    // Loading happens once: a package that appears later is not read.
    folder.writeSemantic("paper", {});
    catalog.ensureLoaded();
    EXPECT_EQ(catalog.peek(VexoDesignStyleId::paper), nullptr);
}

TEST(StyleCatalog, BundledPackagesAllLoad)
{
    VexoDesignStyleCatalog catalog;
    catalog.ensureLoaded();
    for (const VexoDesignStyleId id : allVexoDesignStyleIds()) {
        const VexoDesignStylePackage *p = catalog.peek(id);
        // ASSERT, since the pointer is dereferenced in the next lines.
        ASSERT_NE(p, nullptr) << designStylePackId(id).toStdString();
        EXPECT_EQ(p->stylePackId(), designStylePackId(id));
        EXPECT_GT(p->lightSemantic().size(), 0);
        EXPECT_GT(p->darkSemantic().size(), 0);
    }
}

// Every style and brightness resolves each token from its own package, never by falling back:
// a package value that does not parse would silently show the legacy colour.
TEST(StyleCatalog, BundledPackagesSetEveryKeyWithUsableValues)
{
    VexoDesignStyleCatalog catalog;
    catalog.ensureLoaded();
    for (const VexoDesignStyleId id : allVexoDesignStyleIds()) {
        const VexoDesignStylePackage *p = catalog.peek(id);
        ASSERT_NE(p, nullptr);
        for (const BrightnessScheme scheme : {BrightnessScheme::light, BrightnessScheme::dark}) {
            const std::string where = designStylePackId(id).toStdString() +
                                      (scheme == BrightnessScheme::dark ? " dark " : " light ");
            for (const auto &token : VexoColors::tokens()) {
                // A token with an empty key has nothing to look up in a package.
                if (!token.packageKey.isEmpty()) {
                    EXPECT_TRUE(p->resolveColor(token.packageKey, scheme)) << where << token.packageKey.toStdString();
                }
            }
            for (const QString &key : VexoEffects::packageKeys()) {
                const auto v = p->semanticAt(key, scheme);
                ASSERT_TRUE(v) << where << key.toStdString();
                // The parser hands back its fallback when a text is unusable, so the fallback here
                // is a shadow no package would plausibly contain. Getting it back means the value
                // did not parse. A value of "none" gives an empty list, which differs from it and
                // passes.
                const VexoShadowList sentinel{VexoShadow{VexoColor{1, 1, 0, 1}, {99, 99}, 99, 0}};
                EXPECT_NE(parseVexoBoxShadows(v->toString(), sentinel), sentinel) << where << key.toStdString();
            }
            for (int r = 0; r < kVexoTypeRoleCount; ++r)
                EXPECT_TRUE(p->resolveTypeStyle(typeRoleName(VexoTypeRole(r)), scheme)) << where;
        }
    }
}

} // namespace
