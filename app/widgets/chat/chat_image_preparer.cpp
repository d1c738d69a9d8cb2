#include "widgets/chat/chat_image_preparer.h"

#include "services/chat/chat_composer_limits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

namespace vexo {

ChatImagePreparer chatImagePreparer(const QString &folder)
{
    return [folder](const QString &name, const QString &path, QString *error) -> std::optional<PreparedImage> {
        const QFileInfo source(path);
        if (!source.isFile()) {
            *error = QStringLiteral("file missing");
            return std::nullopt;
        }
        if (!ChatComposerLimits::needsModelImageNormalization(name))
            return PreparedImage{path, name, composerAttachmentMime(name), source.size()};
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull()) {
            *error = reader.errorString();
            return std::nullopt;
        }
        if (!QDir().mkpath(folder)) {
            *error = QStringLiteral("no folder for converted images");
            return std::nullopt;
        }
        // The name comes from the user's disk: the copy is named by a hash of its path only.
        const QString stem = QString::fromLatin1(
            QCryptographicHash::hash(source.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
        const QString target = QDir(folder).filePath(stem + QStringLiteral(".jpg"));
        QImageWriter writer(target, "jpeg");
        writer.setQuality(90);
        if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
            *error = writer.errorString();
            return std::nullopt;
        }
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString newName = (dot > 0 ? name.left(dot) : name) + QStringLiteral(".jpg");
        return PreparedImage{target, newName, QStringLiteral("image/jpeg"), QFileInfo(target).size()};
    };
}

} // namespace vexo
