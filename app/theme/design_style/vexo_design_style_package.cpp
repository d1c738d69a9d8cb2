#include "theme/design_style/vexo_design_style_package.h"

#include "theme/vexo_type_scale.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace vexo {

namespace {

QJsonObject objectAt(const QJsonObject &parent, const QString &member)
{
    const QJsonValue v = parent.value(member);
    return v.isObject() ? v.toObject() : QJsonObject();
}

QJsonObject semanticTree(const QJsonObject &schemes, const QString &name)
{
    return objectAt(objectAt(schemes, name), QStringLiteral("semantic"));
}

QMap<QString, QString> readFamily(const QJsonObject &schemes)
{
    QMap<QString, QString> out;
    const QJsonObject table = objectAt(schemes, QStringLiteral("family"));
    for (auto it = table.begin(); it != table.end(); ++it)
        out.insert(it.key(), vexoJsonValueText(it.value()));
    return out;
}

std::optional<double> numberMember(const QJsonObject &object, const QString &name)
{
    const QJsonValue v = object.value(name);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

} // namespace

QString vexoJsonValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d) && std::floor(d) == d && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

VexoStylePresentation VexoStylePresentation::forId(VexoDesignStyleId id)
{
    if (id == VexoDesignStyleId::goldenLiquidGlass || id == VexoDesignStyleId::glassMorphism)
        return {QStringLiteral("liquidGlass")};
    return {};
}

VexoDesignStylePackage VexoDesignStylePackage::fromJson(VexoDesignStyleId id, const QJsonObject &root)
{
    VexoDesignStylePackage p;
    p.m_id = id;
    const QJsonValue packId = objectAt(root, QStringLiteral("_meta")).value(QStringLiteral("stylePackId"));
    p.m_stylePackId = (packId.isNull() || packId.isUndefined()) ? designStylePackId(id) : vexoJsonValueText(packId);
    const QJsonObject schemes = objectAt(root, QStringLiteral("schemes"));
    p.m_lightSemantic = semanticTree(schemes, QStringLiteral("light"));
    p.m_darkSemantic = semanticTree(schemes, QStringLiteral("dark"));
    p.m_family = readFamily(schemes);
    p.m_presentation = VexoStylePresentation::forId(id);
    return p;
}

std::optional<QJsonValue> VexoDesignStylePackage::semanticAt(const QString &key, BrightnessScheme scheme) const
{
    QJsonValue current = scheme == BrightnessScheme::dark ? m_darkSemantic : m_lightSemantic;
    for (const QString &segment : key.split(u'.')) {
        if (!current.isObject())
            return std::nullopt;
        const QJsonObject map = current.toObject();
        if (!map.contains(segment))
            return std::nullopt;
        current = map.value(segment);
    }
    return current;
}

std::optional<VexoColor> VexoDesignStylePackage::resolveColor(const QString &key, BrightnessScheme scheme) const
{
    const auto value = semanticAt(key, scheme);
    if (!value || value->isNull())
        return std::nullopt;
    return parseVexoCssColor(vexoJsonValueText(*value));
}

std::optional<double> VexoDesignStylePackage::resolveDouble(const QString &key, BrightnessScheme scheme) const
{
    const auto value = semanticAt(key, scheme);
    if (!value)
        return std::nullopt;
    if (value->isDouble())
        return value->toDouble();
    if (value->isString()) {
        bool ok = false;
        const double d = value->toString().trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

std::optional<VexoTextStyle> VexoDesignStylePackage::resolveTypeStyle(const QString &role,
                                                                      BrightnessScheme scheme) const
{
    const auto value = semanticAt(QStringLiteral("type.") + role, scheme);
    if (!value || !value->isObject())
        return std::nullopt;
    const QJsonObject object = value->toObject();
    VexoTextStyle style;
    style.fontSize = numberMember(object, QStringLiteral("fontSize"));
    const auto lineHeight = numberMember(object, QStringLiteral("lineHeight"));
    const QJsonValue weight = object.value(QStringLiteral("fontWeight"));
    style.fontWeight = weight.isUndefined() ? 400 : parseVexoFontWeight(vexoJsonValueText(weight));
    style.letterSpacing = parseVexoLetterSpacing(numberMember(object, QStringLiteral("letterSpacing")), style.fontSize);
    const QJsonValue familyValue = object.value(QStringLiteral("fontFamily"));
    const QString ref = familyValue.isUndefined() ? QStringLiteral("$family.interface") : vexoJsonValueText(familyValue);
    const bool data = ref.contains(QStringLiteral("data"));
    style.fontFamily = resolveBundledFontFamily(resolveFamilyRef(ref, m_family), data);
    style.fontFamilyFallback = data ? VexoFontFallbacks::mono() : VexoFontFallbacks::ui();
    if (lineHeight && style.fontSize && *style.fontSize > 0)
        style.height = *lineHeight / *style.fontSize;
    return style;
}

QString VexoDesignStylePackage::resolvePrimaryFontFamily(bool data) const
{
    const QString wanted = data ? QStringLiteral("data") : QStringLiteral("interface");
    QString family;
    if (m_family.contains(wanted))
        family = m_family.value(wanted);
    else
        family = m_family.value(QStringLiteral("interface"));
    return resolveBundledFontFamily(family, data);
}

} // namespace vexo
