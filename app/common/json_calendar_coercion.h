#pragma once

#include "common/wire_tree.h"

#include <QDateTime>
#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// The coercion rules of the calendar records: looser than the others (the text "null" is
// empty, truth values as 1 or "true", times as epoch milliseconds or ISO-8601 text). Each reader
// takes a QCborValue or a WireValue alike.
namespace vexo::json::calendar {

// Text form trimmed; an empty result or the word "null" gives the fallback.
[[nodiscard]] QString asString(const QCborValue &value, const QString &fallback = QString());
[[nodiscard]] QString asString(const WireValue &value, const QString &fallback = QString());
// asString, with an empty result as none.
[[nodiscard]] std::optional<QString> nullableString(const QCborValue &value);
[[nodiscard]] std::optional<QString> nullableString(const WireValue &value);
// A truth value unchanged; a number true unless 0; otherwise only the text "true" (any case,
// not trimmed) or "1". Absent is false.
[[nodiscard]] bool asBool(const QCborValue &value);
[[nodiscard]] bool asBool(const WireValue &value);
// An integer unchanged; a real truncated; base-10 whole-number text; otherwise none.
[[nodiscard]] std::optional<qint64> asWholeNumber(const QCborValue &value);
[[nodiscard]] std::optional<qint64> asWholeNumber(const WireValue &value);
// asWholeNumber, with the fallback for none.
[[nodiscard]] qint64 asInt(const QCborValue &value, qint64 fallback);
[[nodiscard]] qint64 asInt(const WireValue &value, qint64 fallback);
// A number as a real; decimal real text; otherwise none.
[[nodiscard]] std::optional<double> asDouble(const QCborValue &value);
[[nodiscard]] std::optional<double> asDouble(const WireValue &value);
// The instant of epoch milliseconds (number or whole-number text, given in UTC) or of ISO-8601
// text (given in local time). Compare them as instants; show them through toLocalTime(). None
// when nothing reads, and none for a time beyond the representable range: one bad time must not
// fail a whole agenda.
[[nodiscard]] std::optional<QDateTime> asDateTime(const QCborValue &value);
[[nodiscard]] std::optional<QDateTime> asDateTime(const WireValue &value);
// A JSON object, else none.
[[nodiscard]] std::optional<QCborMap> asMap(const QCborValue &value);
[[nodiscard]] std::optional<WireValue> asMap(const WireValue &value);
// An array: each element by asString, empties dropped. Otherwise asString as a one-element list.
[[nodiscard]] QStringList asStringList(const QCborValue &value);
[[nodiscard]] QStringList asStringList(const WireValue &value);
// The first candidate whose trimmed text form is neither empty nor "null"; "" otherwise.
[[nodiscard]] QString firstText(std::initializer_list<QCborValue> candidates);
[[nodiscard]] QString firstText(std::initializer_list<WireValue> candidates);
// The same for the entries of an object under keys, in order: a key after the first that gives a text
// is not looked up.
[[nodiscard]] QString firstTextAt(const QCborMap &object, std::initializer_list<Key> keys);
[[nodiscard]] QString firstTextAt(const WireValue &object, std::initializer_list<Key> keys);
// The entry under key when the value is an object; absent otherwise.
[[nodiscard]] QCborValue nestedValue(const QCborValue &value, const QString &key);
[[nodiscard]] WireValue nestedValue(const WireValue &value, const QString &key);
// Key a, or key b when a is absent or null (an empty text under a does not fall back).
[[nodiscard]] QCborValue valueOr(const QCborMap &object, const QString &a, const QString &b);
[[nodiscard]] WireValue valueOr(const WireValue &object, const QString &a, const QString &b);

} // namespace vexo::json::calendar
