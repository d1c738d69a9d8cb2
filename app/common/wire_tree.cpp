#include "common/wire_tree.h"

#include "common/json_wire.h"
#include "common/utf8_text.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace vexo::json {

using wire::Kind;
using wire::Node;

namespace {

// The same limit as Qt's reader: freeing or writing a deeper tree recurses once per level.
constexpr std::size_t kMaxDepth = 1024;
static_assert(kMaxDepth == simdjson::DEFAULT_MAX_DEPTH, "the fast reader is bounded like the slow one");
// Offsets and counts are 32 bits wide.
constexpr qsizetype kMaxText = std::numeric_limits<std::uint32_t>::max() / 2;

// A U+FEFF that starts a text is a character here, not a byte-order mark to drop.
constexpr auto kDecoderFlags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

int hexUnit(QByteArrayView text, qsizetype at)
{
    if (at + 4 > text.size())
        return -1;
    int unit = 0;
    const char *begin = text.constData() + at;
    const auto [end, failure] = std::from_chars(begin, begin + 4, unit, 16);
    return failure == std::errc() && end == begin + 4 ? unit : -1;
}

bool isHighSurrogate(int unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(int unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The first control byte JSON allows nowhere (tab, LF and CR are white space; inside a string every
// control character is escaped), or -1. Both readers stop at a NUL and take what follows for the end,
// so "123", NUL, garbage would read as 123.
qsizetype firstStrayControlByte(QByteArrayView text)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype size = text.size();
    constexpr qsizetype kBlock = 64;
    for (qsizetype start = 0; start < size; start += kBlock) {
        const qsizetype end = std::min(size, start + kBlock);
        bool stray = false;
        // No early exit inside a block, so the compiler keeps this loop vectorised.
        for (qsizetype i = start; i < end; ++i) {
            const unsigned char c = bytes[i];
            stray |= c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        }
        if (!stray)
            continue;
        for (qsizetype i = start; i < end; ++i) {
            const unsigned char c = bytes[i];
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return i;
        }
    }
    return -1;
}

// An escape of half a surrogate pair (an emoji cut short by a server's truncation) reads as U+FFFD:
// one bad character must not cost the whole document. The replacement escape has the same length, so
// the repaired text can go through the fast reader again. A backslash is only valid inside a string,
// so finding the backslashes is enough. None when there was nothing to replace.
std::optional<QByteArray> withLoneSurrogatesReplaced(QByteArrayView text)
{
    std::optional<QByteArray> out;
    const char *begin = text.data();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const void *slash = std::memchr(begin + i, '\\', std::size_t(size - i));
        if (!slash)
            break;
        i = static_cast<const char *>(slash) - begin;
        if (i + 1 >= size || begin[i + 1] != 'u') {
            ++i; // the escaped character, a quote or a backslash included
            continue;
        }
        const int unit = hexUnit(text, i + 2);
        if (isHighSurrogate(unit) && i + 7 < size && begin[i + 6] == '\\' && begin[i + 7] == 'u'
            && isLowSurrogate(hexUnit(text, i + 8))) {
            i += 11; // a whole pair
            continue;
        }
        if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            if (!out)
                out = text.toByteArray();
            std::memcpy(out->data() + i, "\\ufffd", 6);
            i += 5;
        }
    }
    return out;
}

// Pages repeat the same short texts from record to record (kinds, titles, names, times): the texts decoded
// lately are kept per thread in a small table indexed by a hash of their bytes, so a repeat costs one
// comparison and a shared copy instead of an allocation and a decode. A unique text takes only its own
// slot, so it does not push the repeated ones out. Made on a thread's first read: held in the thread's
// static block it would be copied into every thread the process starts (24 KiB each), most of which
// never read a tree.
class RecentTexts
{
public:
    static RecentTexts &ofThisThread()
    {
        thread_local std::unique_ptr<RecentTexts> texts;
        if (!texts)
            texts = std::make_unique<RecentTexts>();
        return *texts;
    }

    QString text(QByteArrayView utf8)
    {
        if (utf8.size() > kMaxBytes)
            return textFromUtf8(utf8);
        Slot &slot = m_slots[slotOf(utf8)];
        if (slot.size != utf8.size() || !wire::sameBytes(slot.bytes.data(), utf8.data(), std::size_t(utf8.size()))) {
            slot.text = textFromUtf8(utf8);
            slot.size = utf8.size();
            std::memcpy(slot.bytes.data(), utf8.data(), std::size_t(utf8.size()));
        }
        return slot.text;
    }

private:
    static constexpr qsizetype kMaxBytes = 64;
    static constexpr std::size_t kSlots = 256;
    struct Slot
    {
        qsizetype size = -1;
        std::array<char, kMaxBytes> bytes{};
        QString text;
    };

    // The first and last eight bytes and the length tell texts apart well enough to pick a slot.
    static std::size_t slotOf(QByteArrayView utf8)
    {
        // Loaded as whole words: bytes copied one by one into a word stall the load that reads it back.
        const std::size_t size = std::size_t(utf8.size());
        const std::uint64_t head = wire::wordAt(utf8.data(), std::min<std::size_t>(size, 8));
        const std::uint64_t tail = size > 8 ? wire::wordAt(utf8.data() + size - 8, 8) : 0;
        const std::uint64_t mixed = (head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL) ^ size;
        return std::size_t(mixed ^ (mixed >> 29)) % kSlots;
    }

    std::array<Slot, kSlots> m_slots;
};

// Fresh memory costs a page fault at its first write, a good share of reading a large page: the blocks of
// the trees that are gone are kept per thread for the next ones. A few of each, none larger than
// kKeptBlockBytes, so a one-off huge answer does not stay.
class TreeBlocks
{
public:
    // Null once the thread's blocks are gone (a tree that outlives them frees its own memory).
    static TreeBlocks *ofThisThread()
    {
        if (s_gone)
            return nullptr;
        thread_local TreeBlocks blocks;
        return &blocks;
    }

    TreeBlocks()
    {
        // Room up front: keeping a block never allocates, so a tree's destructor cannot throw.
        m_nodes.reserve(kKeptBlocks);
        m_texts.reserve(kKeptBlocks);
        m_indexes.reserve(kKeptBlocks);
    }
    ~TreeBlocks() { s_gone = true; }
    TreeBlocks(const TreeBlocks &) = delete;
    TreeBlocks &operator=(const TreeBlocks &) = delete;

    template<typename Block>
    Block take()
    {
        std::vector<Block> &kept = shelf<Block>();
        if (kept.empty())
            return {};
        Block block = std::move(kept.back());
        kept.pop_back();
        return block;
    }

    template<typename Block>
    void keep(Block &&block)
    {
        std::vector<Block> &kept = shelf<Block>();
        const std::size_t bytes = block.capacity() * sizeof(typename Block::value_type);
        if (block.capacity() == 0 || bytes > kKeptBlockBytes || kept.size() >= kKeptBlocks)
            return;
        block.clear();
        kept.push_back(std::move(block));
    }

private:
    static constexpr std::size_t kKeptBlockBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kKeptBlocks = 4;
    static thread_local bool s_gone;

    template<typename Block>
    std::vector<Block> &shelf()
    {
        if constexpr (std::is_same_v<Block, wire::NodeBlock>)
            return m_nodes;
        else if constexpr (std::is_same_v<Block, wire::TextBlock>)
            return m_texts;
        else
            return m_indexes;
    }

    std::vector<wire::NodeBlock> m_nodes;
    std::vector<wire::TextBlock> m_texts;
    std::vector<std::vector<std::uint32_t>> m_indexes;
};

thread_local bool TreeBlocks::s_gone = false;

bool sameKey(QUtf8StringView a, QUtf8StringView b)
{
    return a.size() == b.size() && wire::sameBytes(a.data(), b.data(), std::size_t(a.size()));
}

} // namespace

// Appends nodes in document order; both readers below feed it.
class WireTreeBuilder
{
public:
    // The text never needs more room than the JSON it comes from; nodes is a bound on their number.
    WireTreeBuilder(qsizetype textSize, std::size_t nodes)
    {
        if (TreeBlocks *blocks = TreeBlocks::ofThisThread()) {
            m_tree.m_text = blocks->take<wire::TextBlock>();
            m_tree.m_nodes = blocks->take<wire::NodeBlock>();
            m_tree.m_index = blocks->take<std::vector<std::uint32_t>>();
        }
        // Sized once and written in place: growing it string by string costs more than the copies. The slack
        // lets the fast reader copy texts in whole chunks.
        m_tree.m_text.resize(std::size_t(textSize) + kCopyChunk);
        m_tree.m_nodes.reserve(nodes);
    }

    void null() { put(Kind::Null); }
    void boolean(bool value) { put(value ? Kind::True : Kind::False); }
    void integer(qint64 value) { put(Kind::Integer).integer = value; }
    void real(double value) { put(Kind::Real).real = value; }
    // A string in an object's key place is its next key.
    void string(std::string_view utf8)
    {
        const bool key = m_inObject && m_children % 2 == 0;
        Node &node = text(utf8);
        if (key)
            m_keys.push_back(std::uint32_t(&node - m_tree.m_nodes.data()));
    }
    void key(std::string_view utf8) { string(utf8); }

    // False past the nesting limit.
    bool open(bool object)
    {
        if (m_open.size() >= kMaxDepth)
            return false;
        put(object ? Kind::Object : Kind::Array);
        m_open.push_back({std::uint32_t(m_tree.m_nodes.size() - 1), std::uint32_t(m_keys.size()), m_children, m_inObject});
        m_children = 0;
        m_inObject = object;
        return true;
    }
    void close()
    {
        const Open done = m_open.back();
        m_open.pop_back();
        Node &node = m_tree.m_nodes[done.index];
        node.container.below = std::uint32_t(m_tree.m_nodes.size() - done.index - 1);
        node.count = m_inObject ? m_children / 2 : m_children;
        node.container.index = wire::kNoIndex;
        if (m_inObject)
            finishObject(done.index, done.keys);
        m_children = done.outerChildren;
        m_inObject = done.outerObject;
    }

    // False past the nesting limit.
    bool copyTape(const simdjson::dom::document &document);

    [[nodiscard]] WireTree take()
    {
        m_tree.m_text.resize(m_textUsed);
        return std::move(m_tree);
    }

private:
    static constexpr std::size_t kCopyChunk = 16;

    // An open container; the innermost one's children and kind are kept apart (m_children, m_inObject),
    // where the tape's copy holds them in registers.
    struct Open
    {
        std::uint32_t index;
        // Where its keys start in m_keys.
        std::uint32_t keys;
        // The enclosing container's, given back when this one closes.
        std::uint32_t outerChildren;
        bool outerObject;
    };

    Node &text(std::string_view utf8)
    {
        Node &node = put(Kind::String);
        node.count = std::uint32_t(utf8.size());
        node.text = {std::uint32_t(m_textUsed), 0};
        // Decoded text is never longer than its JSON; the check only keeps that an assumption of speed. The
        // block keeps kCopyChunk bytes past its text, as the fast reader's does.
        if (m_textUsed + utf8.size() + kCopyChunk > m_tree.m_text.size())
            m_tree.m_text.resize(m_textUsed + utf8.size() + kCopyChunk);
        if (!utf8.empty())
            std::memcpy(m_tree.m_text.data() + m_textUsed, utf8.data(), utf8.size());
        m_textUsed += utf8.size();
        return node;
    }

    // Its repeated keys marked, and its index built when it is large; its keys leave m_keys.
    void finishObject(std::uint32_t objectAt, std::uint32_t keysFrom)
    {
        const std::uint32_t *keys = m_keys.data() + keysFrom;
        const std::uint32_t count = m_tree.m_nodes[objectAt].count;
        if (count > wire::kIndexedFields)
            index(objectAt, keys);
        else if (count > 1)
            markRepeats(objectAt, keys);
        m_keys.resize(keysFrom);
    }

    [[nodiscard]] bool sameKeyNodes(const Node &a, const Node &b) const
    {
        return a.count == b.count
            && wire::sameBytes(m_tree.m_text.data() + a.text.offset, m_tree.m_text.data() + b.text.offset, a.count);
    }

    // Up to eight first bytes of a key with its length folded in: keys apart in it are different keys. Loaded
    // as one word, the bytes past the key masked off: the text block holds kCopyChunk bytes past its text.
    [[nodiscard]] std::uint64_t keyHead(const Node &name) const
    {
        const std::uint64_t word = wire::wordAt(m_tree.m_text.data() + name.text.offset, 8);
        const std::uint64_t kept = name.count >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * name.count)) - 1;
        return (word & kept) ^ (std::uint64_t(name.count) << 56);
    }

    // Each earlier key that comes again is marked superseded, so a lookup that meets it looks on for the
    // last one. Small objects: each key's head picks one bit of a word, and equal keys pick the same bit, so
    // only a key whose bit an earlier key took is compared with the earlier ones (real objects seldom repeat).
    void markRepeats(std::uint32_t objectAt, const std::uint32_t *keys)
    {
        static_assert(wire::kIndexedFields <= 32, "a small object's keys fit the bits of suspects");
        Node *nodes = m_tree.m_nodes.data();
        const std::uint32_t count = nodes[objectAt].count;
        std::array<std::uint64_t, wire::kIndexedFields> heads;
        std::uint64_t taken = 0;
        std::uint32_t suspects = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            heads[k] = keyHead(nodes[keys[k]]);
            const std::uint64_t bit = std::uint64_t(1) << ((heads[k] * 0x9E3779B97F4A7C15ULL) >> 58);
            if (taken & bit)
                suspects |= std::uint32_t(1) << k;
            taken |= bit;
        }
        for (; suspects != 0; suspects &= suspects - 1) {
            const std::uint32_t later = std::uint32_t(std::countr_zero(suspects));
            const Node &name = nodes[keys[later]];
            for (std::uint32_t earlier = 0; earlier < later; ++earlier) {
                Node &other = nodes[keys[earlier]];
                if (heads[earlier] == heads[later] && !(other.marks & wire::kSuperseded) && sameKeyNodes(other, name)) {
                    other.marks |= wire::kSuperseded;
                    nodes[objectAt].marks |= wire::kRepeats;
                }
            }
        }
    }

    // An open-addressed table of at least twice as many slots as the object has fields; a repeated key's
    // slot moves on to its later place, so a lookup finds the last value.
    void index(std::uint32_t objectAt, const std::uint32_t *keys)
    {
        const std::uint32_t count = m_tree.m_nodes[objectAt].count;
        std::uint32_t slotCount = 32;
        while (slotCount < 2 * count)
            slotCount *= 2;
        const std::size_t first = m_tree.m_index.size();
        m_tree.m_index.resize(first + 1 + slotCount, 0);
        std::uint32_t *table = m_tree.m_index.data() + first;
        table[0] = slotCount - 1;
        Node *object = m_tree.m_nodes.data() + objectAt;
        const char *text = m_tree.m_text.data();
        for (std::uint32_t k = 0; k < count; ++k) {
            Node &name = m_tree.m_nodes[keys[k]];
            name.text.hash = wire::keyHash(text + name.text.offset, name.count);
            std::uint32_t slot = name.text.hash & table[0];
            while (table[1 + slot] != 0) {
                Node &other = object[table[1 + slot]];
                if (other.text.hash == name.text.hash && sameKeyNodes(other, name)) {
                    other.marks |= wire::kSuperseded;
                    object->marks |= wire::kRepeats;
                    break;
                }
                slot = (slot + 1) & table[0];
            }
            table[1 + slot] = keys[k] - objectAt;
        }
        object->container.index = std::uint32_t(first);
    }

    Node &put(Kind kind)
    {
        ++m_children;
        Node &node = m_tree.m_nodes.emplace_back(Node{});
        node.kind = kind;
        return node;
    }

    WireTree m_tree;
    std::vector<Open> m_open;
    // The children so far of the innermost open container, and whether it is an object.
    std::uint32_t m_children = 0;
    bool m_inObject = false;
    // The key nodes of the objects still open, each object's after those of the ones around it.
    std::vector<std::uint32_t> m_keys;
    std::size_t m_textUsed = 0;
};

// simdjson's tape already holds the document in order, one word per value (two for a number), strings in its
// string buffer with their length in front: one pass over it builds the tree, without stepping through
// the element API value by value. Its nodes are written straight into a block sized to the tape, each
// text in whole chunks: the string buffer holds at least SIMDJSON_PADDING bytes past its last string.
bool WireTreeBuilder::copyTape(const simdjson::dom::document &document)
{
    using simdjson::internal::tape_type;
    static_assert(simdjson::SIMDJSON_PADDING >= kCopyChunk);
    constexpr std::uint64_t kPayload = simdjson::internal::JSON_VALUE_MASK;
    const std::uint64_t *tape = document.tape.get();
    const char *strings = reinterpret_cast<const char *>(document.string_buf.get());
    const std::size_t end = std::size_t(tape[0] & kPayload);
    m_tree.m_nodes.resize(end);
    Node *const nodes = m_tree.m_nodes.data();
    Node *out = nodes;
    char *const text = m_tree.m_text.data();
    std::size_t used = 0;
    // m_children and m_inObject in registers: nodes and texts are written through pointers the compiler
    // cannot tell apart from the builder's members.
    std::uint32_t children = m_children;
    bool inObject = m_inObject;
    const auto child = [&]() -> Node & {
        ++children;
        Node &node = *out++;
        node = Node{};
        return node;
    };
    for (std::size_t i = 1; i < end; ++i) {
        const std::uint64_t word = tape[i];
        switch (tape_type(word >> 56)) {
        case tape_type::STRING: {
            const bool key = inObject && children % 2 == 0;
            const char *at = strings + (word & kPayload);
            std::uint32_t length;
            std::memcpy(&length, at, sizeof length);
            at += sizeof length;
            Node &node = child();
            node.kind = Kind::String;
            node.count = length;
            node.text = {std::uint32_t(used), 0};
            // The first chunk unconditionally: both blocks have room for it past any text.
            std::uint32_t copied = 0;
            do
                std::memcpy(text + used + copied, at + copied, kCopyChunk);
            while ((copied += kCopyChunk) < length);
            used += length;
            if (key)
                m_keys.push_back(std::uint32_t(&node - nodes));
            break;
        }
        case tape_type::INT64: {
            Node &node = child();
            node.kind = Kind::Integer;
            node.integer = qint64(tape[++i]);
            break;
        }
        case tape_type::UINT64: { // only past the signed range: a real, like every other number too large
            Node &node = child();
            node.kind = Kind::Real;
            node.real = double(tape[++i]);
            break;
        }
        case tape_type::DOUBLE: {
            Node &node = child();
            node.kind = Kind::Real;
            std::memcpy(&node.real, &tape[++i], sizeof node.real);
            break;
        }
        case tape_type::TRUE_VALUE: child().kind = Kind::True; break;
        case tape_type::FALSE_VALUE: child().kind = Kind::False; break;
        case tape_type::NULL_VALUE: child().kind = Kind::Null; break;
        case tape_type::START_ARRAY:
        case tape_type::START_OBJECT: {
            if (m_open.size() >= kMaxDepth)
                return false;
            const bool object = tape_type(word >> 56) == tape_type::START_OBJECT;
            Node &node = child();
            node.kind = object ? Kind::Object : Kind::Array;
            m_open.push_back({std::uint32_t(&node - nodes), std::uint32_t(m_keys.size()), children, inObject});
            children = 0;
            inObject = object;
            break;
        }
        case tape_type::END_ARRAY:
        case tape_type::END_OBJECT: {
            const Open done = m_open.back();
            m_open.pop_back();
            Node &node = nodes[done.index];
            node.container.below = std::uint32_t(out - &node - 1);
            node.count = inObject ? children / 2 : children;
            node.container.index = wire::kNoIndex;
            if (inObject)
                finishObject(done.index, done.keys);
            children = done.outerChildren;
            inObject = done.outerObject;
            break;
        }
        case tape_type::ROOT: break;
        }
    }
    m_tree.m_nodes.resize(std::size_t(out - nodes));
    m_textUsed = used;
    m_children = children;
    m_inObject = inObject;
    return true;
}

namespace {

// A parser keeps its buffers between texts; one per thread, so answers read on worker threads never share
// it. One that grew for a very large text gives its memory back afterwards.
constexpr std::size_t kKeptParserCapacity = 8 * 1024 * 1024;

// The nodes below the root, counted from simdjson's tape: its first word tells where the tape ends, and
// every node takes at least one word of it.
std::size_t tapeLength(const simdjson::dom::document &document)
{
    constexpr std::uint64_t kPayload = (std::uint64_t(1) << 56) - 1;
    return std::size_t(document.tape[0] & kPayload) + 1;
}

std::optional<WireTree> readFast(QByteArrayView text)
{
    thread_local simdjson::dom::parser parser;
    const std::size_t size = std::size_t(text.size());
    simdjson::dom::element root;
    const bool parsed = parser.parse(text.data(), size).get(root) == simdjson::SUCCESS;
    std::optional<WireTree> tree;
    if (parsed) {
        WireTreeBuilder builder(text.size(), tapeLength(parser.doc));
        if (builder.copyTape(parser.doc))
            tree = builder.take();
    }
    if (parser.capacity() > kKeptParserCapacity)
        parser = simdjson::dom::parser();
    return tree;
}

// The slower reader for the texts the fast one refuses: it tells why a text is malformed and reads
// numbers beyond 64 bits as reals.
class SaxReader final : public nlohmann::json_sax<nlohmann::json>
{
public:
    explicit SaxReader(WireTreeBuilder &out)
        : m_out(out)
    {
    }

    bool null() override { return m_out.null(), true; }
    bool boolean(bool value) override { return m_out.boolean(value), true; }
    bool number_integer(number_integer_t value) override { return m_out.integer(qint64(value)), true; }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (value <= quint64(std::numeric_limits<qint64>::max()))
            m_out.integer(qint64(value));
        else
            m_out.real(double(value));
        return true;
    }
    bool number_float(number_float_t value, const string_t &) override { return m_out.real(double(value)), true; }
    bool string(string_t &value) override { return m_out.string(value), true; }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t &value) override { return m_out.key(value), true; }
    bool end_object() override { return m_out.close(), true; }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return m_out.close(), true; }

    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &ex) override
    {
        m_error = QStringLiteral("%1 (at byte %2)").arg(QString::fromUtf8(ex.what())).arg(position);
        return false;
    }

    [[nodiscard]] const QString &error() const { return m_error; }

private:
    bool open(bool object)
    {
        if (m_out.open(object))
            return true;
        m_error = QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
        return false;
    }

    WireTreeBuilder &m_out;
    QString m_error;
};

} // namespace

std::optional<WireTree> WireTree::parse(QByteArrayView text, QString *error)
{
    const auto fail = [&](QString reason) -> std::optional<WireTree> {
        if (error)
            *error = std::move(reason);
        return std::nullopt;
    };
    if (text.size() > kMaxText)
        return fail(QStringLiteral("larger than %1 bytes").arg(kMaxText));
    if (const qsizetype stray = firstStrayControlByte(text); stray >= 0)
        return fail(QStringLiteral("control character outside a string escape (at byte %1)").arg(stray));
    if (auto tree = readFast(text)) {
        if (error)
            error->clear();
        return tree;
    }
    const std::optional<QByteArray> repaired = withLoneSurrogatesReplaced(text);
    if (repaired) {
        if (auto tree = readFast(*repaired)) {
            if (error)
                error->clear();
            return tree;
        }
        text = *repaired;
    }
    WireTreeBuilder builder(text.size(), std::size_t(text.size() / 16 + 1));
    SaxReader reader(builder);
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader))
        return fail(reader.error().isEmpty() ? QStringLiteral("not JSON") : reader.error());
    if (error)
        error->clear();
    return builder.take();
}

namespace {

bool feedCbor(WireTreeBuilder &out, const QCborValue &value)
{
    const auto text = [&out](const QByteArray &utf8) { out.string(std::string_view(utf8.constData(), std::size_t(utf8.size()))); };
    switch (value.type()) {
    case QCborValue::Integer: out.integer(value.toInteger()); return true;
    case QCborValue::Double:
        if (std::isfinite(value.toDouble()))
            out.real(value.toDouble());
        else
            out.null();
        return true;
    case QCborValue::String: text(value.toString().toUtf8()); return true;
    case QCborValue::True: out.boolean(true); return true;
    case QCborValue::False: out.boolean(false); return true;
    case QCborValue::Array:
        if (!out.open(false))
            return false;
        for (const QCborValue element : value.toArray()) {
            if (!feedCbor(out, element))
                return false;
        }
        out.close();
        return true;
    case QCborValue::Map: {
        if (!out.open(true))
            return false;
        const QCborMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const QCborValue key = it.key();
            text(key.isString() ? key.toString().toUtf8() : writeWire(key));
            if (!feedCbor(out, it.value()))
                return false;
        }
        out.close();
        return true;
    }
    default: out.null(); return true;
    }
}

} // namespace

std::optional<WireTree> WireTree::fromCbor(const QCborValue &value)
{
    // Sizes are only hints here: the builder grows past them.
    WireTreeBuilder builder(0, 64);
    if (!feedCbor(builder, value))
        return std::nullopt;
    return builder.take();
}

WireTree &WireTree::operator=(WireTree &&other) noexcept
{
    if (this != &other) {
        WireTree gone(std::move(*this));
        m_nodes = std::move(other.m_nodes);
        m_text = std::move(other.m_text);
        m_index = std::move(other.m_index);
    }
    return *this;
}

WireTree::~WireTree()
{
    if (TreeBlocks *blocks = TreeBlocks::ofThisThread()) {
        blocks->keep(std::move(m_nodes));
        blocks->keep(std::move(m_text));
        blocks->keep(std::move(m_index));
    }
}

qint64 WireValue::toInteger(qint64 fallback) const
{
    if (isInteger())
        return m_node->integer;
    if (isDouble()) {
        // Cut toward zero like a whole-number read; a real no qint64 holds (or not a number) gives
        // the fallback instead of an undefined conversion.
        const double real = m_node->real;
        if (!(real > -9223372036854775808.0 && real < 9223372036854775808.0))
            return fallback;
        return qint64(real);
    }
    return fallback;
}

double WireValue::toDouble(double fallback) const
{
    if (isDouble())
        return m_node->real;
    if (isInteger())
        return double(m_node->integer);
    return fallback;
}

QUtf8StringView WireValue::utf8() const
{
    if (!isString())
        return {};
    return QUtf8StringView(m_text + m_node->text.offset, qsizetype(m_node->count));
}

QString WireValue::toString(const QString &fallback) const
{
    if (!isString())
        return fallback;
    return RecentTexts::ofThisThread().text(QByteArrayView(m_text + m_node->text.offset, qsizetype(m_node->count)));
}

qsizetype WireValue::size() const
{
    return isArray() || isMap() ? qsizetype(m_node->count) : 0;
}

const Node *WireValue::skip() const
{
    return m_node + 1 + (isArray() || isMap() ? m_node->container.below : 0);
}

// From the field at from to the end, then from the first: the first match not superseded is the last one.
WireValue WireValue::searched(Key key, std::uint32_t from) const
{
    const Node *first = m_node + 1;
    const Node *end = skip();
    const Node *start = from < m_node->container.below ? m_node + from : first;
    const auto find = [&](const Node *at, const Node *stop) -> const Node * {
        while (at != stop) {
            if (at->count == key.size() && !(at->marks & wire::kSuperseded)
                && wire::sameBytes(m_text + at->text.offset, key.data(), key.size()))
                return at;
            const Node *value = at + 1;
            at = value + 1 + (value->kind >= Kind::Array ? value->container.below : 0);
        }
        return nullptr;
    };
    const Node *name = find(start, end);
    if (!name && start != first)
        name = find(first, start);
    return name ? foundAt(name) : WireValue();
}

WireValue WireValue::indexed(Key key) const
{
    const std::uint32_t *table = m_index + m_node->container.index;
    const std::uint32_t mask = table[0];
    for (std::uint32_t slot = key.hash() & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t place = table[1 + slot];
        if (place == 0)
            return {};
        const Node *name = m_node + place;
        if (name->text.hash == key.hash() && name->count == key.size()
            && wire::sameBytes(m_text + name->text.offset, key.data(), key.size()))
            return foundAt(name);
    }
}

WireValue WireValue::value(QLatin1StringView key) const
{
    if (isAscii(QByteArrayView(key.data(), key.size())))
        return value(QUtf8StringView(key.data(), key.size()));
    return value(QString(key));
}

WireValue WireValue::value(const QString &key) const
{
    // Keys are ASCII: they are narrowed on the stack, without a UTF-8 copy on the heap.
    QVarLengthArray<char, 64> ascii(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t unit = key.at(i).unicode();
        if (unit >= 0x80) {
            const QByteArray utf8 = key.toUtf8();
            return value(QUtf8StringView(utf8));
        }
        ascii[i] = char(unit);
    }
    return value(QUtf8StringView(ascii.constData(), ascii.size()));
}

WireValue WireValue::at(qsizetype index) const
{
    if (!isArray() || index < 0 || index >= size())
        return {};
    WireValue element = sibling(m_node + 1);
    for (; index > 0; --index)
        element = sibling(element.skip());
    return element;
}

WireValue::Elements WireValue::elements() const
{
    if (!isArray())
        return {Elements::iterator(), Elements::iterator()};
    return {Elements::iterator(sibling(m_node + 1)), Elements::iterator(sibling(skip()))};
}

WireValue::Fields WireValue::fields() const
{
    Fields out;
    if (!isMap())
        return out;
    const Node *end = skip();
    if (!(m_node->marks & wire::kRepeats)) {
        out.m_object = *this;
        out.m_end = end;
        out.m_walked = true;
        return out;
    }
    out.m_listed.reserve(m_node->count);
    // A small object is searched directly; a large one through an index, so repeats stay linear.
    constexpr std::uint32_t kSearchedDirectly = 16;
    std::unordered_map<std::string_view, std::size_t> seen;
    for (const Node *at = m_node + 1; at != end;) {
        const QUtf8StringView key = sibling(at).utf8();
        const WireValue value = sibling(at + 1);
        at = value.skip();
        if (m_node->count <= kSearchedDirectly) {
            const auto earlier = std::find_if(out.m_listed.begin(), out.m_listed.end(),
                                              [key](const Fields::Field &field) { return sameKey(field.key, key); });
            if (earlier != out.m_listed.end()) {
                earlier->value = value;
                continue;
            }
        } else {
            const auto [place, added] = seen.try_emplace(std::string_view(key.data(), std::size_t(key.size())),
                                                         out.m_listed.size());
            if (!added) {
                out.m_listed[place->second].value = value;
                continue;
            }
        }
        out.m_listed.push_back({key, value});
    }
    return out;
}

// A large object for Qt's own CBOR decoder, which builds its containers in place. Objects are written
// with their fields, so a repeated key keeps its first place and its last value.
class WireCborWriter
{
public:
    explicit WireCborWriter(QByteArray *out)
        : m_writer(out)
    {
    }

    void write(WireValue value)
    {
        switch (value.kind()) {
        case Kind::Undefined: m_writer.append(QCborSimpleType::Undefined); return;
        case Kind::Null: m_writer.append(nullptr); return;
        case Kind::False: m_writer.append(false); return;
        case Kind::True: m_writer.append(true); return;
        case Kind::Integer: m_writer.append(value.m_node->integer); return;
        case Kind::Real: m_writer.append(value.m_node->real); return;
        case Kind::String: text(value.utf8()); return;
        case Kind::Array:
            m_writer.startArray(quint64(value.m_node->count));
            for (const WireValue element : value.elements())
                write(element);
            m_writer.endArray();
            return;
        case Kind::Object: {
            const WireValue::Fields fields = value.fields();
            m_writer.startMap(quint64(fields.size()));
            for (const WireValue::Fields::Field &field : fields) {
                text(field.key);
                write(field.value);
            }
            m_writer.endMap();
            return;
        }
        }
    }

    // A text opened with U+FEFF was written: such a tree is built value by value instead, where the
    // character is certainly kept as a character.
    [[nodiscard]] bool wroteLeadingMark() const { return m_leadingMark; }

private:
    void text(QUtf8StringView utf8)
    {
        m_leadingMark = m_leadingMark || QByteArrayView(utf8.data(), utf8.size()).startsWith("\xEF\xBB\xBF");
        m_writer.appendTextString(utf8.data(), utf8.size());
    }

    QCborStreamWriter m_writer;
    bool m_leadingMark = false;
};

// Qt's containers value by value; ASCII text goes in without a UTF-16 copy.
class WireCborBuilder
{
public:
    QCborValue build(WireValue value)
    {
        switch (value.kind()) {
        case Kind::String: return text(value.utf8());
        case Kind::Array: {
            QCborArray array;
            for (const WireValue element : value.elements())
                array.append(build(element));
            return array;
        }
        case Kind::Object: {
            const WireValue::Fields fields = value.fields();
            if (fields.size() > kInsertedDirectly && !m_inserting) {
                if (std::optional<QCborValue> read = throughCbor(value))
                    return *std::move(read);
            }
            QCborMap map;
            for (const WireValue::Fields::Field &field : fields) {
                // An ASCII key goes in as it is, without a value of its own to hold it first.
                if (isAscii(QByteArrayView(field.key.data(), field.key.size())))
                    map.insert(QLatin1StringView(field.key.data(), field.key.size()), build(field.value));
                else
                    map.insert(text(field.key), build(field.value));
            }
            return map;
        }
        default: return value.toCbor();
        }
    }

private:
    // QCborMap::insert searches the keys before it appends, so a large object is written out as CBOR and
    // read back by Qt's decoder, which builds the map in place.
    static constexpr qsizetype kInsertedDirectly = 48;

    std::optional<QCborValue> throughCbor(WireValue value)
    {
        // The writer grows its buffer only to the size each write needs, so the room is reserved up
        // front: at most nine bytes of head per value, and every text's bytes.
        qsizetype room = 0;
        for (const Node *at = value.m_node, *end = value.skip(); at != end; ++at)
            room += 9 + (at->kind == Kind::String ? qsizetype(at->count) : 0);
        QByteArray cbor;
        cbor.reserve(room);
        WireCborWriter writer(&cbor);
        writer.write(value);
        if (!writer.wroteLeadingMark()) {
            QCborParserError error;
            QCborValue read = QCborValue::fromCbor(cbor, &error);
            if (error.error == QCborError::NoError)
                return read;
        }
        // A text opened with U+FEFF: this object is built value by value after all.
        m_inserting = true;
        return std::nullopt;
    }

    QCborValue text(QUtf8StringView utf8)
    {
        if (isAscii(QByteArrayView(utf8.data(), utf8.size())))
            return QCborValue(QLatin1StringView(utf8.data(), utf8.size()));
        // Decoded into one reused buffer: the value keeps its own copy.
        if (m_scratch.size() < utf8.size())
            m_scratch.resize(utf8.size());
        QChar *end = m_decoder.appendToBuffer(m_scratch.data(), QByteArrayView(utf8.data(), utf8.size()));
        return QCborValue(QStringView(m_scratch.data(), end));
    }

    QString m_scratch;
    QStringDecoder m_decoder{QStringDecoder::Utf8, kDecoderFlags};
    bool m_inserting = false;
};

QCborValue WireValue::toCbor() const
{
    switch (kind()) {
    case Kind::Undefined: return QCborValue();
    case Kind::Null: return QCborValue(QCborValue::Null);
    case Kind::False: return QCborValue(false);
    case Kind::True: return QCborValue(true);
    case Kind::Integer: return QCborValue(m_node->integer);
    case Kind::Real: return QCborValue(m_node->real);
    default: return WireCborBuilder().build(*this);
    }
}

} // namespace vexo::json
