#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vexo {

// The file kinds and sizes the chat composer accepts, and how many it holds at once.
struct ChatComposerLimits
{
    static constexpr qint64 imageMaxBytes = 10'485'760;    // 10 MiB
    static constexpr qint64 documentMaxBytes = 10'485'760; // 10 MiB
    static constexpr qint64 audioMaxBytes = 103'809'024;   // 99 MiB
    static constexpr int maxImages = 10;
    static constexpr int maxFiles = 10;

    static const QStringList &imageExtensions();
    static const QStringList &documentExtensions();
    static const QStringList &audioExtensions();
    static const QStringList &modelNativeImageExtensions();

    // The lower-case part after the last dot; none without a dot or when the dot ends the name.
    [[nodiscard]] static std::optional<QString> extensionOf(const QString &fileName);
    [[nodiscard]] static bool isAllowedImageFileName(const QString &fileName);
    [[nodiscard]] static bool isModelNativeImageFileName(const QString &fileName);
    // An allowed image the model does not take as it is (gif, webp, bmp, heic, heif).
    [[nodiscard]] static bool needsModelImageNormalization(const QString &fileName);
    // By extension first, then by MIME type ("audio/…" 99 MiB, anything else 10 MiB).
    [[nodiscard]] static qint64 maxBytesForFile(const QString &fileName, const QString &mimeType);
    // Images, then documents, then audio.
    [[nodiscard]] static QStringList pickerAllowedExtensions();
};

} // namespace vexo
