#pragma once

// The typed value carried by the standard codec. The kinds are kept apart on purpose: an int32
// is not an int64, an int is not a double, and a bare string or bool is not a one-entry map.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <variant>
#include <vector>

namespace vexo::engine {

class StandardValue;
using ValueList = std::vector<StandardValue>;
using ValueMap = std::map<StandardValue, StandardValue>;

class StandardValue
{
public:
    enum class Kind { Null, Bool, Int32, Int64, Double, String, Bytes, List, Map };

    StandardValue() = default;
    StandardValue(std::nullptr_t) {}
    StandardValue(bool v) : m_data(v) {}
    StandardValue(std::int32_t v) : m_data(v) {}
    StandardValue(std::int64_t v) : m_data(v) {}
    StandardValue(long long v) : m_data(static_cast<std::int64_t>(v)) {}
    StandardValue(double v) : m_data(v) {}
    StandardValue(const QString &v) : m_data(v) {}
    StandardValue(const char *utf8) : m_data(QString::fromUtf8(utf8)) {}
    StandardValue(const QByteArray &v) : m_data(v) {}
    StandardValue(ValueList v) : m_data(std::move(v)) {}
    StandardValue(ValueMap v) : m_data(std::move(v)) {}

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_data.index()); }
    [[nodiscard]] bool isNull() const { return kind() == Kind::Null; }
    [[nodiscard]] bool isBool() const { return kind() == Kind::Bool; }
    [[nodiscard]] bool isInt32() const { return kind() == Kind::Int32; }
    [[nodiscard]] bool isInt64() const { return kind() == Kind::Int64; }
    [[nodiscard]] bool isDouble() const { return kind() == Kind::Double; }
    [[nodiscard]] bool isString() const { return kind() == Kind::String; }
    [[nodiscard]] bool isBytes() const { return kind() == Kind::Bytes; }
    [[nodiscard]] bool isList() const { return kind() == Kind::List; }
    [[nodiscard]] bool isMap() const { return kind() == Kind::Map; }

    // Typed access: null when the value is of another kind. No conversion between kinds.
    [[nodiscard]] const bool *asBool() const { return std::get_if<bool>(&m_data); }
    [[nodiscard]] const std::int32_t *asInt32() const { return std::get_if<std::int32_t>(&m_data); }
    [[nodiscard]] const std::int64_t *asInt64() const { return std::get_if<std::int64_t>(&m_data); }
    [[nodiscard]] const double *asDouble() const { return std::get_if<double>(&m_data); }
    [[nodiscard]] const QString *asString() const { return std::get_if<QString>(&m_data); }
    [[nodiscard]] const QByteArray *asBytes() const { return std::get_if<QByteArray>(&m_data); }
    [[nodiscard]] const ValueList *asList() const { return std::get_if<ValueList>(&m_data); }
    [[nodiscard]] const ValueMap *asMap() const { return std::get_if<ValueMap>(&m_data); }

    // The entry of a map value under a string key; null when this is no map or the key is absent.
    [[nodiscard]] const StandardValue *find(const QString &key) const;

    friend bool operator==(const StandardValue &a, const StandardValue &b) { return a.m_data == b.m_data; }
    // Orders kinds first, then values within a kind, so values can key a map.
    friend bool operator<(const StandardValue &a, const StandardValue &b) { return a.m_data < b.m_data; }

    // Readable form for logs and test messages.
    [[nodiscard]] QString debugText() const;

private:
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, QString, QByteArray, ValueList, ValueMap>
        m_data;
};

} // namespace vexo::engine
