#pragma once

#include <QString>
#include <QVariant>

namespace vexo::audio {

// One answer of a method handler in decoded form: a value, a coded error or not-implemented.
// Adapters turn it into the standard codec's envelope at the messenger boundary.
struct ChannelReply
{
    enum class Kind
    {
        Success,
        Error,
        NotImplemented,
    };

    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString code;
    QString message;

    static ChannelReply success(QVariant v = {}) { return {Kind::Success, std::move(v), {}, {}}; }
    static ChannelReply error(QString c, QString m) { return {Kind::Error, {}, std::move(c), std::move(m)}; }
    static ChannelReply notImplemented() { return {}; }
};

// Reads arguments the way the desktop channels do: a 32-bit integer as it is, a 64-bit integer cut
// to its low 32 bits; anything else (missing, null, double, string) gives the default.
[[nodiscard]] inline int intArgument(const QVariant &arguments, const QString &key, int fallback)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return fallback;
    const QVariant value = arguments.toMap().value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::LongLong:
        return static_cast<int>(static_cast<quint32>(value.toLongLong() & 0xffffffff));
    default:
        return fallback;
    }
}

[[nodiscard]] inline QString stringArgument(const QVariant &arguments, const QString &key)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant value = arguments.toMap().value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace vexo::audio
