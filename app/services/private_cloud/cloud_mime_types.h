#pragma once

#include <QString>

#include <optional>

namespace vexo {

struct CloudFileGroupFile;

// The lower-cased text after the last dot of the trimmed name; empty when the dot is first or last.
[[nodiscard]] QString cloudExtensionOf(const QString &name);
// The MIME type the cloud knows for an extension (pdf, docx, png, m4a, zip…), none for others.
[[nodiscard]] std::optional<QString> cloudMimeForExtension(const QString &extension);
// By the extension of the address's last segment, else "application/octet-stream".
[[nodiscard]] QString inferCloudMimeFromUrl(const QString &url);
// By the file's name, then the display name, then the file's type word; else octet-stream.
[[nodiscard]] QString inferCloudMimeFromDetailFile(const CloudFileGroupFile &file, const QString &displayName);

} // namespace vexo
