#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// Small tolerant readers of decoded JSON values. Each coercion rule of the server's records is
// written once here and named after what it does; absent (undefined) and null read the same.
namespace vexo::json {

[[nodiscard]] inline bool isAbsent(const QCborValue &value)
{
    return value.isNull() || value.isUndefined();
}

// Absent gives ""; any other value its text form, untouched.
[[nodiscard]] QString textOrEmpty(const QCborValue &value);
// Absent gives ""; any other value its text form, trimmed.
[[nodiscard]] QString trimmedText(const QCborValue &value);
// Absent gives none; any other value its text form, trimmed; none when that is empty.
[[nodiscard]] std::optional<QString> trimmedTextOrNone(const QCborValue &value);
// Absent gives none; any other value its text form, untouched.
[[nodiscard]] std::optional<QString> textFormOrNone(const QCborValue &value);
// A JSON string unchanged; anything else (a wrongly typed value included) reads as absent.
[[nodiscard]] std::optional<QString> stringOrNone(const QCborValue &value);
// A JSON string trimmed; another value its text form untouched; absent or empty give none.
[[nodiscard]] std::optional<QString> stringTrimmedElseTextForm(const QCborValue &value);
// A scalar (string, number, truth value) gives its text form trimmed; anything else "".
[[nodiscard]] QString scalarText(const QCborValue &value);

// An integer unchanged, another number truncated toward zero, anything else by the
// whole-number text of its text form; 0 when that does not read.
[[nodiscard]] qint64 truncatedInteger(const QCborValue &value);
// An integer unchanged; anything else (a real included, whose text form "3.5" has no
// whole-number value) by the whole-number text of its text form; 0 when that does not read.
[[nodiscard]] qint64 exactInteger(const QCborValue &value);
// A JSON number as a real; absent or any other type gives none.
[[nodiscard]] std::optional<double> realNumberOrNone(const QCborValue &value);

// A truth value unchanged; a number is true unless 0; anything else true when its trimmed,
// lower-cased text is "true" or "1".
[[nodiscard]] bool looseTruth(const QCborValue &value);
// True only for the JSON value true.
[[nodiscard]] inline bool isJsonTrue(const QCborValue &value)
{
    return value.isBool() && value.toBool();
}

[[nodiscard]] inline QCborMap objectOrEmpty(const QCborValue &value)
{
    return value.isMap() ? value.toMap() : QCborMap();
}
// The entry under key; absent when the key is missing.
[[nodiscard]] inline QCborValue at(const QCborMap &object, const char *key)
{
    return object.value(QLatin1String(key));
}
// The entry under key when it is an object; an empty object otherwise.
[[nodiscard]] inline QCborMap objectAt(const QCborMap &object, const char *key)
{
    return objectOrEmpty(at(object, key));
}
[[nodiscard]] inline QCborArray arrayOrEmpty(const QCborValue &value)
{
    return value.isArray() ? value.toArray() : QCborArray();
}

// An array's elements by trimmedText, empty results dropped; anything else gives an empty list.
[[nodiscard]] QStringList trimmedTextList(const QCborValue &value);

// The first candidate that is not empty; "" when all are.
[[nodiscard]] QString firstNonEmpty(std::initializer_list<QString> candidates);

// Depth-first walk collecting the trimmed text of every non-empty scalar leaf; objects are
// visited in the order their keys were sent.
[[nodiscard]] QStringList flattenTexts(const QCborValue &value);

} // namespace vexo::json
