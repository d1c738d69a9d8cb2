#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>

#include <optional>

// Server records are read from QCborValue trees rather than QJsonValue: Qt's JSON types fold every
// whole real into an integer (12.0 arrives as 12) and sort object keys, while the records' rules
// tell an integer from a real and some writers must give a whole real back as a real. A tree
// read by parseWire holds only maps with text keys, arrays, text, integers, reals, true/false
// and null. Qt's QCborValue::fromJsonValue and toJsonValue bridge to code on Qt's JSON types;
// going to them loses what they cannot hold.
namespace vexo::json {

// JSON text as a value tree: integers (up to the signed 64-bit range) stay integers, every
// number written with a point or exponent, or too large for 64 bits, stays a real; object keys
// keep their order (a repeated key keeps its last value). None, with the reason in error,
// when the text is not one well-formed JSON value.
[[nodiscard]] std::optional<QCborValue> parseWire(QByteArrayView text, QString *error = nullptr);

// JSON text of a tree: reals always keep a point or an exponent ("12.0"), keys keep their order;
// non-finite reals, undefined and any non-JSON value write as null.
[[nodiscard]] QByteArray writeWire(const QCborValue &value, bool indented = false);

} // namespace vexo::json
