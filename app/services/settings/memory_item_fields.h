#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vexo {

class S;

// What the memory panel reads of a memory map from the server. Each field takes the first key
// present, read as text.
struct MemoryItemFields
{
    QString id;        // "itemId", "item_id"
    QString typeLabel; // "dimensionLabel", "dimension_label", "memoryFieldName", "memory_field_name"
    QString content;   // "content"
    QString time;      // "time", "recordTime", "record_time", "createdAt", "created_at"
    // From "generationBasis" when it is a map, else from the item itself.
    QString source;     // "sourceLabel", "source_label", "source"
    QString recordTime; // "recordTime", "record_time", else the time

    [[nodiscard]] static MemoryItemFields of(const QJsonObject &map);
    bool operator==(const MemoryItemFields &) const = default;
};

// The filter's dimension keys in menu order (the empty key, "all", comes first).
[[nodiscard]] const QStringList &memoryDimensionKeys();
// A dimension key's label; a key the app does not know shows as itself.
[[nodiscard]] QString memoryDimensionLabel(const S &s, const QString &key);
// The type label, or the fallback "memory" word when the server gave none.
[[nodiscard]] QString memoryShownType(const S &s, const QString &typeLabel);
// A source that already says it is one stays as it is; any other is given the source prefix.
[[nodiscard]] QString formatMemorySource(const S &s, const QString &text);

} // namespace vexo
