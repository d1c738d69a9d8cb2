#include "widgets/chat/chat_heif_decoder.h"

#include "common/engine_plugin.h"

namespace vexo {

namespace {

const ChatHeifCodec *heifCodec()
{
    const auto entry = reinterpret_cast<ChatHeifCodecEntry>(
        engine_plugin::resolve(engine_plugin::kHeifLibrary, kChatHeifCodecEntry));
    return entry ? entry() : nullptr;
}

// Every HEIF file opens with an ISO media "ftyp" box; anything else needs no codec to be refused.
bool isIsoMediaFile(const QByteArray &head)
{
    return head.size() >= 12 && head.mid(4, 4) == "ftyp";
}

} // namespace

bool ChatHeifDecoder::canDecode(const QByteArray &head)
{
    if (!isIsoMediaFile(head))
        return false;
    const ChatHeifCodec *codec = heifCodec();
    return codec && codec->canDecode(head);
}

QImage ChatHeifDecoder::decodePrimary(const QString &path, qint64 maxDecodedPixels, QSize (*target)(QSize source))
{
    const ChatHeifCodec *codec = heifCodec();
    return codec ? codec->decodePrimary(path, maxDecodedPixels, target) : QImage();
}

} // namespace vexo
