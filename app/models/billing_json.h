#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>

#include <optional>

// The lenient readers of billing answers: every field has a fallback, so an answer of an
// unexpected shape still yields a record. Absent and null read alike.
namespace vexo::billing {

// A JSON string trimmed; anything else (numbers included) "".
[[nodiscard]] QString text(const QCborValue &value);
// As text, none when empty.
[[nodiscard]] std::optional<QString> nullableText(const QCborValue &value);
// An integer as it is, another number rounded half away from zero, anything else its text form
// ("null" for absent) read as a whole-number literal (decimal, or hexadecimal after "0x"; a
// leading zero is still decimal); the fallback when none of that reads.
[[nodiscard]] qint64 asInt(const QCborValue &value, qint64 fallback = 0);
// None when absent or null, else asInt with fallback 0.
[[nodiscard]] std::optional<qint64> nullableInt(const QCborValue &value);
// A number as it is, anything else its text form read as a decimal number; 0 when that fails.
[[nodiscard]] double asNum(const QCborValue &value);
// Epoch milliseconds: a number or a whole-number text by the epoch rule (up to 99,999,999,999 it
// counts as seconds, 0 or less is none), any other text as an ISO-8601 instant (local time without
// a zone); none for everything else.
[[nodiscard]] std::optional<qint64> asTimestampMs(const QCborValue &value);
// The epoch rule alone.
[[nodiscard]] std::optional<qint64> epochMs(qint64 value);
// True only for the JSON value true.
[[nodiscard]] bool trueOnly(const QCborValue &value);
// False only for the JSON value false.
[[nodiscard]] bool falseOnly(const QCborValue &value);
// An enumeration word: the text form ("null" for absent), trimmed and upper-cased.
[[nodiscard]] QString enumWord(const QCborValue &value);

// The value under key; when it is absent or null, the one under fallbackKey.
[[nodiscard]] QCborValue either(const QCborMap &object, QLatin1StringView key, QLatin1StringView fallbackKey);
[[nodiscard]] QCborValue at(const QCborMap &object, QLatin1StringView key);

// Each object element of the array under key read by parse; other elements skipped; not an array
// gives an empty list. A parse that answers none drops its element.
template<class T, class Parse>
QList<T> listOf(const QCborMap &object, QLatin1StringView key, Parse parse)
{
    QList<T> items;
    const QCborValue value = at(object, key);
    if (!value.isArray())
        return items;
    for (const QCborValue &element : value.toArray()) {
        if (!element.isMap())
            continue;
        if constexpr (requires { parse(element.toMap()).has_value(); }) {
            if (auto item = parse(element.toMap()))
                items.append(std::move(*item));
        } else {
            items.append(parse(element.toMap()));
        }
    }
    return items;
}

} // namespace vexo::billing
