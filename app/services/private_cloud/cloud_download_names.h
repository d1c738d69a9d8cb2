#pragma once

#include <QString>

#include <optional>

namespace vexo {

// The last path segment of the address before any "?", percent-decoded (undecodable text is kept
// raw), trimmed.
[[nodiscard]] QString cloudFileNameFromUrl(const QString &url);

// The name a download of an item suggests: the title, with the address's extension when the title
// lacks it; the address's segment when the title is empty. Not yet made safe.
[[nodiscard]] QString resolveCloudDownloadFileName(const QString &title, const QString &url);

// A server-given name fit for one file in a folder: path separators, control characters and the
// characters Windows refuses become "_", leading and trailing blanks and dots go (so "." and ".."
// vanish), and a device name (CON, NUL, COM1...) gets a "_" in front. Empty input gives the fallback.
[[nodiscard]] QString safeCloudFileName(const QString &name, const QString &fallback);

// The path of the safe name inside the folder; none when the folder is empty or the result would
// leave it.
[[nodiscard]] std::optional<QString> cloudDownloadPathIn(const QString &folder, const QString &name,
                                                         const QString &fallback);

// True only for an absolute http or https address with a host.
[[nodiscard]] bool isHttpLink(const QString &url);

} // namespace vexo
