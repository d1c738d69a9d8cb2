/*
 * Turns loosely typed CBOR values into plain C++ ones without reporting errors: what cannot be
 * read becomes a fallback, an empty text or none. Readers such as text and trueOnly look at the
 * stored type alone, while asInt, asNum and enumWord go through a text form in which absent and
 * null both become "null". Real numbers pass a range check before they become 64-bit integers. The
 * functions share no state, so a record can read its fields in whatever order suits it.
 */
#include "models/billing_json.h"

#include "common/json_date_time.h"
#include "common/json_text_form.h"

#include <cmath>
#include <limits>

namespace vexo::billing {

namespace {

// The largest value still read as seconds: 99,999,999,999 becomes 99,999,999,999,000 ms, while
// 100,000,000,000 already counts as milliseconds.
constexpr qint64 kLastSecondsValue = 99'999'999'999;

bool absent(const QCborValue &value)
{
    return value.isNull() || value.isUndefined();
}

QString textFormOf(const QCborValue &value)
{
    return absent(value) ? QStringLiteral("null") : json::textForm(value);
}

// The whole number nearest to a real, halves away from zero; none outside the 64-bit range.
std::optional<qint64> rounded(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double nearest = std::round(value);
    // The bounds are -2^63 and 2^63 as doubles. The first fits in qint64 and the second is one too
    // large, hence < on one side and >= on the other; converting a double outside them is
    // undefined behaviour.
    if (nearest < -9.2233720368547758e18 || nearest >= 9.2233720368547758e18)
        return std::nullopt;
    return qint64(nearest);
}

std::optional<qint64> truncated(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    if (whole < -9.2233720368547758e18 || whole >= 9.2233720368547758e18)
        return std::nullopt;
    return qint64(whole);
}

} // namespace

QString text(const QCborValue &value)
{
    return value.isString() ? value.toString().trimmed() : QString();
}

std::optional<QString> nullableText(const QCborValue &value)
{
    QString read = text(value);
    if (read.isEmpty())
        return std::nullopt;
    return read;
}

qint64 asInt(const QCborValue &value, qint64 fallback)
{
    if (value.isInteger())
        return value.toInteger();
    // 2.5 gives 3 and -2.5 gives -3; NaN or 1e30 gives the fallback.
    if (value.isDouble())
        return rounded(value.toDouble()).value_or(fallback);
    return json::parseIntegerText(textFormOf(value)).value_or(fallback);
}

std::optional<qint64> nullableInt(const QCborValue &value)
{
    if (absent(value))
        return std::nullopt;
    return asInt(value, 0);
}

double asNum(const QCborValue &value)
{
    if (value.isInteger())
        return double(value.toInteger());
    if (value.isDouble())
        return value.toDouble();
    const std::optional<double> read = json::parseDecimalReal(textFormOf(value));
    return read && std::isfinite(*read) ? *read : 0.0;
}

std::optional<qint64> epochMs(qint64 value)
{
    if (value <= 0)
        return std::nullopt;
    if (value <= kLastSecondsValue)
        return value * 1000;
    return value;
}

std::optional<qint64> asTimestampMs(const QCborValue &value)
{
    if (value.isInteger())
        return epochMs(value.toInteger());
    if (value.isDouble()) {
        // Cut, not rounded, before the epoch rule: 1700000000.9 gives 1700000000000 ms, and 0.9
        // becomes 0 and so none.
        const std::optional<qint64> whole = truncated(value.toDouble());
        return whole ? epochMs(*whole) : std::nullopt;
    }
    if (!value.isString())
        return std::nullopt;
    const QString read = value.toString().trimmed();
    if (read.isEmpty())
        return std::nullopt;
    // Digits are tried before ISO-8601, so "20240101" is a count of seconds and not a date.
    if (const std::optional<qint64> whole = json::parseIntegerText(read))
        return epochMs(*whole);
    const std::optional<QDateTime> instant = json::parseIsoDateTime(read);
    if (!instant)
        return std::nullopt;
    return instant->toMSecsSinceEpoch();
}

bool trueOnly(const QCborValue &value)
{
    return value.isTrue();
}

bool falseOnly(const QCborValue &value)
{
    return !value.isFalse();
}

QString enumWord(const QCborValue &value)
{
    return textFormOf(value).trimmed().toUpper();
}

QCborValue at(const QCborMap &object, QLatin1StringView key)
{
    return object.value(key);
}

QCborValue either(const QCborMap &object, QLatin1StringView key, QLatin1StringView fallbackKey)
{
    // Only absent or null moves on to the second key. An empty string or a value of the wrong type
    // under the first key is returned as it is.
    const QCborValue first = object.value(key);
    return absent(first) ? object.value(fallbackKey) : first;
}

} // namespace vexo::billing
