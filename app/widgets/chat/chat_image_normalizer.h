#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

// The file to upload in place of a picked picture.
struct ChatImageNormalizeResult
{
    QString path;
    QString fileName;
    QString mimeType;
    qint64 size = 0;
};

struct ChatImageNormalizeOutcome
{
    std::optional<ChatImageNormalizeResult> result;
    QString errorCode; // "decode_or_encode_failed" when there is no result

    // "ChatImageNormalizeException(<code>)"
    [[nodiscard]] QString errorText() const;
};

// A JPEG encoding of a picture within a byte limit: the quality steps, then shrink steps.
struct ChatImageEncoding
{
    QByteArray bytes;
    QSize size;
    int quality = 0;
    int shrinkSteps = 0;
};

struct ChatImageNormalizeOptions
{
    QString outputFolder;                  // the system temporary "vexo_chat_img" when empty
    qint64 maxEncodedBytes = 10'485'760;   // 10 MiB
};

// Pictures the model does not take (GIF, WebP, BMP, HEIC, ...) become a JPEG of their first
// frame, at most 4096 pixels on the longer side and at most 10 MiB. The header is read first: a
// picture too large to decode safely is refused before any pixel is allocated; large JPEGs decode
// scaled, HEIC pictures (through libheif) are scaled as they leave the decoder. Decoding runs off
// the UI thread.
class ChatImageNormalizer
{
public:
    static constexpr int kMaxSide = 4096;
    static constexpr qint64 kMaxEncodedBytes = 10'485'760;
    // The most pixels decoded at full size (256 MiB of 32-bit pixels).
    static constexpr qint64 kMaxDecodedPixels = 64LL * 1024 * 1024;
    static inline const QString kFailedCode = QStringLiteral("decode_or_encode_failed");
    static inline const QString kFolderName = QStringLiteral("vexo_chat_img");

    using Options = ChatImageNormalizeOptions;

    // Reads the picture at `path` and prepares it on a worker thread; a name the model takes is
    // passed on untouched.
    static QCoro::Task<ChatImageNormalizeOutcome> prepareForModelUpload(QString fileName, QString path,
                                                                        Options options = {});
    // The same, blocking the calling thread; safe on any thread (the composer's worker).
    [[nodiscard]] static ChatImageNormalizeOutcome prepareNow(const QString &fileName, const QString &path,
                                                              const Options &options = {});

    // The first frame, read size first and scaled while decoding where the format allows; null
    // when it cannot be decoded within the pixel budget. Safe on any thread.
    [[nodiscard]] static QImage decodeFirstFrame(const QString &path, qint64 maxDecodedPixels = kMaxDecodedPixels);
    // The size that fits the longer side into kMaxSide (equal sides: the width is set).
    [[nodiscard]] static QSize cappedSize(QSize size);
    // Quality 92, 85, 75, 65 until one fits; then up to four steps to 75% at 65. Empty bytes
    // when the encoder fails.
    [[nodiscard]] static ChatImageEncoding encodeWithinLimit(const QImage &image, qint64 maxBytes);
    // "<picked name without extension, or image>.jpg"
    [[nodiscard]] static QString outputName(const QString &fileName);

private:
    static ChatImageNormalizeOutcome finish(const QString &fileName, const QImage &decoded, const Options &options);
};

} // namespace vexo
