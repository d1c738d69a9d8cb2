#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// Small tolerant readers of decoded JSON values. Each coercion rule of the server's records is
// written once here and named after what it does; absent (undefined) and null read the same.
namespace vexo::json {

[[nodiscard]] inline bool isAbsent(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

// Absent gives ""; any other value its text form, untouched.
[[nodiscard]] QString textOrEmpty(const QJsonValue &value);
// Absent gives ""; any other value its text form, trimmed.
[[nodiscard]] QString trimmedText(const QJsonValue &value);
// Absent gives none; any other value its text form, trimmed; none when that is empty.
[[nodiscard]] std::optional<QString> trimmedTextOrNone(const QJsonValue &value);
// Absent gives none; any other value its text form, untouched.
[[nodiscard]] std::optional<QString> textFormOrNone(const QJsonValue &value);
// A JSON string unchanged; anything else (a wrongly typed value included) reads as absent.
[[nodiscard]] std::optional<QString> stringOrNone(const QJsonValue &value);
// A JSON string trimmed; another value its text form untouched; absent or empty give none.
[[nodiscard]] std::optional<QString> stringTrimmedElseTextForm(const QJsonValue &value);
// A scalar (string, number, truth value) gives its text form trimmed; anything else "".
[[nodiscard]] QString scalarText(const QJsonValue &value);

// An integer unchanged, another number truncated toward zero, anything else by the
// whole-number text of its text form; 0 when that does not read.
[[nodiscard]] qint64 truncatedInteger(const QJsonValue &value);
// An integer unchanged; anything else (a real included, whose text form "3.5" has no
// whole-number value) by the whole-number text of its text form; 0 when that does not read.
[[nodiscard]] qint64 exactInteger(const QJsonValue &value);
// A JSON number as a real; absent or any other type gives none.
[[nodiscard]] std::optional<double> realNumberOrNone(const QJsonValue &value);

// A truth value unchanged; a number is true unless 0; anything else true when its trimmed,
// lower-cased text is "true" or "1".
[[nodiscard]] bool looseTruth(const QJsonValue &value);
// True only for the JSON value true.
[[nodiscard]] inline bool isJsonTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

[[nodiscard]] inline QJsonObject objectOrEmpty(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}
[[nodiscard]] inline QJsonArray arrayOrEmpty(const QJsonValue &value)
{
    return value.isArray() ? value.toArray() : QJsonArray();
}

// An array's elements by trimmedText, empty results dropped; anything else gives an empty list.
[[nodiscard]] QStringList trimmedTextList(const QJsonValue &value);

// The first candidate that is not empty; "" when all are.
[[nodiscard]] QString firstNonEmpty(std::initializer_list<QString> candidates);

// Depth-first walk collecting the trimmed text of every non-empty scalar leaf; objects are
// visited in key order.
[[nodiscard]] QStringList flattenTexts(const QJsonValue &value);

} // namespace vexo::json
