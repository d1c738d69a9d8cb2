#pragma once

#include <QString>

#include <optional>

namespace vexo {

enum class ComposerAttachmentType
{
    image,
    file, // documents and audio
};

enum class ComposerUploadStatus
{
    pending,
    uploading,
    success,
    error,
};

// One file the composer carries to the assistant. The composer owns the record; its upload
// writes only into it.
struct ComposerAttachment
{
    QString localPath;
    QString name;
    ComposerAttachmentType type = ComposerAttachmentType::file;
    qint64 size = 0;
    QString mimeType;
    ComposerUploadStatus uploadStatus = ComposerUploadStatus::pending;
    double progress = 0.0;
    std::optional<QString> url;
    std::optional<QString> thumbUrl;

    [[nodiscard]] bool isBusy() const
    {
        return uploadStatus == ComposerUploadStatus::pending || uploadStatus == ComposerUploadStatus::uploading;
    }
};

// What a click on an attachment's tile does.
enum class ComposerAttachmentTap
{
    none,
    retryUpload,
    previewImage,
    previewFile,
};

// A failed upload retries; a finished image opens in the viewer; a file opens from its local copy
// or its URL, even while it uploads; an uploading image does nothing.
[[nodiscard]] ComposerAttachmentTap composerAttachmentTapOf(const ComposerAttachment &attachment);

// The MIME type by the file name's extension; "application/octet-stream" when unknown.
[[nodiscard]] QString composerAttachmentMime(const QString &fileName);
// A byte count as "512 B", "1.2 KB", "3.4 MB" or "1.1 GB".
[[nodiscard]] QString composerAttachmentSizeLabel(qint64 bytes);

} // namespace vexo
