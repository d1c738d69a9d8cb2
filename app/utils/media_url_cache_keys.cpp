/*
 * Derives cache keys and file names from media URLs. mediaUrlCacheStableKey strips what may vary
 * between links to the same file, the query and fragment, and the other functions build on it: its
 * MD5 names the file on disk, and the image key adds the processing instruction back. A URL with a
 * scheme is taken apart by QUrl; other text is cut by hand. File extensions pass through one
 * allowed list, both when a name is made and when it is recognised.
 */
#include "utils/media_url_cache_keys.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace vexo {

namespace {

const QString kProcessParam = QStringLiteral("x-oss-process");

// A URL the way the key rules read it: only one with a scheme counts as a URI.
std::optional<QUrl> parsedWithScheme(const QString &trimmed)
{
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// A query component as forms encode it: "+" is a space, then percent escapes.
QString decodeQueryComponent(QString text)
{
    // The plus signs go first, so an escaped plus survives: "a+b%2Bc" becomes "a b+c". In the
    // other order both would turn into spaces.
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

const QStringList &allowedExtensions()
{
    static const QStringList extensions = {
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("bmp"),  QStringLiteral("svg"),  QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("ico"),
        QStringLiteral("avif"), QStringLiteral("img"),
    };
    return extensions;
}

} // namespace

QString mediaUrlCacheStableKey(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (const auto parsed = parsedWithScheme(trimmed)) {
        // The key is rebuilt from chosen parts, so query and fragment drop out by not being
        // copied.
        QUrl key;
        key.setScheme(parsed->scheme().toLower());
        if (!parsed->userInfo().isEmpty())
            key.setUserInfo(parsed->userInfo(QUrl::FullyEncoded), QUrl::StrictMode);
        key.setHost(parsed->host().toLower());
        const int port = parsed->port();
        const bool defaultPort = (port == 80 && key.scheme() == QLatin1String("http"))
                                 || (port == 443 && key.scheme() == QLatin1String("https"));
        // port() is -1 when the URL names none. Port 443 on https is dropped and shares a key with
        // no port; 8443 is kept.
        if (port >= 0 && !defaultPort)
            key.setPort(port);
        // Unlike scheme and host, the path keeps its case, so a.PNG and a.png have different keys.
        key.setPath(parsed->path(QUrl::FullyEncoded), QUrl::TolerantMode);
        return key.toString(QUrl::FullyEncoded);
    }
    // "img/a.png?w=100#top" is cut to "img/a.png".
    QString key = trimmed.section(QLatin1Char('?'), 0, 0);
    return key.section(QLatin1Char('#'), 0, 0);
}

std::optional<QString> mediaUrlCacheHash(const QString &url)
{
    const QString key = mediaUrlCacheStableKey(url);
    if (key.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

std::optional<QString> mediaUrlOssImageProcess(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const auto parsed = parsedWithScheme(trimmed)) {
        const QUrlQuery query(*parsed);
        const QString value =
            decodeQueryComponent(query.queryItemValue(kProcessParam, QUrl::FullyEncoded)).trimmed();
        if (!value.isEmpty())
            return value;
    }
    const QString marker = kProcessParam + QLatin1Char('=');
    // Fallback for text without a scheme or a query that gave no value. The name is found in any
    // letter case, while the value is cut from the original text and keeps its own.
    const qsizetype at = trimmed.toLower().indexOf(marker);
    if (at < 0)
        return std::nullopt;
    QString rest = trimmed.mid(at + marker.size());
    rest = rest.section(QLatin1Char('&'), 0, 0).section(QLatin1Char('#'), 0, 0);
    const QString value = decodeQueryComponent(rest).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

QString mediaUrlImageCacheKey(const QString &url)
{
    const QString key = mediaUrlCacheStableKey(url);
    if (key.isEmpty())
        return {};
    // The stable key has lost its fragment, so "#" marks where the instruction begins, and
    // differently processed versions of one image get separate keys.
    if (const auto process = mediaUrlOssImageProcess(url))
        return key + QLatin1Char('#') + *process;
    return key;
}

std::optional<QString> allowedMediaExtension(const QString &pathOrName)
{
    // Without a slash the result is -1, so the name starts at 0 and is taken whole.
    const qsizetype slash = pathOrName.lastIndexOf(QLatin1Char('/'));
    const QString last = pathOrName.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const QString extension = last.mid(dot + 1).toLower();
    if (!allowedExtensions().contains(extension))
        return std::nullopt;
    return QLatin1Char('.') + extension;
}

std::optional<QString> mediaUrlCacheFilename(const QString &url, const QString &fileName)
{
    const auto hash = mediaUrlCacheHash(url);
    if (!hash)
        return std::nullopt;
    // The given file name takes precedence over the URL's path, and ".img" serves when neither has
    // an allowed extension.
    auto extension = allowedMediaExtension(fileName);
    if (!extension) {
        if (const auto parsed = parsedWithScheme(url.trimmed()))
            extension = allowedMediaExtension(parsed->path());
        else
            extension = allowedMediaExtension(mediaUrlCacheStableKey(url));
    }
    return *hash + extension.value_or(QStringLiteral(".img"));
}

bool isMediaCacheFileName(const QString &name)
{
    // Mirrors what mediaUrlCacheFilename produces: 32 lower-case hex digits of the MD5, then an
    // extension. The capture includes the dot, which mid(1) removes before the lookup.
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}(\\.[a-z]+)$"));
    const auto match = shape.match(name);
    return match.hasMatch() && allowedExtensions().contains(match.captured(1).mid(1));
}

} // namespace vexo
