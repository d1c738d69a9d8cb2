#pragma once

#include "theme/design_style/vexo_design_style_id.h"

#include <QString>

#include <optional>

namespace vexo {

class VexoDesignStyleCatalog;

enum class VexoMediaFit { cover, contain };

// A style's desktop background picture and how it is shown; immutable.
struct VexoStyleMedia
{
    QString packId;                       // empty when no package is loaded
    std::optional<QString> desktopSource; // trimmed, never empty when present
    double opacity = 1.0;
    VexoMediaFit fit = VexoMediaFit::cover;

    [[nodiscard]] bool hasDesktopBackground() const;
    [[nodiscard]] bool isNetworkSource() const;
    // "assets/theme_backgrounds/<packId>/<file>" for a local source of a loaded package.
    [[nodiscard]] std::optional<QString> assetPath() const;
    [[nodiscard]] QString suggestedCacheName() const;

    bool operator==(const VexoStyleMedia &) const = default;
};

[[nodiscard]] VexoStyleMedia resolveVexoStyleMedia(VexoBrightness brightness, VexoThemeStyle style,
                                                   const VexoDesignStyleCatalog *catalog);

} // namespace vexo
