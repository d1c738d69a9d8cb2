#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// Which preview list an item of an import job belongs to.
enum class MemoryImportFilter { added, duplicate, sensitive };
enum class MemoryImportJobStatus { processing, success, failed };

// "duplicate" and "sensitive" in any case; anything else, absent included, is a new memory.
[[nodiscard]] MemoryImportFilter memoryImportFilterFrom(const QString &text);
// "SUCCESS" and "FAILED" in any case; anything else is still running.
[[nodiscard]] MemoryImportJobStatus memoryImportJobStatusFrom(const QString &text);
// An integer as it stands, another number truncated toward zero, else decimal text; none otherwise.
[[nodiscard]] std::optional<qint64> memoryImportInteger(const QJsonValue &value);

// One memory the server recognised in the material.
struct MemoryImportPreviewItem
{
    QString id;
    MemoryImportFilter filter = MemoryImportFilter::added;
    QString title;
    QString description;
    std::optional<QString> memoryFieldName;
    bool sensitive = false;
    bool selected = false;

    [[nodiscard]] static MemoryImportPreviewItem fromJson(const QJsonObject &map);
    bool operator==(const MemoryImportPreviewItem &) const = default;
};

// An import job as the server reports it; its counts decide which preview filters show.
struct MemoryImportProcessResult
{
    QString sessionId;
    MemoryImportJobStatus status = MemoryImportJobStatus::processing;
    QList<MemoryImportPreviewItem> items;
    qint64 newCount = 0;
    qint64 duplicateCount = 0;
    qint64 sensitiveCount = 0;

    // Items without an id are dropped and not counted when a count is missing.
    [[nodiscard]] static MemoryImportProcessResult fromJson(const QJsonObject &map);
    [[nodiscard]] qint64 countOf(MemoryImportFilter filter) const;
    bool operator==(const MemoryImportProcessResult &) const = default;
};

struct MemoryImportConfirmResult
{
    QString sessionId;
    qint64 importedCount = 0;

    [[nodiscard]] static MemoryImportConfirmResult fromJson(const QJsonObject &map);
    bool operator==(const MemoryImportConfirmResult &) const = default;
};

} // namespace vexo
