#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVarLengthArray>

#include <optional>

namespace vexo {

// A field's value. Data values, nearly all of a stream's bytes, keep the UTF-8 bytes they arrived as
// until they are read: most are JSON, which consumers parse from those bytes without decoding them to
// text and encoding them back. Either way a value reads as the same text, malformed sequences as U+FFFD.
class SseValue
{
public:
    SseValue() = default;
    // Implicit: a value made in code is its text.
    SseValue(QString text)
        : m_text(std::move(text))
    {
    }
    SseValue(const char *text)
        : m_text(QString::fromUtf8(text))
    {
    }
    [[nodiscard]] static SseValue fromUtf8(QByteArray bytes);

    [[nodiscard]] QString text() const;
    // The text as UTF-8: the bytes as they arrived when they are well-formed.
    [[nodiscard]] QByteArray utf8() const;

    friend bool operator==(const SseValue &a, const SseValue &b) { return a.text() == b.text(); }

private:
    QString m_text;
    QByteArray m_bytes;
    bool m_isBytes = false;
};

// One server-sent event record: its fields in the order they were read. The parser gives no field a
// meaning; consumers read "event", "data" and whatever else they need. A record usually holds one or
// two fields, kept inside it so that a record costs no allocation of its own.
struct SseEvent
{
    using Fields = QVarLengthArray<QPair<QString, SseValue>, 2>;
    Fields fields;

    [[nodiscard]] std::optional<QString> value(const QString &name) const;
    // The value as well-formed UTF-8, for a consumer that parses it.
    [[nodiscard]] std::optional<QByteArray> utf8Value(const QString &name) const;
    void set(const QString &name, const QString &value);
    bool operator==(const SseEvent &) const = default;

private:
    [[nodiscard]] const SseValue *find(const QString &name) const;
};

} // namespace vexo
