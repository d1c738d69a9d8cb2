#include "network/sse_record_batch.h"

#include "common/utf8_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <utility>

namespace vexo {

namespace sse_batch_room {

namespace {

// Blocks of 1 KiB to 64 KiB are kept, one of each size: a thread keeps at most 127 KiB, and only once
// it has read a stream. Smaller wants are quick to meet anyway, and larger ones, as the room of a huge
// chunk, are rare; both are taken and given back as they are.
constexpr size_t kSmallestKept = 1024;
constexpr size_t kLargestKept = 64 * 1024;
constexpr int kKeptSizes = std::countr_zero(kLargestKept) - std::countr_zero(kSmallestKept) + 1;

struct Kept
{
    std::array<void *, kKeptSizes> blocks{};
    bool gone = false; // the thread is ending: a batch freed after this keeps nothing
    ~Kept()
    {
        for (void *&block : blocks)
            ::operator delete(std::exchange(block, nullptr));
        gone = true;
    }
};

thread_local Kept t_kept;

// The slot of the kept blocks a want of bytes is met from, or null: its size rounded up to a power of
// two, so that a block fits the next batch's like wants.
void **slotFor(size_t bytes)
{
    if (bytes <= kSmallestKept / 2 || bytes > kLargestKept || t_kept.gone)
        return nullptr;
    const int slot = std::countr_zero(std::bit_ceil(std::max(bytes, kSmallestKept))) - std::countr_zero(kSmallestKept);
    return &t_kept.blocks[size_t(slot)];
}

} // namespace

void *take(size_t bytes)
{
    void **slot = slotFor(bytes);
    if (!slot)
        return ::operator new(bytes);
    if (void *block = std::exchange(*slot, nullptr))
        return block;
    return ::operator new(std::bit_ceil(std::max(bytes, kSmallestKept)));
}

void giveBack(void *block, size_t bytes) noexcept
{
    void **slot = slotFor(bytes);
    ::operator delete(slot ? std::exchange(*slot, block) : block);
}

} // namespace sse_batch_room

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
