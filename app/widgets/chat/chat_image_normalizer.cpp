/*
 * Turns a picked picture into a file ready for upload, either the picked file itself or a new JPEG
 * in an output folder. untouched() settles names that need no conversion; the others go through
 * decodeFirstFrame(), then finish(), which encodes and writes the copy. The coroutine runs those
 * two steps on a worker thread, while prepareNow() runs them on the caller's. A failure in either
 * step ends in the same error code, and no state is shared between calls.
 */
#include "widgets/chat/chat_image_normalizer.h"

#include "common/app_folders.h"
#include "services/chat/chat_composer_limits.h"
#include "services/chat/composer_attachment.h"
#include "widgets/chat/chat_heif_decoder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

QByteArray encodeJpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

ChatImageNormalizeOutcome failedOutcome()
{
    return {std::nullopt, ChatImageNormalizer::kFailedCode};
}

// Null means the picture still has to be converted. A value is final for the caller, whether it
// holds the picked file or the failure for a path that is not a file.
std::optional<ChatImageNormalizeOutcome> untouched(const QString &fileName, const QString &path)
{
    if (ChatComposerLimits::needsModelImageNormalization(fileName))
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile())
        return failedOutcome();
    return ChatImageNormalizeOutcome{ChatImageNormalizeResult{path, fileName, composerAttachmentMime(fileName), info.size()}, {}};
}

} // namespace

QString ChatImageNormalizeOutcome::errorText() const
{
    return QStringLiteral("ChatImageNormalizeException(") + errorCode + QLatin1Char(')');
}

QImage ChatImageNormalizer::decodeFirstFrame(const QString &path, qint64 maxDecodedPixels)
{
    // The format is told from the first 64 bytes, not from the file name, so a HEIF picture with
    // another extension still reaches its own decoder.
    if (QFile head(path); head.open(QIODevice::ReadOnly) && ChatHeifDecoder::canDecode(head.read(64)))
        return ChatHeifDecoder::decodePrimary(path, maxDecodedPixels, &ChatImageNormalizer::cappedSize);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size(); // from the header only
    if (size.isValid()) {
        const QSize target = cappedSize(size);
        // JPEG decodes scaled inside its decoder; the other plug-ins decode whole and scale
        // afterwards, so for them only the pixel budget bounds the memory.
        const bool scalesWhileDecoding =
            reader.format() == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize);
        // The product is taken in 64 bits, as 50000 × 50000 would overflow an int. With the
        // default budget of 67,108,864 pixels, a 9000 × 8000 PNG is refused here, while a JPEG of
        // that size goes on and decodes at 4096 × 3641.
        if (qint64(size.width()) * size.height() > maxDecodedPixels && !scalesWhileDecoding)
            return {};
        // The scaled size applies before the automatic rotation, so a sideways picture may come
        // out as 3072 × 4096 instead of 4096 × 3072. The longer side is within the cap either way.
        if (target != size && scalesWhileDecoding)
            reader.setScaledSize(target);
    }
    // A header that tells no size leaves Qt's own allocation limit as the bound.
    QImage image = reader.read();
    // Checked again on the real image, because a header without a size skipped the budget check
    // above.
    if (image.isNull() || qint64(image.width()) * image.height() > maxDecodedPixels)
        return {};
    return image;
}

QSize ChatImageNormalizer::cappedSize(QSize size)
{
    const int w = size.width();
    const int h = size.height();
    if (w < 1 || h < 1 || std::max(w, h) <= kMaxSide)
        return size;
    // 8000 × 6000 becomes 4096 × 3072. The lower bound of 1 matters for extreme shapes: 10000 × 1
    // would round to a height of 0, which is no valid image.
    if (w >= h)
        return QSize(kMaxSide, std::max(1, int(std::lround(double(h) * kMaxSide / w))));
    return QSize(std::max(1, int(std::lround(double(w) * kMaxSide / h))), kMaxSide);
}

ChatImageEncoding ChatImageNormalizer::encodeWithinLimit(const QImage &source, qint64 maxBytes)
{
    ChatImageEncoding encoding;
    // JPEG stores no alpha channel, so the image is brought to an opaque format before it is
    // scaled and encoded.
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    const QSize capped = cappedSize(image.size());
    // Still needed after decoding, since formats that cannot scale while decoding arrive here at
    // full size.
    if (capped != image.size())
        image = image.scaled(capped, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    encoding.size = image.size();
    for (const int quality : {92, 85, 75, 65}) {
        encoding.bytes = encodeJpeg(image, quality);
        encoding.quality = quality;
        // Empty bytes mean that the encoder failed. Trying a lower quality is pointless then, and
        // finish() turns them into the failed outcome.
        if (encoding.bytes.isEmpty() || encoding.bytes.size() <= maxBytes)
            return encoding;
    }
    for (int step = 1; step <= 4; ++step) {
        const QSize smaller(std::max(1, int(std::lround(image.width() * 0.75))),
                            std::max(1, int(std::lround(image.height() * 0.75))));
        // Each step scales the previous result, so the sides shrink cumulatively: 4096, 3072,
        // 2304, 1728, 1296. The quality field stays at 65 from the loop above.
        image = image.scaled(smaller, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        encoding.bytes = encodeJpeg(image, 65);
        encoding.size = image.size();
        encoding.shrinkSteps = step;
        if (encoding.bytes.isEmpty() || encoding.bytes.size() <= maxBytes)
            break;
    }
    return encoding;
}

QString ChatImageNormalizer::outputName(const QString &fileName)
{
    // Only the last segment of the picked name, so it cannot lead out of the output folder.
    QString base = fileName.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // "photo.heic" gives "photo.jpg" and "a.b.gif" gives "a.b.jpg", while ".png" keeps its whole
    // name and gives ".png.jpg".
    if (dot > 0) // a leading dot starts a name, not an extension
        base.truncate(dot);
    if (base.isEmpty())
        base = QStringLiteral("image");
    return base + QStringLiteral(".jpg");
}

ChatImageNormalizeOutcome ChatImageNormalizer::finish(const QString &fileName, const QImage &decoded,
                                                      const Options &options)
{
    if (decoded.isNull())
        return failedOutcome();
    const ChatImageEncoding encoding = encodeWithinLimit(decoded, options.maxEncodedBytes);
    if (encoding.bytes.isEmpty())
        return failedOutcome();
    const QString folder =
        options.outputFolder.isEmpty() ? QDir(QDir::tempPath()).filePath(kFolderName) : options.outputFolder;
    if (AppFolders::ensuredPrivate(folder).isEmpty())
        return failedOutcome();
    const QString name = outputName(fileName);
    // The random prefix keeps two pictures of the same name apart on disk; the result's file name
    // goes without it.
    const QString path =
        QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('_') + name);
    QFile file(path);
    // The conditions run in order: only a file that opened is written, and only a complete write
    // is flushed. A short write or failed flush removes the file, so no partial JPEG is left to
    // upload.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, AppFolders::kPrivateFile) || file.write(encoding.bytes) != encoding.bytes.size()
        || !file.flush()) {
        file.remove();
        return failedOutcome();
    }
    return {ChatImageNormalizeResult{path, name, QStringLiteral("image/jpeg"), encoding.bytes.size()}, {}};
}

QCoro::Task<ChatImageNormalizeOutcome> ChatImageNormalizer::prepareForModelUpload(QString fileName, QString path,
                                                                                  Options options)
{
    // The parameters are taken by value because the coroutine can outlive the caller's arguments
    // once it suspends.
    if (auto passed = untouched(fileName, path))
        co_return *passed;
    // Decoding, scaling and encoding all stay off the calling thread. Held in a local: g++ 12
    // mishandles a temporary future that lives across the suspension.
    QFuture<ChatImageNormalizeOutcome> preparing = QtConcurrent::run(
        [fileName, path, options] { return finish(fileName, decodeFirstFrame(path), options); });
    co_return co_await preparing;
}

ChatImageNormalizeOutcome ChatImageNormalizer::prepareNow(const QString &fileName, const QString &path,
                                                          const Options &options)
{
    if (auto passed = untouched(fileName, path))
        return *passed;
    return finish(fileName, decodeFirstFrame(path), options);
}

} // namespace vexo
