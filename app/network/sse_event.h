#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QPair>
#include <QString>
#include <QVarLengthArray>

#include <optional>

namespace vexo {

// A field's value kept past its batch: well-formed UTF-8, malformed sequences replaced by U+FFFD once,
// when the value is made. Most values are JSON, which consumers parse from these bytes.
class SseValue
{
public:
    SseValue() = default;
    // Implicit: a value made in code is its text.
    SseValue(const QString &text) : m_bytes(text.toUtf8()) {}
    SseValue(const char *text) : SseValue(QString::fromUtf8(text)) {}
    [[nodiscard]] static SseValue fromUtf8(QByteArray bytes);

    [[nodiscard]] QString text() const;
    [[nodiscard]] QByteArray utf8() const { return m_bytes; }
    // The same bytes without a copy; valid while this value or a copy of it lives.
    [[nodiscard]] QByteArrayView utf8View() const { return m_bytes; }

    friend bool operator==(const SseValue &a, const SseValue &b) { return a.m_bytes == b.m_bytes; }

private:
    QByteArray m_bytes;
};

// One server-sent event record that owns its fields, in the order they were read (SseRecord::toEvent).
// The parser gives no field a meaning; consumers read "event", "data" and whatever else they need.
struct SseEvent
{
    using Fields = QVarLengthArray<QPair<QString, SseValue>, 2>;
    Fields fields;

    [[nodiscard]] std::optional<QString> value(const QString &name) const;
    [[nodiscard]] std::optional<QByteArray> utf8Value(const QString &name) const;
    // The same without a copy: a view valid while this record or a copy of it lives.
    [[nodiscard]] std::optional<QByteArrayView> utf8View(const QString &name) const;
    bool operator==(const SseEvent &) const = default;

private:
    [[nodiscard]] const SseValue *find(const QString &name) const;
};

} // namespace vexo
