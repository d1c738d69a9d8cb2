#pragma once

#include "models/conversation.h"

#include <QString>

#include <optional>

namespace vexo {

// A file in the composer or on a sent user message.
struct Attachment
{
    QString localPath;
    QString name;
    AttachmentType type = AttachmentType::file;
    std::optional<qint64> size;
    QString mimeType;
    UploadStatus uploadStatus = UploadStatus::pending;
    double progress = 0.0;
    std::optional<QString> url;
    std::optional<QString> thumbUrl;

    // The MIME type of the file name's extension; "application/octet-stream" when unknown.
    [[nodiscard]] static QString detectMime(const QString &fileName);
    // "" without a size; B, KB or MB (no GB step).
    [[nodiscard]] QString sizeLabel() const;

    bool operator==(const Attachment &) const = default;
};

} // namespace vexo
