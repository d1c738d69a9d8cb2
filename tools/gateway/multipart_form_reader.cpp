/*
 * Parses a form body by rebuilding the entity GMime expects and copying each direct part out into
 * Qt types. The results hold no GMime memory, so they outlive the parser and streams, which are
 * released on return.
 */
#include "tools/gateway/multipart_form_reader.h"

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <memory>
#include <mutex>

namespace vexo::gateway {

namespace {

struct GObjectRelease
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
// Holds one reference and drops it at scope end. Use it for objects the caller owns; the content
// and the parts GMime lends out stay raw pointers, as releasing them would free them under their
// owner.
template <typename T>
using GOwned = std::unique_ptr<T, GObjectRelease>;

void ensureGMime()
{
    // GMime has to be initialised before its first use; call_once keeps that to one run even with
    // several threads.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

QByteArray decodedContent(GMimePart *part)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GOwned<GMimeStream> out(g_mime_stream_mem_new());
    // Writing through the wrapper undoes the part's transfer encoding, such as base64.
    g_mime_data_wrapper_write_to_stream(content, out.get());
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    // The array belongs to the stream, which goes away on return, so the bytes are copied.
    return bytes ? QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len)) : QByteArray();
}

} // namespace

std::optional<QList<ReceivedFormPart>> readMultipartForm(const QByteArray &contentType, const QByteArray &body)
{
    // Just the comparison is lowercased: the boundary is case-sensitive and is passed on as
    // received.
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    ensureGMime();
    // GMime reads a whole entity: the type header (with its boundary), a blank line, then the body.
    QByteArray entity = "Content-Type: " + contentType.trimmed() + "\r\n\r\n" + body;
    GOwned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(entity.constData(), size_t(entity.size())));
    GOwned<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GOwned<GMimeObject> root(g_mime_parser_construct_part(parser.get(), nullptr));
    if (!root || !GMIME_IS_MULTIPART(root.get()))
        return std::nullopt;
    GMimeMultipart *multipart = GMIME_MULTIPART(root.get());
    QList<ReceivedFormPart> parts;
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
        GMimeObject *object = g_mime_multipart_get_part(multipart, i);
        // Nested multiparts and messages are skipped, not flattened.
        if (!GMIME_IS_PART(object))
            continue;
        ReceivedFormPart part;
        part.name = QString::fromUtf8(g_mime_object_get_content_disposition_parameter(object, "name"));
        part.fileName = QString::fromUtf8(g_mime_object_get_content_disposition_parameter(object, "filename"));
        if (const char *type = g_mime_object_get_header(object, "Content-Type"))
            part.contentType = QByteArray(type).trimmed();
        part.data = decodedContent(GMIME_PART(object));
        parts.append(std::move(part));
    }
    // A caller that gets a list can count on at least one part.
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

std::optional<ReceivedFormPart> formPart(const QList<ReceivedFormPart> &parts, const QString &name)
{
    for (const ReceivedFormPart &part : parts) {
        if (part.name == name)
            return part;
    }
    return std::nullopt;
}

} // namespace vexo::gateway
