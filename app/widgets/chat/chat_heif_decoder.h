#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace vexo {

// HEIC/HEIF pictures through libheif (Qt has no plug-in for them). libheif and its codecs live in
// the HEIF plug-in, opened on the first HEIF file.
class ChatHeifDecoder
{
public:
    // True when the file's first bytes are a HEIF file that libheif can decode. Files that are no
    // ISO media file at all are told apart without opening the plug-in.
    [[nodiscard]] static bool canDecode(const QByteArray &head);
    // The primary image scaled to fit `target` (its size when `target` is not smaller). The size is
    // read before any pixel: null when width × height exceeds maxDecodedPixels or decoding fails.
    // Safe on any thread; blocks while it decodes.
    [[nodiscard]] static QImage decodePrimary(const QString &path, qint64 maxDecodedPixels,
                                              QSize (*target)(QSize source));
};

// What the HEIF plug-in offers, as ChatHeifDecoder's two calls.
struct ChatHeifCodec
{
    bool (*canDecode)(const QByteArray &head);
    QImage (*decodePrimary)(const QString &path, qint64 maxDecodedPixels, QSize (*target)(QSize source));
};

// The HEIF plug-in's entry.
using ChatHeifCodecEntry = const ChatHeifCodec *(*)();
inline constexpr char kChatHeifCodecEntry[] = "vexo_chat_heif_codec";

} // namespace vexo
