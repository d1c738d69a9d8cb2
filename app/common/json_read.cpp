#include "common/json_read.h"

#include "common/json_text_form.h"


namespace vexo::json {

QString textOrEmpty(const QCborValue &value)
{
    return isAbsent(value) ? QString() : textForm(value);
}

QString trimmedText(const QCborValue &value)
{
    return isAbsent(value) ? QString() : textForm(value).trimmed();
}

std::optional<QString> trimmedTextOrNone(const QCborValue &value)
{
    const QString text = trimmedText(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> textFormOrNone(const QCborValue &value)
{
    if (isAbsent(value))
        return std::nullopt;
    return textForm(value);
}

std::optional<QString> stringOrNone(const QCborValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> stringTrimmedElseTextForm(const QCborValue &value)
{
    if (isAbsent(value))
        return std::nullopt;
    const QString text = value.isString() ? value.toString().trimmed() : textForm(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString scalarText(const QCborValue &value)
{
    if (value.isString() || isNumber(value) || value.isBool())
        return textForm(value).trimmed();
    return QString();
}

qint64 truncatedInteger(const QCborValue &value)
{
    if (isNumber(value))
        return truncatedNumber(value).value_or(0);
    return parseIntegerText(textOrEmpty(value)).value_or(0);
}

qint64 exactInteger(const QCborValue &value)
{
    if (isInteger(value))
        return value.toInteger();
    return parseIntegerText(textOrEmpty(value)).value_or(0);
}

std::optional<double> realNumberOrNone(const QCborValue &value)
{
    if (!isNumber(value))
        return std::nullopt;
    return value.toDouble();
}

bool looseTruth(const QCborValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0;
    const QString text = trimmedText(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1");
}

QStringList trimmedTextList(const QCborValue &value)
{
    QStringList result;
    for (const QCborValue &element : arrayOrEmpty(value)) {
        QString text = trimmedText(element);
        if (!text.isEmpty())
            result.append(std::move(text));
    }
    return result;
}

QString firstNonEmpty(std::initializer_list<QString> candidates)
{
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty())
            return candidate;
    }
    return QString();
}

namespace {

void collectTexts(const QCborValue &value, QStringList &out)
{
    if (value.isArray()) {
        for (const QCborValue &element : value.toArray())
            collectTexts(element, out);
    } else if (value.isMap()) {
        const QCborMap object = value.toMap();
        for (auto it = object.begin(); it != object.end(); ++it)
            collectTexts(it.value(), out);
    } else if (!isAbsent(value)) {
        QString text = trimmedText(value);
        if (!text.isEmpty())
            out.append(std::move(text));
    }
}

} // namespace

QStringList flattenTexts(const QCborValue &value)
{
    QStringList out;
    collectTexts(value, out);
    return out;
}

} // namespace vexo::json
