/*
 * Maps the two style enumerations to their texts and back through one shared table. An
 * enumerator's integer value is its row index, so the enumerations, the table and the style count
 * must change together and keep the same order. Parsing is exact; styleFromDesignPackId reports
 * unknown text as empty, while styleFromName and designStyleFromId settle on classic.
 */
#include "theme/design_style/vexo_design_style_id.h"

namespace vexo {

namespace {

// The texts of one style. The name is what the appearance controller saves, and the pack id also
// forms the asset's file name.
struct StyleRow
{
    const char *name;
    const char *label;
    const char *code;
    const char *packId;
};

// Labels are identifiers shown only in the developer gallery.
constexpr StyleRow kStyles[kVexoStyleCount] = {
    {"classic", "经典", "CLASSIC", "classic"},
    {"dawn", "晕染", "DAWN", "dawn"},
    {"ink", "墨", "INK", "ink"},
    {"paper", "纸感", "PAPER", "paper"},
    {"gold", "鎏金", "GOLD", "gold"},
    {"goldenLiquidGlass", "金色液体玻璃", "GOLDGLASS", "golden-liquid-glass"},
    {"openai", "OpenAI", "OAI", "openai"},
    {"robinhood", "Robinhood", "HOOD", "robinhood"},
    {"material3", "Material 3", "M3", "material3"},
    {"glassMorphism", "Glass Morphism", "GLASSMORPH", "glass-morphism"},
};

// The index must lie within 0 to kVexoStyleCount - 1.
const StyleRow &row(int index) { return kStyles[index]; }

} // namespace

const std::array<VexoThemeStyle, kVexoStyleCount> &allVexoThemeStyles()
{
    // Built once, on the first call. The cast works because the enumerators count up from 0
    // without gaps.
    static const std::array<VexoThemeStyle, kVexoStyleCount> all = [] {
        std::array<VexoThemeStyle, kVexoStyleCount> a{};
        for (int i = 0; i < kVexoStyleCount; ++i)
            a[i] = static_cast<VexoThemeStyle>(i);
        return a;
    }();
    return all;
}

const std::array<VexoDesignStyleId, kVexoStyleCount> &allVexoDesignStyleIds()
{
    static const std::array<VexoDesignStyleId, kVexoStyleCount> all = [] {
        std::array<VexoDesignStyleId, kVexoStyleCount> a{};
        for (int i = 0; i < kVexoStyleCount; ++i)
            a[i] = static_cast<VexoDesignStyleId>(i);
        return a;
    }();
    return all;
}

QString styleName(VexoThemeStyle style) { return QString::fromLatin1(row(int(style)).name); }
// Labels hold Chinese text and need UTF-8; the other columns are plain ASCII.
QString styleLabel(VexoThemeStyle style) { return QString::fromUtf8(row(int(style)).label); }
QString styleCode(VexoThemeStyle style) { return QString::fromLatin1(row(int(style)).code); }
QString stylePackId(VexoThemeStyle style) { return QString::fromLatin1(row(int(style)).packId); }

// Goes through the pack id text, not a cast; each pack id in the table leads back to the
// enumerator of the same row.
VexoDesignStyleId styleDesignPack(VexoThemeStyle style) { return designStyleFromId(stylePackId(style)); }

std::optional<VexoThemeStyle> styleFromDesignPackId(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString &t = *text;
    // Neither spelling has a row in the table, so both are mapped to classic here.
    if (t == u"vexo-minimal" || t == u"vexoMinimal")
        return VexoThemeStyle::classic;
    for (int i = 0; i < kVexoStyleCount; ++i) {
        // The multi-word glass styles are also accepted under their enumeration name.
        if (t == QLatin1String(row(i).packId) || t == QLatin1String(row(i).name))
            return static_cast<VexoThemeStyle>(i);
    }
    return std::nullopt;
}

VexoThemeStyle styleFromName(const std::optional<QString> &text)
{
    if (!text)
        return VexoThemeStyle::classic;
    if (const auto byPack = styleFromDesignPackId(text))
        return *byPack;
    // Pack ids and names were already tried by the lookup above, so what this loop adds is the
    // code: "GOLDGLASS" gives goldenLiquidGlass.
    for (int i = 0; i < kVexoStyleCount; ++i) {
        if (*text == QLatin1String(row(i).name) || *text == QLatin1String(row(i).code))
            return static_cast<VexoThemeStyle>(i);
    }
    return VexoThemeStyle::classic;
}

QString designStyleName(VexoDesignStyleId id) { return QString::fromLatin1(row(int(id)).name); }
QString designStylePackId(VexoDesignStyleId id) { return QString::fromLatin1(row(int(id)).packId); }

// The path is relative, such as assets/design_styles/golden-liquid-glass.json; the catalog puts
// its root in front.
QString designStyleAssetPath(VexoDesignStyleId id)
{
    return QStringLiteral("assets/design_styles/") + designStylePackId(id) + QStringLiteral(".json");
}

// Accepts the same texts as styleFromDesignPackId, so a code such as "GOLDGLASS" is not recognised
// and gives classic.
VexoDesignStyleId designStyleFromId(const QString &text)
{
    if (text == u"vexo-minimal" || text == u"vexoMinimal")
        return VexoDesignStyleId::classic;
    for (int i = 0; i < kVexoStyleCount; ++i) {
        if (text == QLatin1String(row(i).packId) || text == QLatin1String(row(i).name))
            return static_cast<VexoDesignStyleId>(i);
    }
    return VexoDesignStyleId::classic;
}

} // namespace vexo
