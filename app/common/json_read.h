#pragma once

#include "common/wire_tree.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// Small tolerant readers of decoded JSON values. Each coercion rule of the server's records is
// written once here and named after what it does; absent (undefined) and null read the same.
// Every reader takes a QCborValue or a WireValue (common/wire_tree.h) and reads both alike.
namespace vexo::json {

[[nodiscard]] inline bool isAbsent(const QCborValue &value)
{
    return value.isNull() || value.isUndefined();
}
[[nodiscard]] inline bool isAbsent(const WireValue &value)
{
    return value.isNull() || value.isUndefined();
}

// Absent gives ""; any other value its text form, untouched.
[[nodiscard]] QString textOrEmpty(const QCborValue &value);
[[nodiscard]] QString textOrEmpty(const WireValue &value);
// Absent gives ""; any other value its text form, trimmed.
[[nodiscard]] QString trimmedText(const QCborValue &value);
[[nodiscard]] QString trimmedText(const WireValue &value);
// Absent gives none; any other value its text form, trimmed; none when that is empty.
[[nodiscard]] std::optional<QString> trimmedTextOrNone(const QCborValue &value);
[[nodiscard]] std::optional<QString> trimmedTextOrNone(const WireValue &value);
// Absent gives none; any other value its text form, untouched.
[[nodiscard]] std::optional<QString> textFormOrNone(const QCborValue &value);
[[nodiscard]] std::optional<QString> textFormOrNone(const WireValue &value);
// A JSON string unchanged; anything else (a wrongly typed value included) reads as absent.
[[nodiscard]] std::optional<QString> stringOrNone(const QCborValue &value);
[[nodiscard]] std::optional<QString> stringOrNone(const WireValue &value);
// A JSON string trimmed; another value its text form untouched; absent or empty give none.
[[nodiscard]] std::optional<QString> stringTrimmedElseTextForm(const QCborValue &value);
[[nodiscard]] std::optional<QString> stringTrimmedElseTextForm(const WireValue &value);
// A scalar (string, number, truth value) gives its text form trimmed; anything else "".
[[nodiscard]] QString scalarText(const QCborValue &value);
[[nodiscard]] QString scalarText(const WireValue &value);

// An integer unchanged, another number truncated toward zero, anything else by the
// whole-number text of its text form; 0 when that does not read.
[[nodiscard]] qint64 truncatedInteger(const QCborValue &value);
[[nodiscard]] qint64 truncatedInteger(const WireValue &value);
// An integer unchanged; anything else (a real included, whose text form "3.5" has no
// whole-number value) by the whole-number text of its text form; 0 when that does not read.
[[nodiscard]] qint64 exactInteger(const QCborValue &value);
[[nodiscard]] qint64 exactInteger(const WireValue &value);
// A JSON number as a real; absent or any other type gives none.
[[nodiscard]] std::optional<double> realNumberOrNone(const QCborValue &value);
[[nodiscard]] std::optional<double> realNumberOrNone(const WireValue &value);

// A truth value unchanged; a number is true unless 0; anything else true when its trimmed,
// lower-cased text is "true" or "1".
[[nodiscard]] bool looseTruth(const QCborValue &value);
[[nodiscard]] bool looseTruth(const WireValue &value);
// True only for the JSON value true.
[[nodiscard]] inline bool isJsonTrue(const QCborValue &value)
{
    return value.isBool() && value.toBool();
}
[[nodiscard]] inline bool isJsonTrue(const WireValue &value)
{
    return value.isTrue();
}

[[nodiscard]] inline QCborMap objectOrEmpty(const QCborValue &value)
{
    return value.isMap() ? value.toMap() : QCborMap();
}
// The entry under key; absent when the key is missing.
[[nodiscard]] inline QCborValue at(const QCborMap &object, Key key)
{
    return object.value(key.latin1());
}
// The entry under key when it is an object; an empty object otherwise.
[[nodiscard]] inline QCborMap objectAt(const QCborMap &object, Key key)
{
    return objectOrEmpty(at(object, key));
}
[[nodiscard]] inline QCborArray arrayOrEmpty(const QCborValue &value)
{
    return value.isArray() ? value.toArray() : QCborArray();
}

// The same for a light tree: the value when it is an object (lookups in anything else give
// undefined), an object's entry, and an array's elements (none for anything else).
[[nodiscard]] inline WireValue objectOrEmpty(const WireValue &value)
{
    return value.isMap() ? value : WireValue();
}
// Keys written in code are UTF-8 like the tree's, so they are looked up as they are.
[[nodiscard]] inline WireValue at(const WireValue &object, Key key)
{
    return object.value(key);
}
[[nodiscard]] inline WireValue::Elements arrayOrEmpty(const WireValue &value)
{
    return value.elements();
}

// The entry under key when it is an object; undefined otherwise.
[[nodiscard]] inline WireValue objectAt(const WireValue &object, Key key)
{
    return objectOrEmpty(at(object, key));
}

// The value on Qt's types, for code that takes only those.
[[nodiscard]] inline QCborValue cborValue(const QCborValue &value)
{
    return value;
}
[[nodiscard]] inline QCborValue cborValue(const WireValue &value)
{
    return value.toCbor();
}

// Calls visit with each field's value of an object, in order, until it returns false.
template<typename Visit>
void visitFieldValues(const QCborMap &object, Visit visit)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!visit(it.value()))
            return;
    }
}
template<typename Visit>
void visitFieldValues(const WireValue &object, Visit visit)
{
    for (const WireValue::Fields::Field &field : object.fields()) {
        if (!visit(field.value))
            return;
    }
}

// Calls visit with each field's key and value, in order, until it returns false.
template<typename Visit>
void visitFields(const QCborMap &object, Visit visit)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!visit(it.key().toString(), it.value()))
            return;
    }
}
template<typename Visit>
void visitFields(const WireValue &object, Visit visit)
{
    for (const WireValue::Fields::Field &field : object.fields()) {
        if (!visit(field.key.toString(), field.value))
            return;
    }
}

// An array's elements by trimmedText, empty results dropped; anything else gives an empty list.
[[nodiscard]] QStringList trimmedTextList(const QCborValue &value);
[[nodiscard]] QStringList trimmedTextList(const WireValue &value);

// The first candidate that is not empty; "" when all are.
[[nodiscard]] QString firstNonEmpty(std::initializer_list<QString> candidates);

// Depth-first walk collecting the trimmed text of every non-empty scalar leaf; objects are
// visited in the order their keys were sent.
[[nodiscard]] QStringList flattenTexts(const QCborValue &value);
[[nodiscard]] QStringList flattenTexts(const WireValue &value);

} // namespace vexo::json
