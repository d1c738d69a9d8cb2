#pragma once

#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

// The picture uploaded as the user's avatar: decoded by the image codecs (HEIC through libheif),
// scaled to at most 512 pixels on its longer side and written again as a JPEG, so whatever the
// file carried besides its pixels (location, camera, comments) stays on this computer.
class SettingsAvatarImage
{
public:
    static constexpr int kMaxSide = 512;
    static constexpr int kQuality = 85;

    // The JPEG written into folder (the system's temporary folder when empty), or none when the
    // file cannot be decoded or written. Safe on any thread.
    [[nodiscard]] static std::optional<QString> prepareNow(const QString &sourcePath, const QString &folder = {});
    // The same on a worker thread.
    static QCoro::Task<std::optional<QString>> prepare(QString sourcePath, QString folder = {});
    // The size fitting the longer side into kMaxSide; a smaller picture keeps its size.
    [[nodiscard]] static QSize fittedSize(QSize size);
};

} // namespace vexo
