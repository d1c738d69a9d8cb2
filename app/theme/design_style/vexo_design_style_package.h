#pragma once

#include "common/wire_document.h"
#include "theme/design_style/vexo_css_color.h"
#include "theme/design_style/vexo_design_style_id.h"

#include <QMap>
#include <QString>

#include <optional>

namespace vexo {

struct VexoTextStyle;

// The presentation mode of a package; decided by the identifier, not by the file.
struct VexoStylePresentation
{
    std::optional<QString> mode;

    [[nodiscard]] bool isLiquidGlass() const { return mode == QStringLiteral("liquidGlass"); }
    [[nodiscard]] static VexoStylePresentation forId(VexoDesignStyleId id);
};

// One parsed design-style package; immutable after parsing.
class VexoDesignStylePackage
{
public:
    // root: the file's parsed value; the package keeps its tree.
    [[nodiscard]] static VexoDesignStylePackage fromJson(VexoDesignStyleId id, const json::WireDocument &root);

    [[nodiscard]] VexoDesignStyleId id() const { return m_id; }
    [[nodiscard]] const QString &stylePackId() const { return m_stylePackId; }
    [[nodiscard]] json::WireValue lightSemantic() const { return m_lightSemantic.value(); }
    [[nodiscard]] json::WireValue darkSemantic() const { return m_darkSemantic.value(); }
    [[nodiscard]] const QMap<QString, QString> &family() const { return m_family; }
    [[nodiscard]] const VexoStylePresentation &presentation() const { return m_presentation; }

    // The value at a dotted key of the scheme's tree; none when any step is missing or not an object.
    [[nodiscard]] std::optional<json::WireValue> semanticAt(const QString &key, BrightnessScheme scheme) const;
    [[nodiscard]] std::optional<VexoColor> resolveColor(const QString &key, BrightnessScheme scheme) const;
    [[nodiscard]] std::optional<double> resolveDouble(const QString &key, BrightnessScheme scheme) const;
    [[nodiscard]] std::optional<VexoTextStyle> resolveTypeStyle(const QString &role, BrightnessScheme scheme) const;
    [[nodiscard]] QString resolvePrimaryFontFamily(bool data) const;

private:
    VexoDesignStyleId m_id = VexoDesignStyleId::classic;
    QString m_stylePackId;
    json::WireDocument m_lightSemantic;
    json::WireDocument m_darkSemantic;
    QMap<QString, QString> m_family;
    VexoStylePresentation m_presentation;
};

} // namespace vexo
