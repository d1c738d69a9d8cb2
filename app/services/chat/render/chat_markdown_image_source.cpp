/*
 * Decides whether a picture address in a reply is fetched over https, read from the bundled
 * resources or refused, and takes a file name from such an address.
 */
#include "services/chat/render/chat_markdown_image_source.h"

#include "common/remote_image_url.h"

#include <QFileInfo>
#include <QUrl>

namespace vexo {

ChatMarkdownImageSource resolveChatMarkdownImageSource(const QString &url)
{
    using Kind = ChatMarkdownImageSource::Kind;
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive)) {
        if (const std::optional<QString> remote = secureRemoteImageUrl(trimmed))
            return {Kind::network, *remote};
        return {Kind::refused, {}};
    }
    // One leading slash is dropped, so "/img/a.png" is looked up as ":/img/a.png"; "//host/a.png"
    // still starts with a slash afterwards and is refused.
    QString path = trimmed.startsWith(u'/') ? trimmed.mid(1) : trimmed;
    // Anything with a scheme, a drive, a parent step or a backslash is not a bundled asset.
    if (path.isEmpty() || path.contains(u':') || path.contains(u'\\') || path.startsWith(u'/')
        || path.split(u'/').contains(QStringLiteral("..")))
        return {Kind::refused, {}};
    const QString resource = QStringLiteral(":/") + path;
    // A path that names a resource directory, or nothing at all, is refused too.
    if (!QFileInfo(resource).isFile())
        return {Kind::refused, {}};
    return {Kind::asset, resource};
}

std::optional<QString> fileNameFromChatMarkdownImageUrl(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    const QString path = parsed.path();
    if (path.isEmpty() || path.endsWith(u'/'))
        return std::nullopt;
    const QString segment = path.section(u'/', -1);
    if (segment.isEmpty())
        return std::nullopt;
    return segment;
}

} // namespace vexo
