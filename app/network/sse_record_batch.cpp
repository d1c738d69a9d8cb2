#include "network/sse_record_batch.h"

#include "common/utf8_text.h"

#include <algorithm>

namespace vexo {

namespace {

const QByteArrayView kKeepaliveValue("1");

QStringView kindName(SseFieldKind kind)
{
    switch (kind) {
    case SseFieldKind::data: return u"data";
    case SseFieldKind::event: return u"event";
    case SseFieldKind::id: return u"id";
    case SseFieldKind::retry: return u"retry";
    case SseFieldKind::keepalive: return u"_keepalive";
    case SseFieldKind::other: break;
    }
    return {};
}

} // namespace

QByteArrayView SseRecordBatch::bytes(const Span &span) const
{
    const char *base = span.inSide ? m_side.constData() : m_chunk.constData();
    return span.size == 0 ? QByteArrayView() : QByteArrayView(base + span.at, span.size);
}

SseRecordBatch::Span SseRecordBatch::copyToSide(QByteArrayView bytes)
{
    const Span span{quint32(m_side.size()), quint32(bytes.size()), true};
    m_side.append(bytes.data(), bytes.size());
    return span;
}

SseRecord SseRecordBatch::operator[](qsizetype index) const
{
    const Record &record = m_records[size_t(index)];
    return SseRecord(this, record.first, record.count);
}

QList<SseEvent> SseRecordBatch::toEvents() const
{
    QList<SseEvent> events;
    events.reserve(size());
    for (const SseRecord record : *this)
        events.append(record.toEvent());
    return events;
}

SseFieldKind SseRecord::kind(qsizetype field) const
{
    return m_batch->m_fields[m_first + size_t(field)].kind;
}

QString SseRecord::name(qsizetype field) const
{
    const SseRecordBatch::Field &f = m_batch->m_fields[m_first + size_t(field)];
    if (f.kind == SseFieldKind::other)
        return QString::fromUtf8(m_batch->bytes(f.name));
    return kindName(f.kind).toString();
}

QByteArrayView SseRecord::utf8(qsizetype field) const
{
    const SseRecordBatch::Field &f = m_batch->m_fields[m_first + size_t(field)];
    if (f.kind == SseFieldKind::keepalive)
        return kKeepaliveValue;
    return m_batch->bytes(f.value);
}

std::optional<qsizetype> SseRecord::find(QStringView name) const
{
    for (const SseFieldKind kind : {SseFieldKind::data, SseFieldKind::event, SseFieldKind::id, SseFieldKind::retry,
                                    SseFieldKind::keepalive}) {
        const QStringView known = kindName(kind);
        if (known.size() == name.size() && std::equal(known.begin(), known.end(), name.begin()))
            return find(kind);
    }
    for (quint32 i = 0; i < m_count; ++i) {
        const SseRecordBatch::Field &f = m_batch->m_fields[m_first + i];
        if (f.kind == SseFieldKind::other && QString::fromUtf8(m_batch->bytes(f.name)) == name)
            return qsizetype(i);
    }
    return std::nullopt;
}

std::optional<qsizetype> SseRecord::find(SseFieldKind known) const
{
    if (known == SseFieldKind::other)
        return std::nullopt;
    for (quint32 i = 0; i < m_count; ++i) {
        const SseRecordBatch::Field &f = m_batch->m_fields[m_first + i];
        if (f.kind == known)
            return qsizetype(i);
        // A field the stream itself names "_keepalive" is found by that name too.
        if (known == SseFieldKind::keepalive && f.kind == SseFieldKind::other
            && m_batch->bytes(f.name) == QByteArrayView("_keepalive"))
            return qsizetype(i);
    }
    return std::nullopt;
}

std::optional<QByteArrayView> SseRecord::utf8View(QStringView name) const
{
    if (const std::optional<qsizetype> field = find(name))
        return utf8(*field);
    return std::nullopt;
}

std::optional<QByteArrayView> SseRecord::utf8View(SseFieldKind kind) const
{
    if (const std::optional<qsizetype> field = find(kind))
        return utf8(*field);
    return std::nullopt;
}

std::optional<QString> SseRecord::value(QStringView name) const
{
    if (const std::optional<qsizetype> field = find(name))
        return textFromUtf8(utf8(*field));
    return std::nullopt;
}

bool SseRecord::isKeepalive() const
{
    return utf8View(u"_keepalive") == kKeepaliveValue;
}

SseEvent SseRecord::toEvent() const
{
    SseEvent event;
    event.fields.reserve(fieldCount());
    for (qsizetype i = 0; i < fieldCount(); ++i)
        event.fields.append({name(i), SseValue::fromUtf8(utf8(i).toByteArray())});
    return event;
}

} // namespace vexo
