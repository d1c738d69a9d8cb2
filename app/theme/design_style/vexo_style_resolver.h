#pragma once

#include "theme/design_style/vexo_design_style_id.h"
#include "theme/design_style/vexo_design_style_package.h"
#include "theme/vexo_colors.h"
#include "theme/vexo_effects.h"
#include "theme/vexo_foundation.h"
#include "theme/vexo_type_scale.h"

namespace vexo {

class VexoDesignStyleCatalog;

// Lays a style's package over the built-in tokens, key by key. Without a catalog (or before it
// has loaded) every token is the built-in value.
class VexoStyleResolver
{
public:
    explicit VexoStyleResolver(const VexoDesignStyleCatalog *catalog) : m_catalog(catalog) {}

    [[nodiscard]] VexoColors resolve(VexoBrightness brightness, VexoThemeStyle style) const;
    [[nodiscard]] VexoFoundation resolveFoundation(VexoBrightness brightness, VexoThemeStyle style) const;
    [[nodiscard]] VexoTypeScale resolveTypeScale(VexoBrightness brightness, VexoThemeStyle style) const;
    [[nodiscard]] VexoEffects resolveEffects(VexoBrightness brightness, VexoThemeStyle style) const;
    [[nodiscard]] VexoStylePresentation presentationOf(VexoDesignStyleId id) const;

    [[nodiscard]] const VexoDesignStylePackage *packageOf(VexoThemeStyle style) const;

private:
    const VexoDesignStyleCatalog *m_catalog;
};

} // namespace vexo
