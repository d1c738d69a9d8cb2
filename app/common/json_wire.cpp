#include "common/json_wire.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vexo::json {

namespace {

// The same limit as Qt's reader: freeing or writing a deeper tree recurses once per level.
constexpr std::size_t kMaxDepth = 1024;

// A U+FEFF that starts a text is a character here, not a byte-order mark to drop.
constexpr auto kDecoderFlags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

QString utf8Text(const std::string &utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, kDecoderFlags);
    return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

// Builds the tree while nlohmann's SAX reader walks the text. This slower reader takes the texts the
// fast one refuses: it tells why a text is malformed and reads numbers beyond 64 bits as reals.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json>
{
public:
    bool null() override { return put(QCborValue(QCborValue::Null)); }
    bool boolean(bool value) override { return put(QCborValue(value)); }
    bool number_integer(number_integer_t value) override { return put(QCborValue(qint64(value))); }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (value <= quint64(std::numeric_limits<qint64>::max()))
            return put(QCborValue(qint64(value)));
        return put(QCborValue(double(value)));
    }
    bool number_float(number_float_t value, const string_t &) override { return put(QCborValue(double(value))); }
    bool string(string_t &value) override { return put(QCborValue(utf8Text(value))); }
    bool binary(binary_t &) override { return false; }

    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t &value) override
    {
        m_stack.back().key = utf8Text(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &ex) override
    {
        m_error = QStringLiteral("%1 (at byte %2)").arg(QString::fromUtf8(ex.what())).arg(position);
        return false;
    }

    [[nodiscard]] QCborValue takeRoot() { return std::move(m_root); }
    [[nodiscard]] const QString &error() const { return m_error; }

private:
    struct Frame
    {
        bool isMap;
        QCborMap map;
        QCborArray array;
        QString key;
    };

    bool open(bool isMap)
    {
        if (m_stack.size() >= kMaxDepth) {
            m_error = QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
            return false;
        }
        m_stack.push_back(Frame{isMap, {}, {}, {}});
        return true;
    }

    bool put(QCborValue value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return true;
        }
        Frame &top = m_stack.back();
        if (top.isMap)
            top.map.insert(top.key, std::move(value));
        else
            top.array.append(std::move(value));
        return true;
    }

    bool close()
    {
        Frame done = std::move(m_stack.back());
        m_stack.pop_back();
        return put(done.isMap ? QCborValue(std::move(done.map)) : QCborValue(std::move(done.array)));
    }

    std::vector<Frame> m_stack;
    QCborValue m_root;
    QString m_error;
};

// Reads simdjson's document into the tree. Keys go in through QCborMap::insert, so a repeated key keeps
// its first place and its last value; ASCII text, nearly all of it, is stored without a UTF-16 copy.
class DocumentReader
{
public:
    QCborValue read(simdjson::dom::element element)
    {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
        case Type::ARRAY: {
            QCborArray array;
            for (simdjson::dom::element item : simdjson::dom::array(element))
                array.append(read(item));
            return array;
        }
        case Type::OBJECT: {
            QCborMap map;
            for (const simdjson::dom::key_value_pair field : simdjson::dom::object(element)) {
                QCborValue value = read(field.value);
                if (isAscii(field.key))
                    map.insert(QLatin1StringView(field.key.data(), qsizetype(field.key.size())), value);
                else
                    map.insert(text(field.key), value);
            }
            return map;
        }
        case Type::INT64:
            return QCborValue(qint64(int64_t(element)));
        case Type::UINT64: // only past the signed range: a real, like every other number too large
            return QCborValue(double(uint64_t(element)));
        case Type::DOUBLE:
            return QCborValue(double(element));
        case Type::STRING:
            return text(std::string_view(element));
        case Type::BOOL:
            return QCborValue(bool(element));
        case Type::NULL_VALUE:
            break;
        }
        return QCborValue(QCborValue::Null);
    }

private:
    static bool isAscii(std::string_view text)
    {
        std::size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            quint64 word;
            std::memcpy(&word, text.data() + i, 8);
            if (word & 0x8080808080808080ULL)
                return false;
        }
        for (; i < text.size(); ++i) {
            if (uchar(text[i]) & 0x80)
                return false;
        }
        return true;
    }

    QCborValue text(std::string_view utf8)
    {
        if (isAscii(utf8))
            return QCborValue(QLatin1StringView(utf8.data(), qsizetype(utf8.size())));
        // Decoded into one reused buffer: the value keeps its own copy.
        if (m_scratch.size() < qsizetype(utf8.size()))
            m_scratch.resize(qsizetype(utf8.size()));
        QChar *end = m_decoder.appendToBuffer(m_scratch.data(), QByteArrayView(utf8.data(), qsizetype(utf8.size())));
        return QCborValue(QStringView(m_scratch.data(), end));
    }

    QString m_scratch;
    QStringDecoder m_decoder{QStringDecoder::Utf8, kDecoderFlags};
};

std::optional<QCborValue> readFast(QByteArrayView text)
{
    simdjson::dom::parser parser(std::size_t(text.size()));
    if (parser.allocate(std::size_t(text.size()), kMaxDepth) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::element root;
    if (parser.parse(text.data(), std::size_t(text.size())).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    return DocumentReader().read(root);
}

int hexUnit(const QByteArray &text, qsizetype at)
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

// An escape of half a surrogate pair (an emoji cut short by a server's truncation) reads as U+FFFD:
// one bad character must not cost the whole document. The replacement escape has the same length.
QByteArray withLoneSurrogatesReplaced(QByteArrayView text)
{
    QByteArray out = text.toByteArray();
    bool inString = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char c = out.at(i);
        if (c == '"') {
            inString = !inString;
            continue;
        }
        if (!inString || c != '\\')
            continue;
        if (i + 1 >= out.size() || out.at(i + 1) != 'u') {
            ++i; // the escaped character, a quote included
            continue;
        }
        const int unit = hexUnit(out, i + 2);
        if (isHighSurrogate(unit) && i + 7 < out.size() && out.at(i + 6) == '\\' && out.at(i + 7) == 'u'
            && isLowSurrogate(hexUnit(out, i + 8))) {
            i += 11; // a whole pair
            continue;
        }
        if (isHighSurrogate(unit) || isLowSurrogate(unit))
            std::memcpy(out.data() + i, "\\ufffd", 6);
        i += 1;
    }
    return out;
}

nlohmann::ordered_json toNlohmann(const QCborValue &value)
{
    switch (value.type()) {
    case QCborValue::Integer:
        return value.toInteger();
    case QCborValue::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return nullptr;
        return d;
    }
    case QCborValue::String:
        return value.toString().toStdString();
    case QCborValue::True:
        return true;
    case QCborValue::False:
        return false;
    case QCborValue::Array: {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const QCborValue element : value.toArray())
            out.push_back(toNlohmann(element));
        return out;
    }
    case QCborValue::Map: {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        const QCborMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const QCborValue key = it.key();
            const QString name = key.isString() ? key.toString() : QString::fromUtf8(writeWire(key));
            out[name.toStdString()] = toNlohmann(it.value());
        }
        return out;
    }
    default:
        return nullptr;
    }
}

} // namespace

std::optional<QCborValue> parseWire(QByteArrayView text, QString *error)
{
    if (auto tree = readFast(text)) {
        if (error)
            error->clear();
        return tree;
    }
    const QByteArray repaired = withLoneSurrogatesReplaced(text);
    TreeBuilder builder;
    const bool ok = nlohmann::json::sax_parse(repaired.begin(), repaired.end(), &builder);
    if (!ok) {
        if (error)
            *error = builder.error().isEmpty() ? QStringLiteral("not JSON") : builder.error();
        return std::nullopt;
    }
    if (error)
        error->clear();
    return builder.takeRoot();
}

QByteArray writeWire(const QCborValue &value, bool indented)
{
    const std::string text = toNlohmann(value).dump(indented ? 2 : -1, ' ', false,
                                                     nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

} // namespace vexo::json
