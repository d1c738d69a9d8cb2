#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace vexo::json {

// True when the parsed number is held as a whole number. Qt's JSON parser (6.4) folds every real with
// an integral value inside the 64-bit range into an integer ("12.0", "1.2e1" and "-0.0" arrive as 12, 12
// and 0), so only a fractional or out-of-range real reads as real here; the written form is not kept.
[[nodiscard]] bool isInteger(const QJsonValue &value);

// A JSON number as a whole number: an integer unchanged, a real truncated toward zero; none for
// anything else and for reals outside the 64-bit range.
[[nodiscard]] std::optional<qint64> truncatedNumber(const QJsonValue &value);

// A real in its shortest round-trip decimal form, always with a point ("2.0"), in exponent
// form below one millionth and from 1e21 up ("1e-7", "1.5e+21").
[[nodiscard]] QString realTextForm(double value);

// The text form of a JSON value: a string unchanged, an integer in plain decimal, a real by
// realTextForm, true/false, null as "null"; arrays and objects as compact JSON (never relied on).
[[nodiscard]] QString textForm(const QJsonValue &value);

// Whole-number text: optional sign, then decimal digits or 0x and hex digits, surrounding
// white space ignored; must fit a signed 64-bit integer.
[[nodiscard]] std::optional<qint64> parseIntegerText(const QString &text);

// Base-10 whole-number text only (no 0x form): optional sign and digits, white space ignored.
[[nodiscard]] std::optional<qint64> parseDecimalIntegerText(const QString &text);

// A decimal real: optional sign, digits with optional fraction, optional exponent; white space
// ignored. Non-finite words do not read.
[[nodiscard]] std::optional<double> parseDecimalReal(const QString &text);

} // namespace vexo::json
