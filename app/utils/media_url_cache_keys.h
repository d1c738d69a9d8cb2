#pragma once

#include <QString>

#include <optional>

namespace vexo {

// Names for remote pictures that survive re-signing: signed object-store URLs change their query
// (signature, expiry) on every request while the object stays the same. All pure.

// The trimmed URL without query and fragment; empty for an empty URL.
[[nodiscard]] QString mediaUrlCacheStableKey(const QString &url);
// Lower-case hexadecimal MD5 of the stable key; none when the key is empty.
[[nodiscard]] std::optional<QString> mediaUrlCacheHash(const QString &url);
// The object store's "x-oss-process" instruction carried by the URL, decoded; none when absent.
[[nodiscard]] std::optional<QString> mediaUrlOssImageProcess(const QString &url);
// The in-memory key: the stable key, plus "#" and the processing instruction when there is one.
[[nodiscard]] QString mediaUrlImageCacheKey(const QString &url);

// The disk-cache file name: the hash plus an extension from the file name, else from the URL's
// path, else ".img". Only picture extensions are taken, lower-cased, so nothing of the URL's text
// beyond a known extension ever reaches the file system.
[[nodiscard]] std::optional<QString> mediaUrlCacheFilename(const QString &url, const QString &fileName);
// True for the names mediaUrlCacheFilename gives (32 hex digits, a dot and an allowed extension).
[[nodiscard]] bool isMediaCacheFileName(const QString &name);
// The lower-cased extension with its dot when it is one a cached picture may carry; none otherwise.
[[nodiscard]] std::optional<QString> allowedMediaExtension(const QString &pathOrName);

} // namespace vexo
