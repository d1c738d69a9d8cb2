#pragma once

#include "common/unset_allocator.h"
#include "network/sse_event.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace vexo {

class SseRecordBatch;

namespace sse_batch_room {
// Blocks for a batch's vectors, kept per thread once a batch lets them go: a stream's batches are made
// and dropped one after another, each wanting blocks of the sizes the last one had, which the general
// allocator hands out only by its slower path. Sizes are rounded up to a power of two, so that a block
// fits the next batch's wants; the few kept are small (see the .cpp).
[[nodiscard]] void *take(size_t bytes);
void giveBack(void *block, size_t bytes) noexcept;
} // namespace sse_batch_room

// UnsetAllocator whose blocks come from sse_batch_room.
template<typename T>
struct SseBatchAllocator : UnsetAllocator<T>
{
    template<typename U>
    struct rebind
    {
        using other = SseBatchAllocator<U>;
    };
    SseBatchAllocator() = default;
    template<typename U>
    SseBatchAllocator(const SseBatchAllocator<U> &) noexcept
    {
    }
    [[nodiscard]] T *allocate(size_t count) { return static_cast<T *>(sse_batch_room::take(count * sizeof(T))); }
    void deallocate(T *block, size_t count) noexcept { sse_batch_room::giveBack(block, count * sizeof(T)); }
};

// The names streams use, told apart without comparing text; a frame of comments alone is a keep-alive,
// read as one field "_keepalive" of "1".
enum class SseFieldKind : quint8 { data, event, id, retry, other, keepalive };

// One record of a batch: a view that lives as long as its batch. Its values are the well-formed UTF-8
// they arrived as, lying in the chunk that brought them; no record owns anything.
class SseRecord
{
public:
    [[nodiscard]] qsizetype fieldCount() const { return qsizetype(m_count); }
    [[nodiscard]] SseFieldKind kind(qsizetype field) const;
    [[nodiscard]] QString name(qsizetype field) const;
    // The field's value as UTF-8; valid while the batch lives.
    [[nodiscard]] QByteArrayView utf8(qsizetype field) const;

    // The value of the first field of that name.
    [[nodiscard]] std::optional<QByteArrayView> utf8View(QStringView name) const;
    // The same for a known name, told by its kind: a stream's hot path compares no text per record.
    [[nodiscard]] std::optional<QByteArrayView> utf8View(SseFieldKind kind) const;
    [[nodiscard]] std::optional<QString> value(QStringView name) const;
    [[nodiscard]] bool isKeepalive() const;
    // A copy that owns its values, for keeping past the batch.
    [[nodiscard]] SseEvent toEvent() const;

private:
    friend class SseRecordBatch;
    SseRecord(const SseRecordBatch *batch, quint32 first, quint32 count) : m_batch(batch), m_first(first), m_count(count) {}
    [[nodiscard]] std::optional<qsizetype> find(QStringView name) const;
    [[nodiscard]] std::optional<qsizetype> find(SseFieldKind known) const;

    const SseRecordBatch *m_batch;
    quint32 m_first;
    quint32 m_count;
};

// The records one chunk of an event stream completed. A batch holds the chunk itself (shared, not
// copied): most values are views into it. The few that are not — a frame begun in an earlier chunk,
// data of several lines, a value whose malformed UTF-8 was replaced, a field name of its own — are
// copied once into one side buffer of the batch. A batch costs a few allocations however many records
// it holds, and a record none.
class SseRecordBatch
{
public:
    [[nodiscard]] qsizetype size() const { return qsizetype(m_records.size()); }
    [[nodiscard]] bool isEmpty() const { return m_records.empty(); }
    [[nodiscard]] SseRecord operator[](qsizetype index) const;
    [[nodiscard]] SseRecord first() const { return (*this)[0]; }
    [[nodiscard]] SseRecord last() const { return (*this)[size() - 1]; }
    // Owned copies of every record.
    [[nodiscard]] QList<SseEvent> toEvents() const;

    class Iterator
    {
    public:
        using value_type = SseRecord;
        using difference_type = qsizetype;
        Iterator(const SseRecordBatch *batch, qsizetype index) : m_batch(batch), m_index(index) {}
        SseRecord operator*() const { return (*m_batch)[m_index]; }
        Iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator &other) const { return m_index == other.m_index; }

    private:
        const SseRecordBatch *m_batch;
        qsizetype m_index;
    };
    [[nodiscard]] Iterator begin() const { return {this, 0}; }
    [[nodiscard]] Iterator end() const { return {this, size()}; }

private:
    friend class SseRecord;
    friend class SseFrameReader;
    friend class SseFrameParser;

    // Where a value or a name lies: in the chunk, or in the side buffer. Neither passes 4 GiB. The
    // three are trivial (Span{} and Field{} are all zero), so that room made for the parser's records
    // is left unset until it writes them whole.
    struct Span
    {
        quint32 at;
        quint32 size;
        bool inSide;
    };
    // Sized a power of two, so that finding one is a shift; padded rather than aligned to it, so that
    // its room comes from the plain allocator, not the slower aligned one.
    struct Field
    {
        SseFieldKind kind;
        Span name; // only for other kinds
        Span value;
        char padding[4];
    };
    static_assert(sizeof(Field) == 32);
    struct Record
    {
        quint32 first;
        quint32 count;
    };

    [[nodiscard]] QByteArrayView bytes(const Span &span) const;
    // The bytes copied to the end of the side buffer.
    Span copyToSide(QByteArrayView bytes);

    QByteArray m_chunk;
    QByteArray m_side;
    std::vector<Field, SseBatchAllocator<Field>> m_fields;
    std::vector<Record, SseBatchAllocator<Record>> m_records;
};

} // namespace vexo
