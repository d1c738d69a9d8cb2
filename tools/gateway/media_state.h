#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

namespace vexo::gateway {

// What the picture routes did, for tests: how far the last oversized answer got before the
// client hung up.
struct MediaState
{
    qint64 oversizedBytesSent = 0;
    bool oversizedComplete = false;
    int oversizedStarted = 0;
};

// A generated picture: a colour pattern picked by name, encoded as "png" or "jpeg".
[[nodiscard]] QByteArray generatedPicture(const QString &name, QSize size, const char *format);
// Width and height asked for by "w"/"h" (default 320 x 240), then narrowed by an
// "x-oss-process=image/resize,w_N" instruction, keeping the aspect.
[[nodiscard]] QSize requestedPictureSize(std::optional<int> width, std::optional<int> height,
                                         const QString &ossProcess);

} // namespace vexo::gateway
