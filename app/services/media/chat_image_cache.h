#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

// The disk cache of chat pictures as the image components use it. Every operation answers a
// path of a cached file or none, and never fails: callers fall back to the network. UI thread only.
class ChatImageCache
{
public:
    struct EnsureOptions
    {
        // Room to make before downloading; below 1 means unknown (8 MiB for a preview, else 512 KiB).
        qint64 expectedSizeBytes = 0;
        bool forPreview = false;
    };

    virtual ~ChatImageCache() = default;

    // The path of a valid cached copy of url (named from it and fileNameHint), or none.
    virtual QCoro::Task<std::optional<QString>> cachedPathForUrl(QString url, QString fileNameHint) = 0;
    // The cached copy, downloading it first when it is absent; none when that fails.
    virtual QCoro::Task<std::optional<QString>> ensureCached(QString fileNameHint, QString url,
                                                             EnsureOptions options) = 0;
    QCoro::Task<std::optional<QString>> ensureCached(QString fileNameHint, QString url)
    {
        return ensureCached(std::move(fileNameHint), std::move(url), EnsureOptions{});
    }
    // Keeps the local file as url's cached copy unless one is there: a picture the user sent is
    // its own download, so it still shows once its signed link has lapsed. None when it cannot.
    virtual QCoro::Task<std::optional<QString>> storeLocalCopy(QString url, QString fileNameHint,
                                                               QString localPath) = 0;
    // The viewer's look-up: a cached copy, else one downloaded with room for expectedSize (8 MiB
    // when unknown). The hint is the trimmed file name, "image.jpg" when there is none.
    virtual QCoro::Task<std::optional<QString>> resolveForPreview(std::optional<QString> fileName,
                                                                  std::optional<qint64> expectedSize, QString url) = 0;
};

} // namespace vexo
