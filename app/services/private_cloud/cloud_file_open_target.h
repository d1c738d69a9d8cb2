#pragma once

#include "services/private_cloud/cloud_file_list.h"

#include <QString>

#include <optional>

namespace vexo {

// What to open for a cloud file.
struct CloudFileOpenTarget
{
    QString url;
    QString fileName;
    std::optional<QString> mimeType;
    std::optional<qint64> sizeBytes;
    std::optional<QString> storagePath;
    bool opensExternally = false;

    // The MIME type starts with "image/", or the name ends in a common image extension.
    [[nodiscard]] bool isImage() const;

    bool operator==(const CloudFileOpenTarget &) const = default;
};

// A web-link row's target, opened in the browser without a request: its trimmed title when that
// is an http or https address; none otherwise, so a saved "file:" or "javascript:" link opens
// nothing. None too for a row that is no web link.
[[nodiscard]] std::optional<CloudFileOpenTarget> cloudWebLinkTarget(const CloudFileGroupItem &item);

} // namespace vexo
