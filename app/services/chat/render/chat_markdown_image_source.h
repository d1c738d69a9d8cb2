#pragma once

#include <QString>

#include <optional>

namespace vexo {

// Where a Markdown image of a reply comes from. Remote pictures load over https only; any other
// address is a path inside the app's bundled resources, never a file, data or script address.
struct ChatMarkdownImageSource
{
    enum class Kind { none, network, asset, refused };
    Kind kind = Kind::none;
    QString address; // the https address, or the resource path (":/...")

    bool operator==(const ChatMarkdownImageSource &) const = default;
};

[[nodiscard]] ChatMarkdownImageSource resolveChatMarkdownImageSource(const QString &url);

// The last path segment of an image address (the disk-cache and viewer file name), or none.
[[nodiscard]] std::optional<QString> fileNameFromChatMarkdownImageUrl(const QString &url);

} // namespace vexo
