#pragma once

#include "common/wire_tree.h"

#include <QCborValue>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vexo::json {

// True for a number written without point or exponent that fits 64 bits (see common/json_wire.h).
[[nodiscard]] inline bool isInteger(const QCborValue &value)
{
    return value.isInteger();
}
[[nodiscard]] inline bool isInteger(const WireValue &value)
{
    return value.isInteger();
}
// True for any number, integer or real.
[[nodiscard]] inline bool isNumber(const QCborValue &value)
{
    return value.isInteger() || value.isDouble();
}
[[nodiscard]] inline bool isNumber(const WireValue &value)
{
    return value.isInteger() || value.isDouble();
}

// A JSON number as a whole number: an integer unchanged, a real truncated toward zero; none for
// anything else and for reals outside the 64-bit range.
[[nodiscard]] std::optional<qint64> truncatedNumber(const QCborValue &value);
[[nodiscard]] std::optional<qint64> truncatedNumber(const WireValue &value);

// A real in its shortest round-trip decimal form, always with a point ("2.0"), in exponent
// form below one millionth and from 1e21 up ("1e-7", "1.5e+21").
[[nodiscard]] QString realTextForm(double value);

// The text form of a JSON value: a string unchanged, an integer in plain decimal, a real by
// realTextForm, true/false, null as "null"; arrays and objects as compact JSON (never relied on).
[[nodiscard]] QString textForm(const QCborValue &value);
[[nodiscard]] QString textForm(const WireValue &value);
// The same for a value that went through Qt's JSON types, where a whole real already is an integer.
[[nodiscard]] inline QString textForm(const QJsonValue &value)
{
    return textForm(QCborValue::fromJsonValue(value));
}

// Whole-number text: optional sign, then decimal digits or 0x and hex digits, surrounding
// white space ignored; must fit a signed 64-bit integer.
[[nodiscard]] std::optional<qint64> parseIntegerText(const QString &text);

// Base-10 whole-number text only (no 0x form): optional sign and digits, white space ignored.
[[nodiscard]] std::optional<qint64> parseDecimalIntegerText(const QString &text);

// A decimal real: optional sign, digits with optional fraction, optional exponent; white space
// ignored. Non-finite words do not read.
[[nodiscard]] std::optional<double> parseDecimalReal(const QString &text);

} // namespace vexo::json
