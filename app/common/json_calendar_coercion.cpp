#include "common/json_calendar_coercion.h"

#include "common/json_date_time.h"
#include "common/json_read.h"
#include "common/json_text_form.h"


namespace vexo::json::calendar {

QString asString(const QJsonValue &value, const QString &fallback)
{
    const QString text = trimmedText(value);
    if (text.isEmpty() || text == QLatin1String("null"))
        return fallback;
    return text;
}

std::optional<QString> nullableString(const QJsonValue &value)
{
    QString text = asString(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool asBool(const QJsonValue &value)
{
    if (isAbsent(value))
        return false;
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    const QString text = textForm(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1");
}

qint64 asInt(const QJsonValue &value, qint64 fallback)
{
    if (isAbsent(value))
        return fallback;
    if (value.isDouble())
        return truncatedNumber(value).value_or(fallback);
    return parseDecimalIntegerText(textForm(value)).value_or(fallback);
}

std::optional<double> asDouble(const QJsonValue &value)
{
    if (isAbsent(value))
        return std::nullopt;
    if (value.isDouble())
        return value.toDouble();
    return parseDecimalReal(textForm(value));
}

std::optional<QDateTime> asDateTime(const QJsonValue &value)
{
    if (value.isDouble()) {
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

std::optional<QJsonObject> asMap(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

QStringList asStringList(const QJsonValue &value)
{
    QStringList result;
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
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

QString firstText(std::initializer_list<QJsonValue> candidates)
{
    for (const QJsonValue &candidate : candidates) {
        QString text = asString(candidate);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QJsonValue nestedValue(const QJsonValue &value, const QString &key)
{
    if (!value.isObject())
        return QJsonValue(QJsonValue::Undefined);
    return value.toObject().value(key);
}

QJsonValue valueOr(const QJsonObject &object, const QString &a, const QString &b)
{
    const QJsonValue first = object.value(a);
    return isAbsent(first) ? object.value(b) : first;
}

} // namespace vexo::json::calendar
