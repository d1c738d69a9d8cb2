#pragma once

#include "theme/design_style/vexo_box_shadow.h"
#include "theme/design_style/vexo_design_style_id.h"

#include <QStringList>

namespace vexo {

// The shadow lists of elevation and glow; immutable. Shadows are never blended.
struct VexoEffects
{
    VexoBrightness brightness = VexoBrightness::light;
    VexoShadowList card;
    VexoShadowList floating;
    VexoShadowList overlay;
    VexoShadowList window;
    VexoShadowList glowConnected;
    VexoShadowList glowListening;
    VexoShadowList glowRecording;

    // The built-in set of a brightness.
    [[nodiscard]] static const VexoEffects &builtIn(VexoBrightness brightness);
    // The six package keys, in field order ("window" has none).
    [[nodiscard]] static const QStringList &packageKeys();
    [[nodiscard]] VexoShadowList *listForKey(const QString &key);
    [[nodiscard]] VexoEffects lerp(const VexoEffects *other, double t) const;

    bool operator==(const VexoEffects &) const = default;
};

// Colours of the on-screen keyboard; registered with the theme, read by nothing yet.
struct VexoIosKeyboardColors
{
    VexoBrightness brightness = VexoBrightness::light;
    VexoColor background;
    VexoColor key;
    VexoColor specialKey;
    VexoColor accent;

    [[nodiscard]] static VexoIosKeyboardColors forBrightness(VexoBrightness brightness);
    [[nodiscard]] VexoIosKeyboardColors lerp(const VexoIosKeyboardColors *other, double t) const;

    bool operator==(const VexoIosKeyboardColors &) const = default;
};

} // namespace vexo
