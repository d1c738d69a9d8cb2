/*
 * Decides from a file's name, and its MIME type as a fallback, whether the composer takes an
 * image, whether the model needs it converted and how large the file may be. The checks all go
 * through extensionOf, which lower-cases the extension, and then look it up in fixed lists. Those
 * lookups are case-sensitive, so entries must be written in lower case. Each list is built on
 * first use and lives until the program ends, so the returned references stay valid.
 */
#include "services/chat/chat_composer_limits.h"

namespace vexo {

const QStringList &ChatComposerLimits::imageExtensions()
{
    static const QStringList list{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                  QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("bmp"),
                                  QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("svg")};
    return list;
}

const QStringList &ChatComposerLimits::documentExtensions()
{
    static const QStringList list{QStringLiteral("md"), QStringLiteral("pdf"), QStringLiteral("txt"),
                                  QStringLiteral("docx"), QStringLiteral("xlsx")};
    return list;
}

const QStringList &ChatComposerLimits::audioExtensions()
{
    static const QStringList list{QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("aac")};
    return list;
}

// These should also appear in imageExtensions(), because needsModelImageNormalization tests that
// list first.
const QStringList &ChatComposerLimits::modelNativeImageExtensions()
{
    static const QStringList list{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                  QStringLiteral("svg")};
    return list;
}

std::optional<QString> ChatComposerLimits::extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "gz" and ".png" gives "png", but "photo." gives none.
    if (dot < 0 || dot == fileName.size() - 1)
        return std::nullopt;
    return fileName.mid(dot + 1).toLower();
}

bool ChatComposerLimits::isAllowedImageFileName(const QString &fileName)
{
    const auto ext = extensionOf(fileName);
    return ext && imageExtensions().contains(*ext);
}

bool ChatComposerLimits::isModelNativeImageFileName(const QString &fileName)
{
    const auto ext = extensionOf(fileName);
    return ext && modelNativeImageExtensions().contains(*ext);
}

bool ChatComposerLimits::needsModelImageNormalization(const QString &fileName)
{
    return isAllowedImageFileName(fileName) && !isModelNativeImageFileName(fileName);
}

qint64 ChatComposerLimits::maxBytesForFile(const QString &fileName, const QString &mimeType)
{
    // A known extension overrides the MIME type: "a.pdf" sent as "audio/mpeg" keeps the document
    // limit. Only a missing or unlisted extension reaches the MIME test below.
    if (const auto ext = extensionOf(fileName)) {
        if (imageExtensions().contains(*ext))
            return imageMaxBytes;
        if (audioExtensions().contains(*ext))
            return audioMaxBytes;
        if (documentExtensions().contains(*ext))
            return documentMaxBytes;
    }
    return mimeType.toLower().startsWith(QLatin1String("audio/")) ? audioMaxBytes : documentMaxBytes;
}

QStringList ChatComposerLimits::pickerAllowedExtensions()
{
    return imageExtensions() + documentExtensions() + audioExtensions();
}

} // namespace vexo
