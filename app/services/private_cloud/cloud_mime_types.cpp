/*
 * Finds a MIME type for a file from its name, using one fixed extension table. The two inference
 * functions cut the extension off a name, look it up and fall back to octet-stream, so they always
 * return a type, while the bare table lookup may return none.
 */
#include "services/private_cloud/cloud_mime_types.h"

#include "services/private_cloud/cloud_download_names.h"
#include "services/private_cloud/cloud_storage_repository.h"

#include <QHash>

namespace vexo {

namespace {

const QString kOctetStream = QStringLiteral("application/octet-stream");

} // namespace

QString cloudExtensionOf(const QString &name)
{
    const QString trimmed = name.trimmed();
    const qsizetype dot = trimmed.lastIndexOf(QLatin1Char('.'));
    // A missing dot gives -1 and falls under the same test as a leading one: "README", ".env" and
    // "notes." have no extension, "a.tar.GZ" has "gz".
    if (dot <= 0 || dot == trimmed.size() - 1)
        return {};
    return trimmed.mid(dot + 1).toLower();
}

std::optional<QString> cloudMimeForExtension(const QString &extension)
{
    // Built once, on the first call. The keys are lower case and matched exactly, so pass the
    // result of cloudExtensionOf: "PDF" as it stands finds nothing.
    static const QHash<QString, QString> table{
        {"pdf", "application/pdf"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"txt", "text/plain"},
        {"md", "text/markdown"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"heic", "image/heic"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"m4a", "audio/mp4"},
        {"zip", "application/zip"},
    };
    const auto found = table.constFind(extension);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

QString inferCloudMimeFromUrl(const QString &url)
{
    return cloudMimeForExtension(cloudExtensionOf(cloudFileNameFromUrl(url))).value_or(kOctetStream);
}

QString inferCloudMimeFromDetailFile(const CloudFileGroupFile &file, const QString &displayName)
{
    // A known extension in a name outranks the type word: "a.png" with type "document" is
    // image/png.
    if (auto byName = cloudMimeForExtension(cloudExtensionOf(file.fileName.value_or(QString()))))
        return *byName;
    if (auto byTitle = cloudMimeForExtension(cloudExtensionOf(displayName)))
        return *byTitle;
    // The type word names a family rather than a format, so each family maps to one fixed type.
    const QString type = file.fileType.value_or(QString()).trimmed().toLower();
    if (type == QLatin1String("md") || type == QLatin1String("markdown"))
        return QStringLiteral("text/markdown");
    if (type == QLatin1String("image"))
        return QStringLiteral("image/jpeg");
    if (type == QLatin1String("audio"))
        return QStringLiteral("audio/mpeg");
    if (type == QLatin1String("document"))
        return QStringLiteral("application/pdf");
    return kOctetStream;
}

} // namespace vexo
