/*
 * Extracts from a style file its light and dark semantic trees and its font families, and answers
 * typed lookups on them. The colour, number and text style lookups all go through semanticAt,
 * which walks a dotted key through the tree of the wanted scheme, and then convert the value
 * found. A missing or unusable value comes back as an empty optional, so the caller chooses the
 * default.
 */
#include "theme/design_style/vexo_design_style_package.h"

#include "common/json_read.h"
#include "common/json_text_form.h"
#include "theme/vexo_type_scale.h"

namespace vexo {

namespace {

using json::WireValue;

WireValue semanticTree(const WireValue &schemes, json::Key name)
{
    return json::objectAt(json::objectAt(schemes, name), "semantic");
}

// The families sit beside the light and dark schemes, so both share them. A repeated key keeps its
// last value.
QMap<QString, QString> readFamily(const WireValue &schemes)
{
    QMap<QString, QString> out;
    for (const auto &field : json::objectAt(schemes, "family").fields())
        out.insert(field.key.toString(), json::textForm(field.value));
    return out;
}

} // namespace

VexoStylePresentation VexoStylePresentation::forId(VexoDesignStyleId id)
{
    if (id == VexoDesignStyleId::goldenLiquidGlass || id == VexoDesignStyleId::glassMorphism)
        return {QStringLiteral("liquidGlass")};
    return {};
}

VexoDesignStylePackage VexoDesignStylePackage::fromJson(VexoDesignStyleId id, const json::WireDocument &root)
{
    VexoDesignStylePackage p;
    p.m_id = id;
    const WireValue packId = json::at(json::objectAt(root.value(), "_meta"), "stylePackId");
    p.m_stylePackId = json::isAbsent(packId) ? designStylePackId(id) : json::textForm(packId);
    const WireValue schemes = json::objectAt(root.value(), "schemes");
    p.m_lightSemantic = root.with(semanticTree(schemes, "light"));
    p.m_darkSemantic = root.with(semanticTree(schemes, "dark"));
    p.m_family = readFamily(schemes);
    p.m_presentation = VexoStylePresentation::forId(id);
    return p;
}

std::optional<WireValue> VexoDesignStylePackage::semanticAt(const QString &key, BrightnessScheme scheme) const
{
    WireValue current = scheme == BrightnessScheme::dark ? darkSemantic() : lightSemantic();
    // "type.body" steps into "type" and then "body". Every step needs an object to look in, but
    // the last value may be of any kind, including null, which callers have to expect.
    for (const QString &segment : key.split(u'.')) {
        if (!current.isMap())
            return std::nullopt;
        current = current.value(segment);
        if (current.isUndefined())
            return std::nullopt;
    }
    return current;
}

std::optional<VexoColor> VexoDesignStylePackage::resolveColor(const QString &key, BrightnessScheme scheme) const
{
    const auto value = semanticAt(key, scheme);
    if (!value || value->isNull())
        return std::nullopt;
    // The value goes through its text form, so whatever the CSS parser does not accept ends as no
    // colour.
    return parseVexoCssColor(json::textForm(*value));
}

std::optional<double> VexoDesignStylePackage::resolveDouble(const QString &key, BrightnessScheme scheme) const
{
    const auto value = semanticAt(key, scheme);
    if (!value)
        return std::nullopt;
    if (const auto number = json::realNumberOrNone(*value))
        return number;
    // Numbers written as text count too: " 12.5 " gives 12.5, while "12px" gives nothing.
    if (value->isString()) {
        bool ok = false;
        const double d = value->toString().trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

// An entry that is not an object gives no style at all, whereas missing fields inside an object
// are defaulted or left unset one by one.
std::optional<VexoTextStyle> VexoDesignStylePackage::resolveTypeStyle(const QString &role,
                                                                      BrightnessScheme scheme) const
{
    const auto value = semanticAt(QStringLiteral("type.") + role, scheme);
    if (!value || !value->isMap())
        return std::nullopt;
    const WireValue object = *value;
    VexoTextStyle style;
    style.fontSize = json::realNumberOrNone(json::at(object, "fontSize"));
    const auto lineHeight = json::realNumberOrNone(json::at(object, "lineHeight"));
    const WireValue weight = json::at(object, "fontWeight");
    style.fontWeight = weight.isUndefined() ? 400 : parseVexoFontWeight(json::textForm(weight));
    // The spacing is worked out with the font size, so fontSize has to be read before this line.
    style.letterSpacing = parseVexoLetterSpacing(json::realNumberOrNone(json::at(object, "letterSpacing")), style.fontSize);
    const WireValue familyValue = json::at(object, "fontFamily");
    const QString ref = familyValue.isUndefined() ? QStringLiteral("$family.interface") : json::textForm(familyValue);
    // Decided on the reference as written, before it is resolved: "$family.data" picks the
    // monospace fallbacks whatever font it leads to.
    const bool data = ref.contains(QStringLiteral("data"));
    style.fontFamily = resolveBundledFontFamily(resolveFamilyRef(ref, m_family), data);
    style.fontFamilyFallback = data ? VexoFontFallbacks::mono() : VexoFontFallbacks::ui();
    // Height is a multiple of the font size: a line height of 24 at size 16 gives 1.5. The check
    // on the size prevents a division by zero.
    if (lineHeight && style.fontSize && *style.fontSize > 0)
        style.height = *lineHeight / *style.fontSize;
    return style;
}

QString VexoDesignStylePackage::resolvePrimaryFontFamily(bool data) const
{
    const QString wanted = data ? QStringLiteral("data") : QStringLiteral("interface");
    QString family;
    // A package without a "data" family uses its "interface" family instead, but the data flag is
    // still passed on to the font lookup.
    if (m_family.contains(wanted))
        family = m_family.value(wanted);
    else
        family = m_family.value(QStringLiteral("interface"));
    return resolveBundledFontFamily(family, data);
}

} // namespace vexo
