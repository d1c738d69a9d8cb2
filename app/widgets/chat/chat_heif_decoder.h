#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace vexo {

// HEIC/HEIF pictures through libheif (Qt has no plug-in for them).
class ChatHeifDecoder
{
public:
    // True when the file's first bytes are a HEIF file that libheif can decode.
    [[nodiscard]] static bool canDecode(const QByteArray &head);
    // The primary image scaled to fit `target` (its size when `target` is not smaller). The size is
    // read before any pixel: null when width × height exceeds maxDecodedPixels or decoding fails.
    // Safe on any thread; blocks while it decodes.
    [[nodiscard]] static QImage decodePrimary(const QString &path, qint64 maxDecodedPixels,
                                              QSize (*target)(QSize source));
};

} // namespace vexo
