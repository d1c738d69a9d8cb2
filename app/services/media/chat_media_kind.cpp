/*
 * Tells SVG and PNG pictures apart from others by one shared test, which takes a matching MIME
 * type or, failing that, a matching extension on any of the three sources.
 */
#include "services/media/chat_media_kind.h"

namespace vexo {

namespace {

// Path-like text without its query and fragment, lower-cased.
bool endsWithExtension(const std::optional<QString> &text, QLatin1String extension)
{
    if (!text || text->isEmpty())
        return false;
    // The query is cut before the fragment, and case is ignored: "a/Pic.PNG?x=1#y" becomes
    // "a/pic.png", which ends with ".png".
    const QString bare = text->section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0).toLower();
    return bare.endsWith(extension);
}

bool isMediaSourceOf(const std::optional<QString> &fileName, const QString &mimeType,
                     const std::optional<QString> &localPath, const std::optional<QString> &url, QLatin1String kind,
                     QLatin1String extension)
{
    // Containing the kind is enough, so "image/svg+xml" counts as svg. A MIME type of another kind
    // does not settle the matter; the extensions are still tried.
    if (mimeType.trimmed().toLower().contains(kind))
        return true;
    return endsWithExtension(fileName, extension) || endsWithExtension(localPath, extension)
           || endsWithExtension(url, extension);
}

} // namespace

bool isSvgMediaSource(const std::optional<QString> &fileName, const std::optional<QString> &mimeType,
                      const std::optional<QString> &localPath, const std::optional<QString> &url)
{
    // A missing MIME type becomes empty text, which contains no kind, so the extensions decide.
    return isMediaSourceOf(fileName, mimeType.value_or(QString()), localPath, url, QLatin1String("svg"),
                           QLatin1String(".svg"));
}

bool isPngMediaSource(const std::optional<QString> &fileName, const QString &mimeType,
                      const std::optional<QString> &localPath, const std::optional<QString> &url)
{
    return isMediaSourceOf(fileName, mimeType, localPath, url, QLatin1String("png"), QLatin1String(".png"));
}

bool shouldSkipChatImageLoadingOverlay(const std::optional<QString> &fileName, const QString &mimeType,
                                       const std::optional<QString> &localPath, const std::optional<QString> &url)
{
    return isSvgMediaSource(fileName, mimeType, localPath, url) || isPngMediaSource(fileName, mimeType, localPath, url);
}

} // namespace vexo
