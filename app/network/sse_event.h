#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QPair>
#include <QString>
#include <QVarLengthArray>

#include <optional>

namespace vexo {

// A field's value. Data values, nearly all of a stream's bytes, keep the UTF-8 bytes they arrived as
// until they are read: most are JSON, which consumers parse from those bytes without decoding them to
// text and encoding them back. A value cut from a received chunk shares the chunk's storage instead of
// copying its bytes, so the chunk stays allocated while the value or a copy of it lives; records are
// read as they arrive and let go. Either way a value reads as the same text, malformed sequences as
// U+FFFD: they are replaced once, when the value is made.
class SseValue
{
public:
    SseValue() = default;
    // Implicit: a value made in code is its text.
    SseValue(QString text);
    SseValue(const char *text);
    [[nodiscard]] static SseValue fromUtf8(QByteArray bytes);
    // The part of chunk given by part, sharing chunk's storage when it has any of its own (not raw data).
    [[nodiscard]] static SseValue fromUtf8(const QByteArray &chunk, QByteArrayView part);

    [[nodiscard]] QString text() const;
    // The text as UTF-8: the bytes as they arrived when they are well-formed.
    [[nodiscard]] QByteArray utf8() const;
    // The same bytes without a copy; valid while this value or a copy of it lives.
    [[nodiscard]] QByteArrayView utf8View() const { return {m_at, m_size}; }

    friend bool operator==(const SseValue &a, const SseValue &b) { return a.text() == b.text(); }

private:
    friend class SseFrameReader;
    // The same as fromUtf8(chunk, part) for bytes already known to be well-formed.
    [[nodiscard]] static SseValue sharing(const QByteArray &chunk, QByteArrayView part);

    QString m_text;
    QByteArray m_bytes; // holds the bytes m_at views, well-formed; never written after it is set
    const char *m_at = nullptr;
    qsizetype m_size = 0;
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
    // The same without a copy: a view valid while this record or a copy of it lives.
    [[nodiscard]] std::optional<QByteArrayView> utf8View(const QString &name) const;
    void set(const QString &name, const QString &value);
    bool operator==(const SseEvent &) const = default;

private:
    [[nodiscard]] const SseValue *find(const QString &name) const;
};

} // namespace vexo
