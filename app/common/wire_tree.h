#pragma once

#include "common/unset_allocator.h"

#include <QByteArrayView>
#include <QCborValue>
#include <QLatin1StringView>
#include <QString>
#include <QUtf8StringView>

#include <algorithm>
#include <atomic>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// A read-only JSON tree in two flat blocks: one array of nodes in document order and one block of
// UTF-8 text that the string nodes view. Reading a page into it costs a copy of the parser's
// output, where building QCborValue containers costs an allocation and a key search per value.
// Its rules are those of parseWire (common/json_wire.h): integers (up to the signed 64-bit range)
// stay integers, every other number is a real, keys keep their order, and a repeated key keeps
// its first place and its last value.
namespace vexo::json {

namespace wire {

enum class Kind : std::uint8_t { Undefined, Null, False, True, Integer, Real, String, Array, Object };

// An object with more fields than this gets a hash index, so a reader's lookups of absent keys stay
// cheap however many fields it has; smaller ones are searched directly.
inline constexpr std::uint32_t kIndexedFields = 16;
inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

// Marks of a node.
// A key that comes again later in its object: a lookup never gives its value.
inline constexpr std::uint8_t kSuperseded = 1;
// An object in which some key comes more than once.
inline constexpr std::uint8_t kRepeats = 2;

struct Text
{
    // The start in the text block.
    std::uint32_t offset;
    // A key's hash (keyHash) once its object has an index; 0 for any other string.
    std::uint32_t hash;
};

struct Container
{
    // The number of nodes below, so a reader can step over it.
    std::uint32_t below;
    // An indexed object's first slot in the tree's index block; kNoIndex for anything else.
    std::uint32_t index;
};

// Trivial, so that a block grown for nodes the builder writes whole is left unset (UnsetAllocator);
// Node{} is all zero.
struct Node
{
    Kind kind;
    std::uint8_t marks;
    // A string's length in bytes; the number of elements or fields of a container.
    std::uint32_t count;
    union {
        qint64 integer;
        double real;
        Text text;
        Container container;
    };
};

using NodeBlock = std::vector<Node, UnsetAllocator<Node>>;
// Sized to the JSON up front and written in place: zeroing it first would cost a pass of its own.
using TextBlock = std::vector<char, UnsetAllocator<char>>;

static_assert(std::endian::native == std::endian::little, "keys are read and hashed as little-endian words");

// The up to eight bytes at at as one word, zero-filled: loaded whole or as two overlapping halves, never
// past the end.
[[nodiscard]] constexpr std::uint64_t wordAt(const char *at, std::size_t size)
{
    if (!std::is_constant_evaluated()) {
        if (size == 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            return word;
        }
        if (size >= 4) {
            std::uint32_t low;
            std::uint32_t high;
            std::memcpy(&low, at, 4);
            std::memcpy(&high, at + size - 4, 4);
            return low | (std::uint64_t(high) << (8 * (size - 4)));
        }
    }
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < size; ++i)
        word |= std::uint64_t(static_cast<unsigned char>(at[i])) << (8 * i);
    return word;
}

// Keys are short: compared word by word in line, without a call.
[[nodiscard, gnu::always_inline]] inline bool sameBytes(const char *a, const char *b, std::size_t size)
{
    for (; size > 8; size -= 8, a += 8, b += 8) {
        if (wordAt(a, 8) != wordAt(b, 8))
            return false;
    }
    return wordAt(a, size) == wordAt(b, size);
}

// Word by word: readers look keys up by the dozen per record, and keys are short. Never 0, so a value's
// string cannot pass for a key. Constant for a key written in code (see Key).
[[nodiscard]] constexpr std::uint32_t keyHash(const char *at, std::size_t size)
{
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ size;
    for (; size > 8; size -= 8, at += 8) {
        hash = (hash ^ wordAt(at, 8)) * 0xC2B2AE3D27D4EB4FULL;
        hash ^= hash >> 29;
    }
    hash = (hash ^ wordAt(at, size)) * 0x165667B19E3779F9ULL;
    hash ^= hash >> 32;
    return std::uint32_t(hash) | 1u;
}

} // namespace wire

// A key to look up, with its length and hash: a key written in code as a literal has both worked out
// by the compiler (no strlen and no hashing per lookup); any other is measured when it is made.
class Key
{
public:
    template<std::size_t N>
    consteval Key(const char (&literal)[N])
        : Key(literal, N - 1)
    {
    }
    template<typename Text>
        requires std::same_as<Text, const char *>
    Key(Text text)
        : Key(text, std::strlen(text))
    {
    }
    constexpr Key(const char *utf8, std::size_t size)
        : m_data(utf8)
        , m_size(std::uint32_t(size))
        , m_hash(wire::keyHash(utf8, size))
    {
    }

    [[nodiscard]] constexpr const char *data() const { return m_data; }
    [[nodiscard]] constexpr std::uint32_t size() const { return m_size; }
    [[nodiscard]] constexpr std::uint32_t hash() const { return m_hash; }
    // Keys written in code are ASCII.
    [[nodiscard]] QLatin1StringView latin1() const { return QLatin1StringView(m_data, qsizetype(m_size)); }

private:
    const char *m_data;
    std::uint32_t m_size;
    std::uint32_t m_hash;
};

class WireTree;

// One value of a WireTree, as cheap to copy as a few pointers; it stays valid as long as its tree. The
// names follow QCborValue's, so the tolerant readers of common/json_read.h take either. A missing
// key or index gives an undefined value, which every reader treats like null.
class WireValue
{
public:
    class Elements;
    class Fields;

    WireValue() = default;

    [[nodiscard]] wire::Kind kind() const { return m_node ? m_node->kind : wire::Kind::Undefined; }
    [[nodiscard]] bool isUndefined() const { return kind() == wire::Kind::Undefined; }
    [[nodiscard]] bool isNull() const { return kind() == wire::Kind::Null; }
    [[nodiscard]] bool isBool() const { return kind() == wire::Kind::False || kind() == wire::Kind::True; }
    [[nodiscard]] bool isTrue() const { return kind() == wire::Kind::True; }
    [[nodiscard]] bool isFalse() const { return kind() == wire::Kind::False; }
    [[nodiscard]] bool isInteger() const { return kind() == wire::Kind::Integer; }
    [[nodiscard]] bool isDouble() const { return kind() == wire::Kind::Real; }
    [[nodiscard]] bool isString() const { return kind() == wire::Kind::String; }
    [[nodiscard]] bool isArray() const { return kind() == wire::Kind::Array; }
    [[nodiscard]] bool isMap() const { return kind() == wire::Kind::Object; }

    // As QCborValue: a real converts to an integer and back, anything else gives the fallback.
    [[nodiscard]] bool toBool(bool fallback = false) const { return isBool() ? isTrue() : fallback; }
    [[nodiscard]] qint64 toInteger(qint64 fallback = 0) const;
    [[nodiscard]] double toDouble(double fallback = 0) const;
    // A string's UTF-8 bytes, escapes decoded; empty for anything else.
    [[nodiscard]] QUtf8StringView utf8() const;
    [[nodiscard]] QString toString(const QString &fallback = {}) const;

    // Elements of an array, fields of an object; 0 for anything else.
    [[nodiscard]] qsizetype size() const;
    // The value under key (the last one, when the key repeats); undefined when absent or not an object.
    // Readers mostly ask for keys in the order they were sent: a lookup first tries the field after the
    // one the previous lookup in this value found (an absent key leaves that start as it was).
    [[nodiscard]] WireValue value(Key key) const
    {
        if (!isMap())
            return {};
        const std::uint32_t next = nextLookup();
        if (next < m_node->container.below) {
            const wire::Node *name = m_node + next;
            if (name->count == key.size() && !(name->marks & wire::kSuperseded)
                && wire::sameBytes(m_text + name->text.offset, key.data(), key.size()))
                return foundAt(name);
        }
        return m_node->container.index == wire::kNoIndex ? searched(key, next) : indexed(key);
    }
    [[nodiscard]] WireValue value(QLatin1StringView key) const;
    [[nodiscard]] WireValue value(QUtf8StringView key) const { return value(Key(key.data(), std::size_t(key.size()))); }
    [[nodiscard]] WireValue value(const QString &key) const;
    [[nodiscard]] WireValue operator[](QLatin1StringView key) const { return value(key); }
    // An array's element; undefined past the end or for anything but an array.
    [[nodiscard]] WireValue at(qsizetype index) const;
    // An array's elements in order; nothing for anything else.
    [[nodiscard]] Elements elements() const;
    // An object's fields in the order of their keys' first appearance, each with its last value.
    [[nodiscard]] Fields fields() const;

    // The same value as a QCborValue tree, for code that must hand it to Qt: maps with text keys,
    // arrays, text, integers, reals, true/false, null and undefined.
    [[nodiscard]] QCborValue toCbor() const;

    WireValue(const WireValue &other) noexcept
        : m_node(other.m_node)
        , m_text(other.m_text)
        , m_index(other.m_index)
        , m_next(other.nextLookup())
    {
    }
    WireValue &operator=(const WireValue &other) noexcept
    {
        m_node = other.m_node;
        m_text = other.m_text;
        m_index = other.m_index;
        std::atomic_ref(m_next).store(other.nextLookup(), std::memory_order_relaxed);
        return *this;
    }

private:
    friend class WireTree;
    friend class WireCborWriter;
    friend class WireCborBuilder;
    WireValue(const wire::Node *node, const char *text, const std::uint32_t *index)
        : m_node(node)
        , m_text(text)
        , m_index(index)
    {
    }
    // The node after this value and everything below it.
    [[nodiscard]] const wire::Node *skip() const;
    // The key node to try first: where the last lookup left off, else the first field.
    [[nodiscard]] std::uint32_t nextLookup() const
    {
        return std::max<std::uint32_t>(std::atomic_ref(m_next).load(std::memory_order_relaxed), 1);
    }
    // The value of the field named at name; the next lookup starts at the field after it.
    [[nodiscard]] WireValue foundAt(const wire::Node *name) const
    {
        const wire::Node *value = name + 1;
        const wire::Node *after = value + 1 + (value->kind >= wire::Kind::Array ? value->container.below : 0);
        std::atomic_ref(m_next).store(std::uint32_t(after - m_node), std::memory_order_relaxed);
        return sibling(value);
    }
    [[nodiscard]] WireValue searched(Key key, std::uint32_t from) const;
    [[nodiscard]] WireValue indexed(Key key) const;
    [[nodiscard]] WireValue sibling(const wire::Node *node) const { return WireValue(node, m_text, m_index); }

    const wire::Node *m_node = nullptr;
    const char *m_text = nullptr;
    // The index block of the tree.
    const std::uint32_t *m_index = nullptr;
    // The key node where the next lookup in this value starts (0: the first). Values are shared between
    // threads like the tree they point into, so it is written and read as a relaxed atomic.
    mutable std::uint32_t m_next = 0;
};

class WireValue::Elements
{
public:
    class iterator
    {
    public:
        using value_type = WireValue;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(WireValue at)
            : m_at(at)
        {
        }
        WireValue operator*() const { return m_at; }
        iterator &operator++()
        {
            m_at = m_at.sibling(m_at.skip());
            return *this;
        }
        iterator operator++(int)
        {
            iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const iterator &other) const { return m_at.m_node == other.m_at.m_node; }

    private:
        WireValue m_at;
    };

    [[nodiscard]] iterator begin() const { return m_begin; }
    [[nodiscard]] iterator end() const { return m_end; }

private:
    friend class WireValue;
    Elements(iterator begin, iterator end)
        : m_begin(begin)
        , m_end(end)
    {
    }
    iterator m_begin;
    iterator m_end;
};

// An object without repeated keys is walked node by node; one with repeats is listed once, so each key
// keeps its first place and its last value.
class WireValue::Fields
{
public:
    struct Field
    {
        QUtf8StringView key;
        WireValue value;
    };

    class iterator
    {
    public:
        using value_type = Field;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        const Field &operator*() const { return m_field; }
        const Field *operator->() const { return &m_field; }
        iterator &operator++()
        {
            if (m_listed) {
                ++m_listed;
                if (m_listed != m_listedEnd)
                    m_field = *m_listed;
            } else {
                m_at = m_field.value.skip();
                load();
            }
            return *this;
        }
        iterator operator++(int)
        {
            iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const iterator &other) const
        {
            return m_listed ? m_listed == other.m_listed : m_at == other.m_at;
        }

    private:
        friend class Fields;
        iterator(WireValue object, const wire::Node *at, const wire::Node *end)
            : m_object(object)
            , m_at(at)
            , m_end(end)
        {
            load();
        }
        iterator(const Field *listed, const Field *end)
            : m_listed(listed)
            , m_listedEnd(end)
        {
            if (m_listed != m_listedEnd)
                m_field = *m_listed;
        }
        void load()
        {
            if (m_at != m_end)
                m_field = {m_object.sibling(m_at).utf8(), m_object.sibling(m_at + 1)};
        }

        WireValue m_object;
        const wire::Node *m_at = nullptr;
        const wire::Node *m_end = nullptr;
        const Field *m_listed = nullptr;
        const Field *m_listedEnd = nullptr;
        Field m_field;
    };

    [[nodiscard]] iterator begin() const
    {
        if (m_walked)
            return iterator(m_object, m_object.m_node + 1, m_end);
        return iterator(m_listed.data(), m_listed.data() + m_listed.size());
    }
    [[nodiscard]] iterator end() const
    {
        if (m_walked)
            return iterator(m_object, m_end, m_end);
        return iterator(m_listed.data() + m_listed.size(), m_listed.data() + m_listed.size());
    }
    [[nodiscard]] qsizetype size() const
    {
        return m_walked ? qsizetype(m_object.m_node->count) : qsizetype(m_listed.size());
    }

private:
    friend class WireValue;
    WireValue m_object;
    const wire::Node *m_end = nullptr;
    bool m_walked = false;
    std::vector<Field> m_listed;
};

// A parsed JSON text. Move-only; its values point into it.
class WireTree
{
public:
    WireTree() = default;
    WireTree(WireTree &&) noexcept = default;
    WireTree &operator=(WireTree &&other) noexcept;
    // Hands its memory on to the next tree read on this thread.
    ~WireTree();
    WireTree(const WireTree &) = delete;
    WireTree &operator=(const WireTree &) = delete;

    // The tree of one well-formed JSON value; none, with the reason in error, otherwise. Nesting is
    // bounded like Qt's reader; an escape of half a surrogate pair reads as U+FFFD.
    [[nodiscard]] static std::optional<WireTree> parse(QByteArrayView text, QString *error = nullptr);
    // The tree of a value held in Qt's containers, by the rules of writeWire (common/json_wire.h): what
    // JSON cannot hold (undefined, bytes, tags, non-finite reals) reads as null, a key that is not text
    // as its JSON text. None past the nesting limit.
    [[nodiscard]] static std::optional<WireTree> fromCbor(const QCborValue &value);

    // Undefined for a default-constructed tree.
    [[nodiscard]] WireValue root() const
    {
        return m_nodes.empty() ? WireValue() : WireValue(m_nodes.data(), m_text.data(), m_index.data());
    }

private:
    friend class WireTreeBuilder;
    wire::NodeBlock m_nodes;
    wire::TextBlock m_text;
    // The hash tables of the objects with more than kIndexedFields fields, one after another: each slot
    // holds the node number of the key that wins a lookup, or 0 when it is free.
    std::vector<std::uint32_t> m_index;
};

} // namespace vexo::json
