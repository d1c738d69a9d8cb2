/*
 * Builds the colours, foundation values, type scale and effects of a style by starting from a
 * complete built-in set and replacing just the entries its package defines. The resolve methods
 * share one path: take the fallback, look the package up through packageOf, return the fallback
 * unchanged if there is none, otherwise turn the brightness into a scheme and overlay the values
 * key by key. A package may therefore be partial, and callers still get a full set. Nothing is
 * cached here, so a package that appears in the catalog later is picked up by the next call.
 */
#include "theme/design_style/vexo_style_resolver.h"

#include "common/json_text_form.h"
#include "theme/design_style/vexo_design_style_loader.h"

namespace vexo {

// Returns null both without a catalog and when peek finds no package, so callers need one test for
// the two cases. The resolve methods use the pointer within the call and do not keep it.
const VexoDesignStylePackage *VexoStyleResolver::packageOf(VexoThemeStyle style) const
{
    return m_catalog ? m_catalog->peek(styleDesignPack(style)) : nullptr;
}

VexoColors VexoStyleResolver::resolve(VexoBrightness brightness, VexoThemeStyle style) const
{
    VexoColors colors = VexoColors::resolveLegacy(style, brightness);
    const VexoDesignStylePackage *package = packageOf(style);
    if (!package)
        return colors;
    const BrightnessScheme scheme = schemeFor(brightness);
    const auto &tokens = VexoColors::tokens();
    for (int i = 0; i < tokens.size(); ++i) {
        // Tokens with an empty key, such as backgroundSelection, keep their legacy colour. Two
        // tokens may share a key: backgroundSubtle and backgroundChrome both read
        // "color.background.subtle", so a package that sets it gives both the same colour.
        if (tokens[i].packageKey.isEmpty())
            continue;
        if (const auto c = package->resolveColor(tokens[i].packageKey, scheme))
            colors.tokenAt(i) = *c;
    }
    colors.style = style;
    colors.designPack = styleDesignPack(style);
    colors.brightness = brightness;
    return colors;
}

VexoFoundation VexoStyleResolver::resolveFoundation(VexoBrightness brightness, VexoThemeStyle style) const
{
    VexoFoundation f = VexoFoundation::fallback(style, brightness);
    const VexoDesignStylePackage *package = packageOf(style);
    if (!package)
        return f;
    const BrightnessScheme scheme = schemeFor(brightness);
    const auto &keys = VexoFoundation::keys();
    // The position in keys() is also the position setValueAt expects, so the key list and the
    // value order must stay in step.
    for (int i = 0; i < keys.size(); ++i) {
        if (const auto v = package->resolveDouble(keys[i], scheme))
            f.setValueAt(i, *v);
    }
    return f;
}

VexoTypeScale VexoStyleResolver::resolveTypeScale(VexoBrightness brightness, VexoThemeStyle style) const
{
    VexoTypeScale scale = VexoTypeScale::fallback(style, brightness);
    const VexoDesignStylePackage *package = packageOf(style);
    if (!package)
        return scale;
    // Unlike the roles and rhythm values below, both families are taken from the package without a
    // check for a missing value.
    scale.uiFamily = package->resolvePrimaryFontFamily(false);
    scale.monoFamily = package->resolvePrimaryFontFamily(true);
    const BrightnessScheme scheme = schemeFor(brightness);
    for (int i = 0; i < kVexoTypeRoleCount; ++i) {
        if (auto s = package->resolveTypeStyle(typeRoleName(VexoTypeRole(i)), scheme))
            scale.roles[i] = *s;
    }
    // Pairs each key with the member it fills, so one loop handles all four; a new rhythm value
    // needs just a row here.
    const struct
    {
        const char *key;
        double VexoTypeScale::*member;
    } rhythm[] = {{"type.rhythm.tight", &VexoTypeScale::rhythmTight},
                  {"type.rhythm.heading", &VexoTypeScale::rhythmHeading},
                  {"type.rhythm.body", &VexoTypeScale::rhythmBody},
                  {"type.rhythm.reading", &VexoTypeScale::rhythmReading}};
    for (const auto &r : rhythm) {
        if (const auto v = package->resolveDouble(QString::fromLatin1(r.key), scheme))
            scale.*(r.member) = *v;
    }
    return scale;
}

VexoEffects VexoStyleResolver::resolveEffects(VexoBrightness brightness, VexoThemeStyle style) const
{
    const VexoEffects &builtIn = VexoEffects::builtIn(brightness);
    const VexoDesignStylePackage *package = packageOf(style);
    if (!package)
        return builtIn;
    VexoEffects effects = builtIn;
    const BrightnessScheme scheme = schemeFor(brightness);
    for (const QString &key : VexoEffects::packageKeys()) {
        const auto value = package->semanticAt(key, scheme);
        if (!value)
            continue;
        // Not null, because the key comes from packageKeys(). The list still holds the built-in
        // shadows when it is passed to the parser, and the parser's result then replaces it.
        VexoShadowList *list = effects.listForKey(key);
        *list = parseVexoBoxShadows(json::textForm(*value), *list);
    }
    effects.window = builtIn.window;
    return effects;
}

VexoStylePresentation VexoStyleResolver::presentationOf(VexoDesignStyleId id) const
{
    if (m_catalog) {
        if (const VexoDesignStylePackage *package = m_catalog->peek(id))
            return package->presentation();
    }
    return VexoStylePresentation::forId(id);
}

} // namespace vexo
