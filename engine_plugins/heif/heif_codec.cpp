/*
 * Probes and decodes HEIF pictures with libheif and offers both as a pair of function pointers
 * behind one C entry. The probe needs only the first bytes of a file, while the decode loads the
 * whole file, picks its primary image, checks the size, decodes to RGBA and scales if asked. The
 * libheif objects sit in unique_ptrs with their own release functions, so the early returns leak
 * nothing. A failed decode comes back as a null QImage.
 */
#include "app/widgets/chat/chat_heif_decoder.h"

#include <QFile>
#include <QtDebug>

#include <libheif/heif.h>

#include <memory>

namespace vexo {

namespace {

struct HeifContextFree
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HeifHandleRelease
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct HeifImageRelease
{
    void operator()(const heif_image *image) const { heif_image_release(image); }
};

bool heifFailed(const heif_error &error, const char *step)
{
    if (error.code == heif_error_Ok)
        return false;
    qInfo().noquote() << QStringLiteral("[ChatImage] HEIF %1 failed: %2")
                             .arg(QLatin1String(step), QString::fromUtf8(error.message ? error.message : ""));
    return true;
}

bool heifCanDecode(const QByteArray &head)
{
    // libheif has further answers for a type it knows but cannot decode and for too few bytes to
    // tell; here they count as no.
    return heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()))
           == heif_filetype_yes_supported;
}

QImage heifDecodePrimary(const QString &path, qint64 maxDecodedPixels, QSize (*target)(QSize source))
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // libheif reads from this buffer without copying: it must outlive the context.
    const QByteArray bytes = file.readAll();
    // Declared after bytes, so it is destroyed before the buffer it reads from.
    const std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (!context
        || heifFailed(heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()),
                                                                 nullptr),
                      "read"))
        return {};
    heif_image_handle *rawHandle = nullptr;
    if (heifFailed(heif_context_get_primary_image_handle(context.get(), &rawHandle), "primary image"))
        return {};
    const std::unique_ptr<heif_image_handle, HeifHandleRelease> handle(rawHandle);

    const QSize size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    // The size comes from the handle, before the pixels are decoded, so an oversized picture is
    // turned away cheaply. Widening before the multiplication matters: 50000 x 50000 is
    // 2,500,000,000, more than a 32-bit int holds.
    if (size.isEmpty() || qint64(size.width()) * size.height() > maxDecodedPixels)
        return {};

    heif_image *rawImage = nullptr;
    if (heifFailed(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr),
                   "decode"))
        return {};
    const std::unique_ptr<const heif_image, HeifImageRelease> image(rawImage);
    // Rows may be padded, so QImage is given libheif's stride rather than width * 4.
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width < 1 || height < 1)
        return {};
    // A view of libheif's pixels; what is returned is always a copy of its own.
    const QImage view(pixels, width, height, stride, QImage::Format_RGBA8888);
    const QSize wanted = target ? target(view.size()) : view.size();
    if (wanted != view.size())
        return view.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return view.copy();
}

const ChatHeifCodec kHeifCodec{&heifCanDecode, &heifDecodePrimary};

} // namespace

} // namespace vexo

// The HEIF plug-in's one entry.
extern "C" Q_DECL_EXPORT const vexo::ChatHeifCodec *vexo_chat_heif_codec()
{
    return &vexo::kHeifCodec;
}
