#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vexo {

// The theme style a user chooses; the order is the order of every list of styles.
enum class VexoThemeStyle {
    classic,
    dawn,
    ink,
    paper,
    gold,
    goldenLiquidGlass,
    openai,
    robinhood,
    material3,
    glassMorphism,
};

// The identifier of a style package; same names and order as VexoThemeStyle.
enum class VexoDesignStyleId {
    classic,
    dawn,
    ink,
    paper,
    gold,
    goldenLiquidGlass,
    openai,
    robinhood,
    material3,
    glassMorphism,
};

// Selects the semantic tree of a package.
enum class BrightnessScheme { light, dark };

enum class VexoBrightness { light, dark };

inline constexpr int kVexoStyleCount = 10;

[[nodiscard]] const std::array<VexoThemeStyle, kVexoStyleCount> &allVexoThemeStyles();
[[nodiscard]] const std::array<VexoDesignStyleId, kVexoStyleCount> &allVexoDesignStyleIds();

[[nodiscard]] inline BrightnessScheme schemeFor(VexoBrightness b)
{
    return b == VexoBrightness::dark ? BrightnessScheme::dark : BrightnessScheme::light;
}

// VexoThemeStyle members.
[[nodiscard]] QString styleName(VexoThemeStyle style);
[[nodiscard]] QString styleLabel(VexoThemeStyle style);
[[nodiscard]] QString styleCode(VexoThemeStyle style);
[[nodiscard]] QString stylePackId(VexoThemeStyle style);
[[nodiscard]] VexoDesignStyleId styleDesignPack(VexoThemeStyle style);
// Exact, case-sensitive pack ids and their older aliases; nothing for anything else.
[[nodiscard]] std::optional<VexoThemeStyle> styleFromDesignPackId(const std::optional<QString> &text);
// Never fails: pack id, then name or code, else classic.
[[nodiscard]] VexoThemeStyle styleFromName(const std::optional<QString> &text);

// VexoDesignStyleId members.
[[nodiscard]] QString designStyleName(VexoDesignStyleId id);
[[nodiscard]] QString designStylePackId(VexoDesignStyleId id);
[[nodiscard]] QString designStyleAssetPath(VexoDesignStyleId id);
[[nodiscard]] VexoDesignStyleId designStyleFromId(const QString &text);

} // namespace vexo
