#pragma once

// What the file preview may name and open. Names and URLs come from the server: nothing of
// them reaches the file system beyond a checked extension, and only documents, pictures and
// media of known types are handed to the desktop's default application. All pure.

#include <QString>

#include <optional>

namespace vexo {

// The URL without its query and fragment as the cache names it ("...?#"); none when empty.
[[nodiscard]] std::optional<QString> filePreviewCacheKey(const QString &url);
// "<md5 of the key><extension of the file name>", the extension ".bin" unless it is 1 to 10
// letters or digits (lower-cased); none for an empty key.
[[nodiscard]] std::optional<QString> filePreviewCacheName(const QString &url, const QString &fileName);
// The lower-cased extension with its dot when it is safe to put in a file name; none otherwise.
[[nodiscard]] std::optional<QString> safeFileExtension(const QString &fileName);
// The name shown for a file: its last path segment without control characters, else the last
// segment of the local path, else "file".
[[nodiscard]] QString filePreviewDisplayName(const QString &fileName, const QString &localPath);
// Shown as Markdown by the app itself: a Markdown MIME type, or the extension "md" / "markdown".
[[nodiscard]] bool isMarkdownPreviewFile(const QString &path, const QString &mimeType, const QString &fileName);
// Whether the extension names a document, picture, audio or video type the desktop may open.
[[nodiscard]] bool isPreviewableExtension(const QString &extension);
// Whether the file at `path` may go to the default application: a previewable extension (of the
// file, else of the display name), not executable, and not a program, script or desktop entry by
// its content.
[[nodiscard]] bool isFileOpenAllowed(const QString &path, const QString &displayName);

} // namespace vexo
