/*
 * Small helpers that read one attachment by its name, state and size: the MIME type, what a click
 * does, and the size label. They change no record, and none of them opens the file.
 */
#include "services/chat/composer_attachment.h"

#include <QMimeDatabase>

namespace vexo {

QString composerAttachmentMime(const QString &fileName)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream");
}

ComposerAttachmentTap composerAttachmentTapOf(const ComposerAttachment &attachment)
{
    if (attachment.uploadStatus == ComposerUploadStatus::error)
        return ComposerAttachmentTap::retryUpload;
    if (attachment.type == ComposerAttachmentType::image)
        return attachment.uploadStatus == ComposerUploadStatus::success ? ComposerAttachmentTap::previewImage
                                                                        : ComposerAttachmentTap::none;
    // A blank path or URL counts as missing, so a file record with neither does nothing when
    // clicked.
    const bool hasSource = !attachment.localPath.trimmed().isEmpty() || !attachment.url.value_or(QString()).trimmed().isEmpty();
    return hasSource ? ComposerAttachmentTap::previewFile : ComposerAttachmentTap::none;
}

QString composerAttachmentSizeLabel(qint64 bytes)
{
    // A negative count reads as 0 B.
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(qMax<qint64>(bytes, 0));
    const char *units[] = {"KB", "MB", "GB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // Stops at GB: 1,536 bytes give 1.5 KB, while 2,199,023,255,552 bytes stay at 2048.0 GB.
    while (value >= 1024.0 && unit < 2) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), QLatin1String(units[unit]));
}

} // namespace vexo
