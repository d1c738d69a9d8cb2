/*
 * Turns a picture file into a small JPEG: decode, fit the size, flatten onto white, write under a
 * fresh name. prepare() runs the same steps on a pool thread and hands back the path or nothing.
 */
#include "pages/settings/settings_avatar_image.h"

#include "widgets/chat/chat_image_normalizer.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace vexo {

QSize SettingsAvatarImage::fittedSize(QSize size)
{
    if (size.isEmpty() || std::max(size.width(), size.height()) <= kMaxSide)
        return size;
    // 4000x3000 becomes 512x384. A 10000x10 strip would scale to a height of 0, so each side is
    // kept at 1 or more.
    return size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

std::optional<QString> SettingsAvatarImage::prepareNow(const QString &sourcePath, const QString &folder)
{
    const QImage decoded = ChatImageNormalizer::decodeFirstFrame(sourcePath);
    if (decoded.isNull())
        return std::nullopt;
    const QSize size = fittedSize(decoded.size());
    // JPEG has no transparency: a transparent picture sits on white, as it does on the page.
    QImage flat(size, QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The painter's block ends before the image is written, so painting on it is finished by
        // then.
        QPainter painter(&flat);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), decoded);
    }
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    if (!QDir().mkpath(dir))
        return std::nullopt;
    const QString path = QDir(dir).filePath(QStringLiteral("avatar_%1.jpg").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(kQuality);
    if (!writer.write(flat)) {
        // Removes what a failed write may have left behind; after a success the file stays for the
        // caller.
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

QCoro::Task<std::optional<QString>> SettingsAvatarImage::prepare(QString sourcePath, QString folder)
{
    QFuture<std::optional<QString>> work =
        QtConcurrent::run([sourcePath, folder] { return prepareNow(sourcePath, folder); });
    co_return co_await work;
}

} // namespace vexo
