/*
 * Gives values their text form and reads whole numbers and decimal reals back from text. Both
 * textForm overloads share realTextForm, and the WireValue one converts containers to Qt's type,
 * so that writeWire writes them for both. The parsers hold the trimmed text against a pattern
 * before they convert it, which makes the pattern, not Qt's conversion, decide which spellings are
 * accepted. Text that does not read gives none, so callers choose their own default.
 */
#include "common/json_text_form.h"

#include "common/json_wire.h"

#include <QCborArray>
#include <QCborMap>
#include <QLocale>
#include <QRegularExpression>
#include <QVariant>

#include <cmath>
#include <limits>

namespace vexo::json {

namespace {

template<typename Value>
std::optional<qint64> truncatedNumberOf(const Value &value)
{
    if (isInteger(value))
        return value.toInteger();
    if (!isNumber(value))
        return std::nullopt;
    const double d = std::trunc(value.toDouble());
    // The limit lies just below 2^63 (about 9.223e18), so the cast cannot overflow; reals between
    // the two give none as well.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
        return std::nullopt;
    return qint64(d);
}

} // namespace

std::optional<qint64> truncatedNumber(const QCborValue &value)
{
    return truncatedNumberOf(value);
}

std::optional<qint64> truncatedNumber(const WireValue &value)
{
    return truncatedNumberOf(value);
}

QString realTextForm(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Zero must be handled before the exponent test, because its magnitude is below 1e-6. signbit
    // tells -0.0 from 0.0, which compare equal.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        // Qt writes "1e-07"; the wire form has no padded exponent and an explicit plus sign.
        QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
        const qsizetype e = text.indexOf(QLatin1Char('e'));
        // "1e-07" splits into "1" and "-07"; the sign is taken off, the padding zero goes, and the
        // result is "1e-7". The loop leaves at least one digit.
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        QChar sign = QLatin1Char('+');
        if (exponent.startsWith(QLatin1Char('-')) || exponent.startsWith(QLatin1Char('+'))) {
            sign = exponent.at(0);
            exponent.remove(0, 1);
        }
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        return mantissa + QLatin1Char('e') + sign + exponent;
    }
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // The shortest form of 2.0 is "2"; the added ".0" keeps it apart from an integer's text.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString textForm(const QCborValue &value)
{
    switch (value.type()) {
    case QCborValue::String:
        return value.toString();
    case QCborValue::Integer:
        return QString::number(value.toInteger());
    case QCborValue::Double:
        return realTextForm(value.toDouble());
    case QCborValue::True:
        return QStringLiteral("true");
    case QCborValue::False:
        return QStringLiteral("false");
    case QCborValue::Array:
    case QCborValue::Map:
        return QString::fromUtf8(writeWire(value));
    // Null, undefined and the CBOR types that JSON lacks all end up as "null".
    default:
        break;
    }
    return QStringLiteral("null");
}

QString textForm(const WireValue &value)
{
    using wire::Kind;
    switch (value.kind()) {
    case Kind::String: return value.toString();
    case Kind::Integer: return QString::number(value.toInteger());
    case Kind::Real: return realTextForm(value.toDouble());
    case Kind::True: return QStringLiteral("true");
    case Kind::False: return QStringLiteral("false");
    // Containers are rare here and go the one way every tree is written.
    case Kind::Array:
    case Kind::Object: return textForm(value.toCbor());
    case Kind::Null:
    case Kind::Undefined: break;
    }
    return QStringLiteral("null");
}

std::optional<qint64> parseIntegerText(const QString &text)
{
    // The groups tell which form matched: "0x1F" fills group 2 with "1F" and gives 31, "-12" fills
    // group 3.
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(?:0[xX]([0-9A-Fa-f]+)|([0-9]+))$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const bool negative = match.captured(1) == QLatin1String("-");
    const bool hex = match.hasCaptured(2) && !match.captured(2).isEmpty();
    bool ok = false;
    const QString digits = hex ? match.captured(2) : match.captured(3);
    // Parse the magnitude unsigned so that the most negative value still fits.
    const quint64 magnitude = digits.toULongLong(&ok, hex ? 16 : 10);
    // A magnitude of 2^64 or more fails here; smaller ones beyond the signed range are refused
    // below.
    if (!ok)
        return std::nullopt;
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    // The negative side reaches one further: 9223372036854775808 is accepted only with a minus. It
    // has no positive qint64 to negate, so the minimum is returned directly.
    if (negative) {
        if (magnitude > maxPositive + 1)
            return std::nullopt;
        return magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    if (magnitude > maxPositive)
        return std::nullopt;
    return qint64(magnitude);
}

std::optional<qint64> parseDecimalIntegerText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    // Keeps out the 0x form and leaves the range to parseIntegerText: "007" gives 7, "0x7" none.
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    return parseIntegerText(trimmed);
}

std::optional<double> parseDecimalReal(const QString &text)
{
    // Takes "5.", ".5" and "1e3", but not a lone "." or "inf".
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok && !std::isinf(value))
        return std::nullopt;
    return value;
}

} // namespace vexo::json
