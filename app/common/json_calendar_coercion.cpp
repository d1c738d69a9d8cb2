/*
 * Turns loosely typed calendar fields into text, numbers, truth values, times and lists. The rules
 * are written once, as templates whose names end in Of, and the public overloads for QCborValue
 * and WireValue forward to them, so both representations follow the same rules. The text, list and
 * first-match readers build on asStringOf, which decides what counts as empty. The number and time
 * readers try a real number first and parse text only after that.
 */
#include "common/json_calendar_coercion.h"

#include "common/json_date_time.h"
#include "common/json_read.h"
#include "common/json_text_form.h"

namespace vexo::json::calendar {

namespace {

QString asStringOf(const auto &value, const QString &fallback)
{
    QString text = trimmedText(value);
    // Tested after trimming and with case kept: " null " gives the fallback, while "NULL" stays as
    // text.
    if (text.isEmpty() || text == QLatin1String("null"))
        return fallback;
    return text;
}

std::optional<QString> nullableStringOf(const auto &value)
{
    QString text = asStringOf(value, QString());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool asBoolOf(const auto &value)
{
    if (isAbsent(value))
        return false;
    if (value.isBool())
        return value.toBool();
    // Any nonzero number counts, so 0.5 and -1 are true. Text is stricter: "1" is true but "2" is
    // not.
    if (isNumber(value))
        return value.toDouble() != 0;
    const QString text = textForm(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1");
}

std::optional<qint64> asWholeNumberOf(const auto &value)
{
    if (isAbsent(value))
        return std::nullopt;
    // Numbers skip the text parser, so a real such as 12.7 is cut to 12 here instead of being
    // judged as whole-number text.
    if (isNumber(value))
        return truncatedNumber(value);
    return parseDecimalIntegerText(textForm(value));
}

qint64 asIntOf(const auto &value, qint64 fallback)
{
    return asWholeNumberOf(value).value_or(fallback);
}

std::optional<double> asDoubleOf(const auto &value)
{
    if (isAbsent(value))
        return std::nullopt;
    if (isNumber(value))
        return value.toDouble();
    return parseDecimalReal(textForm(value));
}

std::optional<QDateTime> asDateTimeOf(const auto &value)
{
    if (isNumber(value)) {
        // Truncation can itself give none, which must be checked before the range check in
        // utcTimeFromEpochMs.
        const auto ms = truncatedNumber(value);
        return ms ? utcTimeFromEpochMs(*ms) : std::nullopt;
    }
    const QString text = trimmedText(value);
    if (text.isEmpty())
        return std::nullopt;
    // Whole-number text is tried before ISO-8601, so the order decides how bare digits read:
    // "20240115" is 20,240,115 ms after the epoch (05:37:20.115 UTC on 1 January 1970), not a day
    // in 2024. Digits beyond the time range give none and do not go on to the ISO reading.
    if (const auto ms = parseDecimalIntegerText(text))
        return utcTimeFromEpochMs(*ms);
    return parseServerTime(text);
}

QStringList asStringListOf(const auto &value)
{
    QStringList result;
    // Elements are read one by one with the scalar rule, so ["a", " null ", ""] gives just "a".
    // The result can therefore be shorter than the array, and positions do not match its indexes.
    if (value.isArray()) {
        for (const auto &element : arrayOrEmpty(value)) {
            QString text = asStringOf(element, QString());
            if (!text.isEmpty())
                result.append(std::move(text));
        }
        return result;
    }
    QString text = asStringOf(value, QString());
    if (!text.isEmpty())
        result.append(std::move(text));
    return result;
}

template<typename Value>
QString firstTextOf(std::initializer_list<Value> candidates)
{
    for (const Value &candidate : candidates) {
        QString text = asStringOf(candidate, QString());
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString firstTextAtOf(const auto &object, std::initializer_list<Key> keys)
{
    // The lookup happens inside the loop, unlike firstTextOf, whose candidates have been fetched
    // before the call.
    for (const Key key : keys) {
        QString text = asStringOf(at(object, key), QString());
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

auto valueOrOf(const auto &object, const QString &a, const QString &b)
{
    // The entry under a is looked up once and kept. Only absence moves on to b: false, 0 and ""
    // under a are values and win.
    const auto first = object.value(a);
    return isAbsent(first) ? object.value(b) : first;
}

} // namespace

// Defines both overloads of a reader by pasting Of onto its name, so the template must be named
// accordingly. It fits only readers whose sole parameter is the value; those with a fallback are
// written out below.
#define VEXO_CALENDAR_READER(Result, name)                                                                             \
    Result name(const QCborValue &value) { return name##Of(value); }                                                   \
    Result name(const WireValue &value) { return name##Of(value); }

VEXO_CALENDAR_READER(std::optional<QString>, nullableString)
VEXO_CALENDAR_READER(bool, asBool)
VEXO_CALENDAR_READER(std::optional<qint64>, asWholeNumber)
VEXO_CALENDAR_READER(std::optional<double>, asDouble)
VEXO_CALENDAR_READER(std::optional<QDateTime>, asDateTime)
VEXO_CALENDAR_READER(QStringList, asStringList)

#undef VEXO_CALENDAR_READER

QString asString(const QCborValue &value, const QString &fallback)
{
    return asStringOf(value, fallback);
}

QString asString(const WireValue &value, const QString &fallback)
{
    return asStringOf(value, fallback);
}

qint64 asInt(const QCborValue &value, qint64 fallback)
{
    return asIntOf(value, fallback);
}

qint64 asInt(const WireValue &value, qint64 fallback)
{
    return asIntOf(value, fallback);
}

std::optional<QCborMap> asMap(const QCborValue &value)
{
    if (!value.isMap())
        return std::nullopt;
    return value.toMap();
}

std::optional<WireValue> asMap(const WireValue &value)
{
    // A WireValue stands for an object as well as for a scalar, so the value itself is returned
    // once its kind is checked.
    if (!value.isMap())
        return std::nullopt;
    return value;
}

QString firstText(std::initializer_list<QCborValue> candidates)
{
    return firstTextOf(candidates);
}

QString firstText(std::initializer_list<WireValue> candidates)
{
    return firstTextOf(candidates);
}

QString firstTextAt(const QCborMap &object, std::initializer_list<Key> keys)
{
    return firstTextAtOf(object, keys);
}

QString firstTextAt(const WireValue &object, std::initializer_list<Key> keys)
{
    return firstTextAtOf(object, keys);
}

QCborValue nestedValue(const QCborValue &value, const QString &key)
{
    // Undefined rather than null marks the missing entry.
    if (!value.isMap())
        return QCborValue(QCborValue::Undefined);
    return value.toMap().value(key);
}

WireValue nestedValue(const WireValue &value, const QString &key)
{
    return value.value(key);
}

QCborValue valueOr(const QCborMap &object, const QString &a, const QString &b)
{
    return valueOrOf(object, a, b);
}

WireValue valueOr(const WireValue &object, const QString &a, const QString &b)
{
    return valueOrOf(object, a, b);
}

} // namespace vexo::json::calendar
