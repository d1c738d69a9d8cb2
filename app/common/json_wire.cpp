#include "common/json_wire.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace vexo::json {

namespace {

// Builds the tree while nlohmann's SAX reader walks the text, so no intermediate document is kept.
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
    bool string(string_t &value) override { return put(QCborValue(QString::fromStdString(value))); }
    bool binary(binary_t &) override { return false; }

    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t &value) override
    {
        m_stack.back().key = QString::fromStdString(value);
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
        // The same limit as Qt's reader: freeing or writing a deeper tree recurses once per level.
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

    static constexpr std::size_t kMaxDepth = 1024;

    std::vector<Frame> m_stack;
    QCborValue m_root;
    QString m_error;
};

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
    TreeBuilder builder;
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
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
