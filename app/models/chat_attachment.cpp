/*
 * Derives two texts for an attachment: a MIME type from the file name and a readable label from
 * the size. Neither function opens the file, so the type rests on the extension alone.
 */
#include "models/chat_attachment.h"

#include <QHash>

namespace vexo {

QString Attachment::detectMime(const QString &fileName)
{
    // Built once on the first call and only read afterwards. The keys are lower case, so the
    // extension must be lowered before the lookup.
    static const QHash<QString, QString> byExtension{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("heif"), QStringLiteral("image/heif")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("m4a"), QStringLiteral("audio/x-m4a")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
    };
    // Only the part after the last dot counts: "notes.tar.ZIP" becomes "zip" and gives
    // application/zip. A name without a dot is looked up whole, so "pdf" gives application/pdf,
    // and a trailing dot leaves an empty extension that gets the default.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    return byExtension.value(extension, QStringLiteral("application/octet-stream"));
}

QString Attachment::sizeLabel() const
{
    // An unknown size gives an empty label, while a known size of 0 gives "0 B".
    if (!size)
        return {};
    const qint64 bytes = *size;
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    // The steps are 1024 and 1024 * 1024 = 1048576 bytes: 1536 gives "1.5 KB" and 1572864 gives
    // "1.5 MB".
    if (bytes >= 1048576)
        return QStringLiteral("%1 MB").arg(double(bytes) / 1048576.0, 0, 'f', 1);
    return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
}

} // namespace vexo
