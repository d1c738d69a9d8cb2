#pragma once

#include <QString>

#include <optional>

namespace vexo {

// Which source kinds a chat picture is, by its MIME type or the extension of its name, path or
// address; all pure.
[[nodiscard]] bool isSvgMediaSource(const std::optional<QString> &fileName, const std::optional<QString> &mimeType,
                                    const std::optional<QString> &localPath, const std::optional<QString> &url);
[[nodiscard]] bool isPngMediaSource(const std::optional<QString> &fileName, const QString &mimeType,
                                    const std::optional<QString> &localPath, const std::optional<QString> &url);
// SVG and PNG pictures get no loading overlay in the chat's attachment tiles.
[[nodiscard]] bool shouldSkipChatImageLoadingOverlay(const std::optional<QString> &fileName, const QString &mimeType,
                                                     const std::optional<QString> &localPath,
                                                     const std::optional<QString> &url);

} // namespace vexo
