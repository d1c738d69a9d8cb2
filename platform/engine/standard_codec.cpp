/*
 * Turns typed values into tagged bytes and back, and builds the method-call and reply envelopes
 * from the same pieces. Writer appends to one buffer and recurses into lists and maps. Reader
 * walks the input with a position, checking the remaining length before it takes bytes, and a
 * failure passes up through the recursion as false. The public decoders turn that, or bytes left
 * over at the end, into an empty optional, so a partly decoded result does not reach the caller.
 */
#include "platform/engine/standard_codec.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace vexo::engine {
namespace {

// These numbers are the wire format, so both ends must agree on them. A tag that is not listed,
// such as 5, makes decoding fail.
enum Tag : quint8 {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt32 = 3,
    TagInt64 = 4,
    TagDouble = 6,
    TagString = 7,
    TagBytes = 8,
    TagList = 12,
    TagMap = 13,
};

// Deep nesting from a hostile peer must not exhaust the stack.
constexpr int kMaxDepth = 64;

class Writer
{
public:
    void byte(quint8 b) { m_out.append(static_cast<char>(b)); }

    template<typename T>
    void fixed(T v)
    {
        char buf[sizeof(T)];
        qToLittleEndian(v, buf);
        m_out.append(buf, sizeof(T));
    }

    // Picks the shortest form: 253 is the byte FD, 254 becomes FE FE 00, 300 becomes FE 2C 01 and
    // 70000 becomes FF 70 11 01 00. First bytes 254 and 255 are markers, which is why the
    // single-byte form stops at 253.
    void size(qsizetype n)
    {
        if (n < 254) {
            byte(static_cast<quint8>(n));
        } else if (n <= 0xffff) {
            byte(254);
            fixed<quint16>(static_cast<quint16>(n));
        } else {
            byte(255);
            fixed<quint32>(static_cast<quint32>(n));
        }
    }

    void blob(const QByteArray &b)
    {
        size(b.size());
        m_out.append(b);
    }

    void value(const StandardValue &v)
    {
        using Kind = StandardValue::Kind;
        switch (v.kind()) {
        case Kind::Null:
            byte(TagNull);
            break;
        case Kind::Bool:
            byte(*v.asBool() ? TagTrue : TagFalse);
            break;
        case Kind::Int32:
            byte(TagInt32);
            fixed<qint32>(*v.asInt32());
            break;
        case Kind::Int64:
            byte(TagInt64);
            fixed<qint64>(*v.asInt64());
            break;
        case Kind::Double: {
            byte(TagDouble);
            quint64 bits = 0;
            const double d = *v.asDouble();
            // Copies the bit pattern, so negative zero and NaN payloads survive the trip.
            std::memcpy(&bits, &d, sizeof bits);
            fixed<quint64>(bits);
            break;
        }
        case Kind::String:
            byte(TagString);
            // The size counts UTF-8 bytes, not characters, so it is taken after the conversion.
            blob(v.asString()->toUtf8());
            break;
        case Kind::Bytes:
            byte(TagBytes);
            blob(*v.asBytes());
            break;
        case Kind::List:
            byte(TagList);
            size(static_cast<qsizetype>(v.asList()->size()));
            for (const StandardValue &item : *v.asList())
                value(item);
            break;
        case Kind::Map:
            byte(TagMap);
            size(static_cast<qsizetype>(v.asMap()->size()));
            for (const auto &[key, item] : *v.asMap()) {
                value(key);
                value(item);
            }
            break;
        }
    }

    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

// Holds the input by reference, so the byte array must outlive the Reader. The position stays
// between 0 and the input size. A failed read does not rewind what was already consumed, so the
// callers give up on the first failure.
class Reader
{
public:
    explicit Reader(const QByteArray &in) : m_in(in) {}

    [[nodiscard]] bool atEnd() const { return m_pos == m_in.size(); }

    bool byte(quint8 &out)
    {
        if (m_pos >= m_in.size())
            return false;
        out = static_cast<quint8>(m_in[m_pos++]);
        return true;
    }

    template<typename T>
    bool fixed(T &out)
    {
        if (m_in.size() - m_pos < static_cast<qsizetype>(sizeof(T)))
            return false;
        out = qFromLittleEndian<T>(m_in.constData() + m_pos);
        m_pos += sizeof(T);
        return true;
    }

    // Longer forms are accepted for small numbers: FE 05 00 reads as 5, though Writer would send
    // 05.
    bool size(qsizetype &out)
    {
        quint8 first = 0;
        if (!byte(first))
            return false;
        if (first < 254) {
            out = first;
        } else if (first == 254) {
            quint16 n = 0;
            if (!fixed(n))
                return false;
            out = n;
        } else {
            quint32 n = 0;
            if (!fixed(n))
                return false;
            out = static_cast<qsizetype>(n);
        }
        return true;
    }

    bool blob(QByteArray &out)
    {
        qsizetype n = 0;
        // size() runs first and moves the position, so the length is measured against the bytes
        // after the size. A claimed 10 bytes with 4 left fails before anything is copied.
        if (!size(n) || m_in.size() - m_pos < n)
            return false;
        out = m_in.mid(m_pos, n);
        m_pos += n;
        return true;
    }

    bool value(StandardValue &out, int depth = 0)
    {
        // The outermost value has depth 0, so an element inside 64 nested lists is read and one
        // inside 65 is refused.
        if (depth > kMaxDepth)
            return false;
        quint8 tag = 0;
        if (!byte(tag))
            return false;
        switch (tag) {
        case TagNull:
            out = StandardValue();
            return true;
        case TagTrue:
            out = StandardValue(true);
            return true;
        case TagFalse:
            out = StandardValue(false);
            return true;
        case TagInt32: {
            qint32 v = 0;
            if (!fixed(v))
                return false;
            out = StandardValue(static_cast<std::int32_t>(v));
            return true;
        }
        case TagInt64: {
            qint64 v = 0;
            if (!fixed(v))
                return false;
            out = StandardValue(static_cast<std::int64_t>(v));
            return true;
        }
        case TagDouble: {
            quint64 bits = 0;
            if (!fixed(bits))
                return false;
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            out = StandardValue(d);
            return true;
        }
        case TagString: {
            QByteArray utf8;
            if (!blob(utf8))
                return false;
            // Invalid UTF-8 does not fail the decode; Qt puts replacement characters in its place.
            out = StandardValue(QString::fromUtf8(utf8));
            return true;
        }
        case TagBytes: {
            QByteArray bytes;
            if (!blob(bytes))
                return false;
            out = StandardValue(bytes);
            return true;
        }
        case TagList: {
            qsizetype n = 0;
            // Every element takes at least one byte, which bounds a lying count.
            if (!size(n) || n > m_in.size() - m_pos)
                return false;
            ValueList list;
            // Relies on the check above: without it, a count of four billion in a short message
            // would reserve room for that many values.
            list.reserve(static_cast<size_t>(n));
            for (qsizetype i = 0; i < n; ++i) {
                StandardValue item;
                if (!value(item, depth + 1))
                    return false;
                list.push_back(std::move(item));
            }
            out = StandardValue(std::move(list));
            return true;
        }
        case TagMap: {
            qsizetype n = 0;
            // An entry takes at least two bytes, so this bound is loose; a count that passes but
            // is too high fails in the loop when the input runs out.
            if (!size(n) || n > m_in.size() - m_pos)
                return false;
            ValueMap map;
            for (qsizetype i = 0; i < n; ++i) {
                StandardValue key;
                StandardValue item;
                if (!value(key, depth + 1) || !value(item, depth + 1))
                    return false;
                // A repeated key keeps the last value sent, so the map can end up smaller than n.
                map.insert_or_assign(std::move(key), std::move(item));
            }
            out = StandardValue(std::move(map));
            return true;
        }
        default:
            return false;
        }
    }

    // Reads a whole value and then checks its kind, so null is refused too.
    bool string(QString &out)
    {
        StandardValue v;
        if (!value(v) || !v.isString())
            return false;
        out = *v.asString();
        return true;
    }

private:
    const QByteArray &m_in;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray encodeValue(const StandardValue &value)
{
    Writer w;
    w.value(value);
    return w.take();
}

std::optional<StandardValue> decodeValue(const QByteArray &bytes)
{
    Reader r(bytes);
    StandardValue v;
    if (!r.value(v) || !r.atEnd())
        return std::nullopt;
    return v;
}

// The method "play" with null arguments gives 07 04 70 6C 61 79 00.
QByteArray encodeMethodCall(const MethodCall &call)
{
    Writer w;
    w.value(StandardValue(call.method));
    w.value(call.arguments);
    return w.take();
}

std::optional<MethodCall> decodeMethodCall(const QByteArray &bytes)
{
    Reader r(bytes);
    MethodCall call;
    if (!r.string(call.method) || !r.value(call.arguments) || !r.atEnd())
        return std::nullopt;
    return call;
}

QByteArray encodeSuccessEnvelope(const StandardValue &value)
{
    Writer w;
    // A null value gives two zero bytes, flag and tag. An envelope is thus never empty, which lets
    // event channels use an empty message as the end mark.
    w.byte(0);
    w.value(value);
    return w.take();
}

QByteArray encodeErrorEnvelope(const MethodError &error)
{
    Writer w;
    w.byte(1);
    w.value(StandardValue(error.code));
    // A null QString goes out as the null tag, an empty but non-null one as a zero-length string.
    w.value(error.message.isNull() ? StandardValue() : StandardValue(error.message));
    w.value(error.details);
    return w.take();
}

std::optional<MethodReply> decodeEnvelope(const QByteArray &bytes)
{
    Reader r(bytes);
    quint8 flag = 0;
    if (!r.byte(flag))
        return std::nullopt;
    MethodReply reply;
    if (flag == 0) {
        reply.success = true;
        if (!r.value(reply.value) || !r.atEnd())
            return std::nullopt;
        return reply;
    }
    if (flag != 1)
        return std::nullopt;
    StandardValue message;
    if (!r.string(reply.error.code) || !r.value(message) || !r.value(reply.error.details) || !r.atEnd())
        return std::nullopt;
    // A null message leaves the QString null; a number or other kind makes the envelope invalid.
    if (const QString *text = message.asString())
        reply.error.message = *text;
    else if (!message.isNull())
        return std::nullopt;
    return reply;
}

} // namespace vexo::engine
