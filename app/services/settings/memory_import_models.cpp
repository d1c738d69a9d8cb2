/*
 * Reads the server's import answers into plain values, tolerating missing or odd fields instead of
 * failing. A process result builds its items first, because their filters supply any count the
 * server left out. Numbers go through one lenient integer reader, shared by the process and
 * confirm results.
 */
#include "services/settings/memory_import_models.h"

#include "common/json_text_form.h"
#include "network/http_json.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace vexo {

MemoryImportFilter memoryImportFilterFrom(const QString &text)
{
    const QString lowered = text.toLower();
    if (lowered == QLatin1String("duplicate"))
        return MemoryImportFilter::duplicate;
    if (lowered == QLatin1String("sensitive"))
        return MemoryImportFilter::sensitive;
    return MemoryImportFilter::added;
}

MemoryImportJobStatus memoryImportJobStatusFrom(const QString &text)
{
    const QString upper = text.toUpper();
    if (upper == QLatin1String("SUCCESS"))
        return MemoryImportJobStatus::success;
    if (upper == QLatin1String("FAILED"))
        return MemoryImportJobStatus::failed;
    return MemoryImportJobStatus::processing;
}

std::optional<qint64> memoryImportInteger(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Casting a double outside the qint64 range is undefined, so values near the limit of
        // about 9.22e18 are turned away before the cast.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
            return std::nullopt;
        // Drops the fraction toward zero: 2.7 gives 2 and -2.7 gives -2.
        return static_cast<qint64>(std::trunc(number));
    }
    return json::parseDecimalIntegerText(jsonValueText(value));
}

MemoryImportPreviewItem MemoryImportPreviewItem::fromJson(const QJsonObject &map)
{
    MemoryImportPreviewItem item;
    item.id = jsonValueText(map.value(QStringLiteral("id")));
    item.filter = memoryImportFilterFrom(jsonValueText(map.value(QStringLiteral("filter"))));
    item.title = jsonValueText(map.value(QStringLiteral("title")));
    item.description = jsonValueText(map.value(QStringLiteral("description")));
    // Keeps a missing or null field name as none, distinct from a name that is present but empty.
    const QJsonValue field = map.value(QStringLiteral("memoryFieldName"));
    if (!field.isUndefined() && !field.isNull())
        item.memoryFieldName = jsonValueText(field);
    // Only a JSON true counts; the text "true" or the number 1 leaves the item not sensitive.
    item.sensitive = map.value(QStringLiteral("sensitive")) == QJsonValue(true);
    const QJsonValue selected = map.value(QStringLiteral("selected"));
    // An explicit boolean from the server wins. Without one, added items start selected while
    // duplicate and sensitive ones start unselected, so this must run after the filter is read.
    item.selected = selected.isBool() ? selected.toBool() : item.filter == MemoryImportFilter::added;
    return item;
}

MemoryImportProcessResult MemoryImportProcessResult::fromJson(const QJsonObject &map)
{
    MemoryImportProcessResult result;
    result.sessionId = jsonValueText(map.value(QStringLiteral("sessionId")));
    result.status = memoryImportJobStatusFrom(jsonValueText(map.value(QStringLiteral("status"))));
    const QJsonValue items = map.value(QStringLiteral("items"));
    if (items.isArray()) {
        for (const QJsonValue &entry : items.toArray()) {
            // Entries that are not objects are skipped, and the rest of the list is still read.
            if (!entry.isObject())
                continue;
            MemoryImportPreviewItem item = MemoryImportPreviewItem::fromJson(entry.toObject());
            if (!item.id.isEmpty())
                result.items.append(std::move(item));
        }
    }
    // Fallback for a missing or unreadable count. With two added items kept and no newCount, the
    // result is 2; a count the server does send is used even when it differs from the list.
    const auto counted = [&result](MemoryImportFilter filter) {
        return static_cast<qint64>(std::count_if(result.items.cbegin(), result.items.cend(),
                                                 [filter](const MemoryImportPreviewItem &i) { return i.filter == filter; }));
    };
    result.newCount = memoryImportInteger(map.value(QStringLiteral("newCount"))).value_or(counted(MemoryImportFilter::added));
    result.duplicateCount =
        memoryImportInteger(map.value(QStringLiteral("duplicateCount"))).value_or(counted(MemoryImportFilter::duplicate));
    result.sensitiveCount =
        memoryImportInteger(map.value(QStringLiteral("sensitiveCount"))).value_or(counted(MemoryImportFilter::sensitive));
    return result;
}

qint64 MemoryImportProcessResult::countOf(MemoryImportFilter filter) const
{
    switch (filter) {
    case MemoryImportFilter::added: return newCount;
    case MemoryImportFilter::duplicate: return duplicateCount;
    case MemoryImportFilter::sensitive: return sensitiveCount;
    }
    // Reached only by a value outside the three enumerators.
    return 0;
}

MemoryImportConfirmResult MemoryImportConfirmResult::fromJson(const QJsonObject &map)
{
    // An unreadable imported count becomes 0, so it looks the same as a confirmed import of
    // nothing.
    return {jsonValueText(map.value(QStringLiteral("sessionId"))),
            memoryImportInteger(map.value(QStringLiteral("importedCount"))).value_or(0)};
}

} // namespace vexo
