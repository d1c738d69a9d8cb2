/*
 * Turns decoded values into text, numbers, truth values and lists, by rules written as templates
 * that the macro near the end exposes for both kinds of value. The rules rule out absent values
 * before they take a text form, because textForm writes null as the word "null". Trimmed text goes
 * through trimmedTextForm, whose WireValue overload avoids a trimmed copy when both ends of the
 * text show no white space. Whole numbers in text are left to parseIntegerText. No state is kept
 * between calls.
 */
#include "common/json_read.h"

#include "common/json_text_form.h"

namespace vexo::json {

namespace {

QString trimmedTextForm(const QCborValue &value)
{
    return textForm(value).trimmed();
}

// Whether the character whose UTF-8 sequence starts at at (with available bytes from there) is white
// space that QString::trimmed drops. Every such character beyond ASCII (U+0085, U+00A0, U+1680 to
// U+3000) is led by the byte 0xC2, 0xE1, 0xE2 or 0xE3, so only those are decoded; a sequence that is
// not well-formed counts as space, which leaves the decision to the decoded text.
inline bool isSpaceAt(const char *at, qsizetype available)
{
    // The byte is made unsigned first, since a plain char may be negative from 0x80 up and would
    // fail the comparisons below.
    const auto lead = uchar(at[0]);
    if (lead < 0x80)
        return lead == ' ' || (lead >= '\t' && lead <= '\r');
    if (lead != 0xC2 && (lead < 0xE1 || lead > 0xE3))
        return false;
    const qsizetype length = lead == 0xC2 ? 2 : 3;
    // A sequence cut off by the end of the text must not be read further; answering true sends the
    // caller down the slower path.
    if (length > available)
        return true;
    // The lead byte gives its low five bits in a two-byte sequence and its low four in a
    // three-byte one. E3 80 80 gives 3, then 0xC0, then 0x3000, the ideographic space.
    char32_t point = lead & (lead == 0xC2 ? 0x1F : 0x0F);
    for (qsizetype i = 1; i < length; ++i) {
        const auto next = uchar(at[i]);
        if ((next & 0xC0) != 0x80)
            return true;
        point = (point << 6) | (next & 0x3F);
    }
    return QChar::isSpace(point);
}

// Whether trimming could change the text; only its first and last characters are looked at.
inline bool mayHaveSpaceAtAnEnd(QUtf8StringView bytes)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    // Steps back over continuation bytes to the start of the last character, at most three of
    // them, as UTF-8 uses four bytes at most. For "a" followed by E3 80 80, lastStart goes from 3
    // to 1. The caller must pass at least one byte.
    qsizetype lastStart = size - 1;
    while (lastStart > 0 && size - lastStart < 4 && (uchar(data[lastStart]) & 0xC0) == 0x80)
        --lastStart;
    return isSpaceAt(data, size) || isSpaceAt(data + lastStart, size - lastStart);
}

// Most texts of a page neither start nor end with white space: their two ends tell, without a trimmed copy.
QString trimmedTextForm(const WireValue &value)
{
    // An empty view takes the general path below, which also serves values that are not strings.
    if (const QUtf8StringView bytes = value.utf8(); !bytes.isEmpty() && !mayHaveSpaceAtAnEnd(bytes))
        return value.toString();
    return textForm(value).trimmed();
}

// Each rule is written once, for both kinds of value.
template<typename Value>
QString textOrEmptyOf(const Value &value)
{
    return isAbsent(value) ? QString() : textForm(value);
}

template<typename Value>
QString trimmedTextOf(const Value &value)
{
    return isAbsent(value) ? QString() : trimmedTextForm(value);
}

template<typename Value>
std::optional<QString> trimmedTextOrNoneOf(const Value &value)
{
    QString text = trimmedTextOf(value);
    // Text of white space alone trims to nothing, so it reads as none, just like null.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// An empty string stays a value here: "" gives "", and only absence gives none.
template<typename Value>
std::optional<QString> textFormOrNoneOf(const Value &value)
{
    if (isAbsent(value))
        return std::nullopt;
    return textForm(value);
}

template<typename Value>
std::optional<QString> stringOrNoneOf(const Value &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

template<typename Value>
std::optional<QString> stringTrimmedElseTextFormOf(const Value &value)
{
    if (isAbsent(value))
        return std::nullopt;
    QString text = value.isString() ? trimmedTextForm(value) : textForm(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

template<typename Value>
QString scalarTextOf(const Value &value)
{
    // The test by type keeps out null, arrays and objects, whose text forms would be "null" or
    // compact JSON.
    if (value.isString() || isNumber(value) || value.isBool())
        return trimmedTextForm(value);
    return QString();
}

template<typename Value>
qint64 truncatedIntegerOf(const Value &value)
{
    // A number too large to truncate, such as 1e30, gives 0 here and is not tried as text.
    if (isNumber(value))
        return truncatedNumber(value).value_or(0);
    return parseIntegerText(textOrEmptyOf(value)).value_or(0);
}

template<typename Value>
qint64 exactIntegerOf(const Value &value)
{
    if (isInteger(value))
        return value.toInteger();
    // The real 3.0 has the text form "3.0", which is no whole-number text, so it gives 0 where
    // truncatedInteger gives 3.
    return parseIntegerText(textOrEmptyOf(value)).value_or(0);
}

template<typename Value>
std::optional<double> realNumberOrNoneOf(const Value &value)
{
    if (!isNumber(value))
        return std::nullopt;
    return value.toDouble();
}

template<typename Value>
bool looseTruthOf(const Value &value)
{
    if (value.isBool())
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0;
    // The text "2" is false although the number 2 is true.
    const QString text = trimmedTextOf(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1");
}

template<typename Value>
QStringList trimmedTextListOf(const Value &value)
{
    QStringList result;
    for (const auto &element : arrayOrEmpty(value)) {
        // Iterating a Qt array can yield a reference proxy instead of a QCborValue; naming Value
        // makes it convert.
        QString text = trimmedTextOf<Value>(element);
        if (!text.isEmpty())
            result.append(std::move(text));
    }
    return result;
}

void collectTexts(const QCborValue &value, QStringList &out);
void collectTexts(const WireValue &value, QStringList &out);

template<typename Value>
void collectLeafText(const Value &value, QStringList &out)
{
    if (isAbsent(value))
        return;
    QString text = trimmedTextOf(value);
    if (!text.isEmpty())
        out.append(std::move(text));
}

// Only values are collected, not keys: {"a": ["x", null, " y "]} gives "x" and "y".
void collectTexts(const QCborValue &value, QStringList &out)
{
    if (value.isArray()) {
        for (const QCborValue &element : value.toArray())
            collectTexts(element, out);
    } else if (value.isMap()) {
        // Held in a variable because begin() and end() must come from the same map.
        const QCborMap object = value.toMap();
        for (auto it = object.begin(); it != object.end(); ++it)
            collectTexts(it.value(), out);
    } else {
        collectLeafText(value, out);
    }
}

void collectTexts(const WireValue &value, QStringList &out)
{
    if (value.isArray()) {
        for (const WireValue element : value.elements())
            collectTexts(element, out);
    } else if (value.isMap()) {
        for (const WireValue::Fields::Field &field : value.fields())
            collectTexts(field.value, out);
    } else {
        collectLeafText(value, out);
    }
}

} // namespace

// Each use defines the two overloads of one reader; the argument's type picks the instance of the
// template whose name ends in Of.
#define VEXO_JSON_READER(Result, name)                                                                                 \
    Result name(const QCborValue &value) { return name##Of(value); }                                                   \
    Result name(const WireValue &value) { return name##Of(value); }

VEXO_JSON_READER(QString, textOrEmpty)
VEXO_JSON_READER(QString, trimmedText)
VEXO_JSON_READER(std::optional<QString>, trimmedTextOrNone)
VEXO_JSON_READER(std::optional<QString>, textFormOrNone)
VEXO_JSON_READER(std::optional<QString>, stringOrNone)
VEXO_JSON_READER(std::optional<QString>, stringTrimmedElseTextForm)
VEXO_JSON_READER(QString, scalarText)
VEXO_JSON_READER(qint64, truncatedInteger)
VEXO_JSON_READER(qint64, exactInteger)
VEXO_JSON_READER(std::optional<double>, realNumberOrNone)
VEXO_JSON_READER(bool, looseTruth)
VEXO_JSON_READER(QStringList, trimmedTextList)

#undef VEXO_JSON_READER

QString firstNonEmpty(std::initializer_list<QString> candidates)
{
    // Only emptiness counts, so a candidate made of blanks is returned as it is.
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty())
            return candidate;
    }
    return QString();
}

QStringList flattenTexts(const QCborValue &value)
{
    QStringList out;
    collectTexts(value, out);
    return out;
}

QStringList flattenTexts(const WireValue &value)
{
    QStringList out;
    collectTexts(value, out);
    return out;
}

} // namespace vexo::json
