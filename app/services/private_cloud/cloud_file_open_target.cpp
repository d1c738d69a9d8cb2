/*
 * Decides whether an open target counts as an image, and turns a web-link row into a target whose
 * address doubles as its file name.
 */
#include "services/private_cloud/cloud_file_open_target.h"

#include "services/private_cloud/cloud_download_names.h"

namespace vexo {

bool CloudFileOpenTarget::isImage() const
{
    if (mimeType.value_or(QString()).toLower().startsWith(QLatin1String("image/")))
        return true;
    // Also reached when a MIME type is given but is no image one, so "scan.PNG" labelled as
    // octet-stream still counts.
    const QString name = fileName.toLower();
    for (const QLatin1String extension : {QLatin1String(".jpg"), QLatin1String(".jpeg"), QLatin1String(".png"),
                                          QLatin1String(".gif"), QLatin1String(".webp"), QLatin1String(".heic")}) {
        if (name.endsWith(extension))
            return true;
    }
    return false;
}

std::optional<CloudFileOpenTarget> cloudWebLinkTarget(const CloudFileGroupItem &item)
{
    if (!item.isWebLink())
        return std::nullopt;
    const QString url = item.title.trimmed();
    if (!isHttpLink(url))
        return std::nullopt;
    CloudFileOpenTarget target;
    target.url = url;
    target.fileName = url;
    target.opensExternally = true;
    return target;
}

} // namespace vexo
