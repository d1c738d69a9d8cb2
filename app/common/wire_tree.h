#pragma once

#include <QByteArrayView>
#include <QCborValue>
#include <QLatin1StringView>
#include <QString>
#include <QUtf8StringView>

#include <cstdint>
#include <cstring>
#include <optional>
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

// An object with more fields than this gets a hash index, so a reader's lookups by key stay cheap
// however many fields it has; smaller ones are searched directly.
inline constexpr std::uint32_t kIndexedFields = 8;
inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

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

struct Node
{
    Kind kind = Kind::Undefined;
    // A string's length in bytes; the number of elements or fields of a container.
    std::uint32_t count = 0;
    union {
        qint64 integer = 0;
        double real;
        Text text;
        Container container;
    };
};

// Word by word: readers look keys up by the dozen per record, and keys are short. Never 0, so a value's
// string cannot pass for a key. Inline, so that a lookup hashes its key without a call.
[[nodiscard]] inline std::uint32_t keyHash(QByteArrayView utf8)
{
    const char *at = utf8.data();
    std::size_t left = std::size_t(utf8.size());
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ left;
    for (; left > 8; left -= 8, at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * 0xC2B2AE3D27D4EB4FULL;
        hash ^= hash >> 29;
    }
    std::uint64_t word = 0;
    std::memcpy(&word, at, left);
    hash = (hash ^ word) * 0x165667B19E3779F9ULL;
    hash ^= hash >> 32;
    return std::uint32_t(hash) | 1u;
}

} // namespace wire

class WireTree;

// One value of a WireTree, as cheap to copy as a pointer; it stays valid as long as its tree. The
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
    [[nodiscard]] WireValue value(QLatin1StringView key) const;
    [[nodiscard]] WireValue value(QUtf8StringView key) const
    {
        if (!isMap())
            return {};
        return m_node->container.index == wire::kNoIndex ? searched(key) : indexed(key);
    }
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

private:
    friend class WireTree;
    friend class WireCborWriter;
    WireValue(const wire::Node *node, const char *text, const std::uint32_t *index)
        : m_node(node)
        , m_text(text)
        , m_index(index)
    {
    }
    // The node after this value and everything below it.
    [[nodiscard]] const wire::Node *skip() const;
    [[nodiscard]] WireValue searched(QUtf8StringView key) const;
    [[nodiscard]] WireValue indexed(QUtf8StringView key) const;
    [[nodiscard]] WireValue sibling(const wire::Node *node) const { return WireValue(node, m_text, m_index); }

    const wire::Node *m_node = nullptr;
    const char *m_text = nullptr;
    // The index block of the tree.
    const std::uint32_t *m_index = nullptr;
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

class WireValue::Fields
{
public:
    struct Field
    {
        QUtf8StringView key;
        WireValue value;
    };
    [[nodiscard]] auto begin() const { return m_fields.begin(); }
    [[nodiscard]] auto end() const { return m_fields.end(); }
    [[nodiscard]] qsizetype size() const { return qsizetype(m_fields.size()); }

private:
    friend class WireValue;
    std::vector<Field> m_fields;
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

    // Undefined for a default-constructed tree.
    [[nodiscard]] WireValue root() const
    {
        return m_nodes.empty() ? WireValue() : WireValue(m_nodes.data(), m_text.data(), m_index.data());
    }

private:
    friend class WireTreeBuilder;
    std::vector<wire::Node> m_nodes;
    std::vector<char> m_text;
    // The hash tables of the objects with more than kIndexedFields fields, one after another: each slot
    // holds the node number of the key that wins a lookup, or 0 when it is free.
    std::vector<std::uint32_t> m_index;
};

} // namespace vexo::json
