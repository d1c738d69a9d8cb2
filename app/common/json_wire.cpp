/*
 * Converts between JSON text and QCborValue trees. Reading parses into a WireTree and returns its
 * root converted to Qt's type; writing first builds a complete ordered nlohmann tree and then
 * dumps that as text.
 */
#include "common/json_wire.h"

#include "common/wire_tree.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vexo::json {

namespace {

nlohmann::ordered_json toNlohmann(const QCborValue &value)
{
    switch (value.type()) {
    case QCborValue::Integer:
        return value.toInteger();
    case QCborValue::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return nullptr;
        return d;
    }
    case QCborValue::String:
        return value.toString().toStdString();
    case QCborValue::True:
        return true;
    case QCborValue::False:
        return false;
    case QCborValue::Array: {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const QCborValue element : value.toArray())
            out.push_back(toNlohmann(element));
        return out;
    }
    case QCborValue::Map: {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        const QCborMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const QCborValue key = it.key();
            // A key that is not text is named by its JSON text, so the integer key 1 becomes "1".
            // When two keys get the same name, the later value replaces the earlier one.
            const QString name = key.isString() ? key.toString() : QString::fromUtf8(writeWire(key));
            out[name.toStdString()] = toNlohmann(it.value());
        }
        return out;
    }
    default:
        return nullptr;
    }
}

} // namespace

std::optional<QCborValue> parseWire(QByteArrayView text, QString *error)
{
    const std::optional<WireTree> tree = WireTree::parse(text, error);
    if (!tree)
        return std::nullopt;
    return tree->root().toCbor();
}

QByteArray writeWire(const QCborValue &value, bool indented)
{
    // An indent of -1 asks for compact text. The replace handler puts U+FFFD in place of invalid
    // UTF-8, where the default handler would throw.
    const std::string text = toNlohmann(value).dump(indented ? 2 : -1, ' ', false,
                                                     nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

} // namespace vexo::json
