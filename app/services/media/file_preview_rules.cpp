/*
 * Works out how a previewed file is named in the cache, named on screen and whether it may be
 * opened. A URL loses its query and fragment to become a key, the key is hashed, and the digest
 * plus a checked extension names the cached file. Rules that take an extension from a name share
 * one helper, so they agree on what counts as one. Nothing but constant tables is kept between
 * calls, and isFileOpenAllowed alone reads the disk.
 */
#include "services/media/file_preview_rules.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace vexo {

namespace {

// Cuts at both separators on every platform: "a/b\c.pdf" gives "c.pdf", and a path ending in a
// separator gives an empty string.
QString lastSegment(const QString &path)
{
    return path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
}

QString extensionOf(const QString &name)
{
    const QString last = lastSegment(name);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A leading dot does not start an extension: ".bashrc" gives nothing, while "a.tar.gz" gives
    // "gz".
    return dot <= 0 ? QString() : last.mid(dot + 1).toLower();
}

const QSet<QString> &previewableExtensions()
{
    static const QSet<QString> extensions = {
        // documents
        "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp", "rtf", "txt", "csv", "md",
        "markdown", "json", "xml", "epub", "pages", "numbers", "key", "wps", "et", "dps",
        // pictures
        "png", "jpg", "jpeg", "gif", "webp", "bmp", "svg", "heic", "heif", "tif", "tiff", "ico",
        // audio and video
        "mp3", "wav", "m4a", "aac", "flac", "ogg", "opus", "amr", "mp4", "mov", "m4v", "webm", "mkv", "avi",
        // archives open in an archive manager, never run
        "zip", "7z", "rar", "gz", "tar",
    };
    return extensions;
}

// Content types that run something when "opened".
bool isProgramType(const QMimeType &type)
{
    static const char *const programs[] = {
        "application/x-executable",      "application/x-sharedlib",   "application/x-pie-executable",
        "application/x-desktop",         "application/x-shellscript", "application/x-msdownload",
        "application/x-ms-dos-executable", "application/x-java-archive", "application/x-object",
        "application/vnd.appimage",      "application/x-iso9660-appimage", "text/x-python",
        "application/x-perl",            "application/x-ruby",        "application/javascript",
    };
    for (const char *program : programs) {
        // inherits also matches types derived from a listed one, so those need no entry of their
        // own.
        if (type.inherits(QString::fromLatin1(program)))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> filePreviewCacheKey(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QUrl parsed(trimmed, QUrl::StrictMode);
    QString key;
    if (parsed.isValid()) {
        // An empty but non-null string keeps the "?" and "#" marks: "/a.pdf?s=1#p2" becomes
        // "/a.pdf?#". Links that differ just in query or fragment share one cached copy, and
        // another key form would no longer match files already cached.
        parsed.setQuery(QStringLiteral(""));
        parsed.setFragment(QStringLiteral(""));
        key = parsed.toString(QUrl::FullyEncoded);
    } else {
        // Text that strict parsing rejects, for instance for a raw space, is cut at its first "?"
        // instead.
        key = trimmed.section(QLatin1Char('?'), 0, 0);
    }
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

std::optional<QString> safeFileExtension(const QString &fileName)
{
    static const QRegularExpression safe(QStringLiteral("^[a-z0-9]{1,10}$"));
    const QString extension = extensionOf(fileName);
    if (!safe.match(extension).hasMatch())
        return std::nullopt;
    return QLatin1Char('.') + extension;
}

std::optional<QString> filePreviewCacheName(const QString &url, const QString &fileName)
{
    const auto key = filePreviewCacheKey(url);
    if (!key)
        return std::nullopt;
    // The 32 hex digits come first in the name; FilePreviewService::findCached relies on that to
    // find the same URL stored under another extension.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(key->toUtf8(), QCryptographicHash::Md5).toHex());
    return digest + safeFileExtension(fileName).value_or(QStringLiteral(".bin"));
}

QString filePreviewDisplayName(const QString &fileName, const QString &localPath)
{
    const auto clean = [](const QString &text) {
        QString out;
        for (const QChar c : lastSegment(text.trimmed())) {
            // Format characters include the invisible marks that reverse text direction and can
            // make a name seem to end differently than it does.
            if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
                out.append(c);
        }
        return out.trimmed();
    };
    QString name = clean(fileName);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = clean(localPath);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("file");
    return name;
}

bool isMarkdownPreviewFile(const QString &path, const QString &mimeType, const QString &fileName)
{
    const QString type = mimeType.toLower().trimmed().section(QLatin1Char(';'), 0, 0).trimmed();
    if (type == QLatin1String("text/markdown") || type == QLatin1String("text/x-markdown"))
        return true;
    QString extension = extensionOf(path);
    // The name counts only when the path has no extension: path "x.txt" with name "notes.md" is
    // not Markdown unless the MIME type says so.
    if (extension.isEmpty())
        extension = extensionOf(fileName);
    return extension == QLatin1String("md") || extension == QLatin1String("markdown");
}

bool isPreviewableExtension(const QString &extension)
{
    return previewableExtensions().contains(extension.toLower());
}

bool isFileOpenAllowed(const QString &path, const QString &displayName)
{
    const QFileInfo info(path);
    // isFile follows symbolic links, so links need their own test.
    if (!info.isFile() || info.isExecutable() || info.isSymLink())
        return false;
    QString extension = extensionOf(path);
    if (extension.isEmpty() || extension == QLatin1String("bin"))
        extension = extensionOf(displayName);
    if (!isPreviewableExtension(extension))
        return false;
    // The content decides as well: a desktop entry or program renamed to ".pdf" stays shut.
    const QMimeDatabase types;
    return !isProgramType(types.mimeTypeForFile(info, QMimeDatabase::MatchContent));
}

} // namespace vexo
