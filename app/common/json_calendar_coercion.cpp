#include "common/json_calendar_coercion.h"

#include "common/json_date_time.h"
#include "common/json_read.h"
#include "common/json_text_form.h"


namespace vexo::json::calendar {

QString asString(const QCborValue &value, const QString &fallback)
{
    const QString text = trimmedText(value);
    if (text.isEmpty() || text == QLatin1String("null"))
        return fallback;
    return text;
}

std::optional<QString> nullableString(const QCborValue &value)
{
    QString text = asString(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool asBool(const QCborValue &value)
{
    if (isAbsent(value))
        return false;
    if (value.isBool())
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0;
    const QString text = textForm(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1");
}

qint64 asInt(const QCborValue &value, qint64 fallback)
{
    if (isAbsent(value))
        return fallback;
    if (isNumber(value))
        return truncatedNumber(value).value_or(fallback);
    return parseDecimalIntegerText(textForm(value)).value_or(fallback);
}

std::optional<double> asDouble(const QCborValue &value)
{
    if (isAbsent(value))
        return std::nullopt;
    if (isNumber(value))
        return value.toDouble();
    return parseDecimalReal(textForm(value));
}

std::optional<QDateTime> asDateTime(const QCborValue &value)
{
    if (isNumber(value)) {
        const auto ms = truncatedNumber(value);
        return ms ? localTimeFromEpochMs(*ms) : std::nullopt;
    }
    const QString text = trimmedText(value);
    if (text.isEmpty())
        return std::nullopt;
    if (const auto ms = parseDecimalIntegerText(text))
        return localTimeFromEpochMs(*ms);
    return parseServerTime(text);
}

std::optional<QCborMap> asMap(const QCborValue &value)
{
    if (!value.isMap())
        return std::nullopt;
    return value.toMap();
}

QStringList asStringList(const QCborValue &value)
{
    QStringList result;
    if (value.isArray()) {
        for (const QCborValue &element : value.toArray()) {
            QString text = asString(element);
            if (!text.isEmpty())
                result.append(std::move(text));
        }
        return result;
    }
    QString text = asString(value);
    if (!text.isEmpty())
        result.append(std::move(text));
    return result;
}

QString firstText(std::initializer_list<QCborValue> candidates)
{
    for (const QCborValue &candidate : candidates) {
        QString text = asString(candidate);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QCborValue nestedValue(const QCborValue &value, const QString &key)
{
    if (!value.isMap())
        return QCborValue(QCborValue::Undefined);
    return value.toMap().value(key);
}

QCborValue valueOr(const QCborMap &object, const QString &a, const QString &b)
{
    const QCborValue first = object.value(a);
    return isAbsent(first) ? object.value(b) : first;
}

} // namespace vexo::json::calendar
