#pragma once

#include <QPair>
#include <QString>
#include <QVarLengthArray>

#include <optional>

namespace vexo {

// One server-sent event record: its fields in the order they were read. The parser gives no field a
// meaning; consumers read "event", "data" and whatever else they need. A record usually holds one or
// two fields, kept inside it so that a record costs no allocation of its own.
struct SseEvent
{
    using Fields = QVarLengthArray<QPair<QString, QString>, 2>;
    Fields fields;

    [[nodiscard]] std::optional<QString> value(const QString &name) const;
    void set(const QString &name, const QString &value);
    bool operator==(const SseEvent &) const = default;
};

} // namespace vexo
