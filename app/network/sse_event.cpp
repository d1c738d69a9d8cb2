/*
 * Looks up an event's fields through find() and hands the value out as decoded text, as bytes or
 * as a view; an absent field gives nullopt.
 */
#include "network/sse_event.h"

#include "common/utf8_text.h"

namespace vexo {

SseValue SseValue::fromUtf8(QByteArray bytes)
{
    SseValue value;
    // Only malformed bytes pay for the round trip through QString.
    value.m_bytes = isWellFormedUtf8(bytes) ? std::move(bytes) : textFromUtf8(bytes).toUtf8();
    return value;
}

QString SseValue::text() const
{
    return textFromUtf8(m_bytes);
}

const SseValue *SseEvent::find(const QString &name) const
{
    // The first match wins: with "data" stored as a and then as b, the result is a.
    for (const auto &[key, value] : fields) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

std::optional<QString> SseEvent::value(const QString &name) const
{
    if (const SseValue *found = find(name))
        return found->text();
    return std::nullopt;
}

std::optional<QByteArray> SseEvent::utf8Value(const QString &name) const
{
    if (const SseValue *found = find(name))
        return found->utf8();
    return std::nullopt;
}

std::optional<QByteArrayView> SseEvent::utf8View(const QString &name) const
{
    if (const SseValue *found = find(name))
        return found->utf8View();
    return std::nullopt;
}

} // namespace vexo
