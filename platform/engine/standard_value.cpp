/*
 * Looks up map entries by string key and renders a value tree as text. debugText switches on the
 * kind, so the typed accessor it dereferences in each case is non-null, and it calls itself for
 * list items and for the keys and values of maps.
 */
#include "platform/engine/standard_value.h"

#include <QStringList>

namespace vexo::engine {

const StandardValue *StandardValue::find(const QString &key) const
{
    const ValueMap *map = asMap();
    if (!map)
        return nullptr;
    // The key is wrapped as a String value and kinds never compare equal to each other, so an
    // entry keyed by Int32 1 is not found under "1".
    const auto it = map->find(StandardValue(key));
    return it == map->end() ? nullptr : &it->second;
}

QString StandardValue::debugText() const
{
    switch (kind()) {
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Bool:
        return *asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int32:
        return QString::number(*asInt32()) + QStringLiteral("i32");
    case Kind::Int64:
        return QString::number(*asInt64()) + QStringLiteral("i64");
    case Kind::Double:
        // 17 significant digits tell any two doubles apart; 0.1 prints as 0.10000000000000001d.
        return QString::number(*asDouble(), 'g', 17) + QStringLiteral("d");
    case Kind::String:
        return QLatin1Char('"') + *asString() + QLatin1Char('"');
    case Kind::Bytes:
        return QStringLiteral("bytes[%1]").arg(asBytes()->size());
    case Kind::List: {
        QStringList parts;
        for (const StandardValue &v : *asList())
            parts << v.debugText();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Kind::Map: {
        QStringList parts;
        for (const auto &[k, v] : *asMap())
            parts << k.debugText() + QStringLiteral(": ") + v.debugText();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

} // namespace vexo::engine
