/*
 * Sorts a sent user message into what the chat screen shows, and turns that back into material for
 * editing. fromMessage is the way in: it walks the message's attachments, then its content blocks,
 * filling attachment items, voice items and joined text lines. Type labels, sizes and picture
 * addresses are not stored but worked out from an item's fields on each call. editableText and
 * editableAttachments read the sorted content, not the message, so whatever fromMessage leaves out
 * is lost to an edit as well.
 */
#include "models/chat_user_message_content.h"

#include "common/remote_image_url.h"

#include <QCborValue>

#include <cmath>

namespace vexo {

namespace {

QString extraText(const QCborMap &extra, QLatin1StringView key)
{
    // A missing key gives an undefined value, which is not a string, so absent and wrongly typed
    // fields alike read as empty.
    const QCborValue value = extra.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}

// A whole number as it is, a real rounded half away from zero, a text parsed as a whole number.
std::optional<qint64> extraWhole(const QCborMap &extra, QLatin1StringView key)
{
    const QCborValue value = extra.value(key);
    if (value.isInteger())
        return value.toInteger();
    // NaN and the infinities have no whole number to round to and fall through to none.
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return qint64(std::round(value.toDouble()));
    if (value.isString()) {
        bool ok = false;
        // The whole text must be a number: " 12 " gives 12, while "12.5" and "12 KB" leave ok
        // false and give none.
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

} // namespace

QString UserAttachmentItem::typeLabel() const
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The bounds rule out a leading and a trailing dot: "report.pdf" gives "PDF", while ".env" and
    // "notes." go on to the MIME type.
    if (dot > 0 && dot < name.size() - 1)
        return name.mid(dot + 1).toUpper();
    const qsizetype slash = mimeType.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && slash < mimeType.size() - 1)
        return mimeType.mid(slash + 1).toUpper();
    return {};
}

QString UserAttachmentItem::formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    // Taken before the last return, which so gets only sizes from 1048576 up to this bound:
    // 5242880 gives "5.0 MB".
    if (bytes >= 1073741824)
        return QStringLiteral("%1 GB").arg(double(bytes) / 1073741824.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / 1048576.0, 0, 'f', 1);
}

QString UserAttachmentItem::subtitle() const
{
    const QString type = typeLabel();
    // An unknown size stays empty and is left out below, while a known size of 0 still shows as "0
    // B".
    const QString sized = size ? formatSize(*size) : QString();
    if (!type.isEmpty() && !sized.isEmpty())
        return type + QStringLiteral(" · ") + sized;
    if (!type.isEmpty())
        return type;
    return sized.isEmpty() ? QStringLiteral("-") : sized;
}

namespace {

// Remote pictures of a sent message come over https only: the first address given decides.
std::optional<QString> secureImageUrl(const QString &first, const QString &second)
{
    // The choice falls before the https check, so when first is not blank but is refused, second
    // is not tried.
    const QString chosen = first.trimmed().isEmpty() ? second : first;
    return secureRemoteImageUrl(chosen);
}

} // namespace

std::optional<QString> UserAttachmentItem::previewUrl() const
{
    return secureImageUrl(url, thumbUrl);
}

std::optional<QString> UserAttachmentItem::displayUrl() const
{
    const bool svg = mimeType.trimmed().compare(QLatin1String("image/svg+xml"), Qt::CaseInsensitive) == 0
        || name.trimmed().endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    // An SVG passes no second address, so its thumbnail is not used even when its own address is
    // missing.
    return svg ? secureImageUrl(url, QString()) : secureImageUrl(thumbUrl, url);
}

UserMessageContent UserMessageContent::fromMessage(const ChatMessage &message)
{
    UserMessageContent content;
    for (const Attachment &attachment : message.attachments) {
        content.attachmentItems.append(
            {attachment.type == AttachmentType::image ? UserAttachmentKind::image : UserAttachmentKind::file,
             attachment.name, attachment.url.value_or(QString()), attachment.thumbUrl.value_or(QString()),
             attachment.localPath, attachment.size, attachment.mimeType});
    }
    QStringList lines;
    for (const ChatContentBlock &block : message.blocks) {
        const QCborMap extra = block.extra.value_or(QCborMap());
        const QString url = extraText(extra, QLatin1String("url"));
        const QString name = extraText(extra, QLatin1String("name"));
        if (block.type == QLatin1String("image")) {
            content.attachmentItems.append({UserAttachmentKind::image, name, url,
                                            extraText(extra, QLatin1String("thumbUrl")), QString(),
                                            extraWhole(extra, QLatin1String("size")),
                                            extraText(extra, QLatin1String("type"))});
        } else if (block.type == QLatin1String("file") || (block.type == QLatin1String("audio") && !name.isEmpty())) {
            // A named audio block counts as a file; a nameless one takes the next branch as a
            // voice item. A file block without a name shows its text as the name.
            content.attachmentItems.append({UserAttachmentKind::file, name.isEmpty() ? block.text : name, url, QString(),
                                            QString(), extraWhole(extra, QLatin1String("size")),
                                            extraText(extra, QLatin1String("type"))});
        } else if (block.type == QLatin1String("audio")) {
            content.voiceItems.append({url, block.text, extraWhole(extra, QLatin1String("duration")).value_or(0)});
        } else if (block.isSources()) {
            // Without this branch the text of a sources block would end up among the message's
            // lines.
            continue;
        } else if (!block.text.isEmpty()) {
            lines.append(block.isCommand() ? QStringLiteral("/") + block.text : block.text);
        }
    }
    // message.text counts only when there are no blocks at all: a message made of one image block
    // gets an empty text.
    content.text = message.blocks.isEmpty() ? message.text : lines.join(QLatin1Char('\n'));
    return content;
}

QString UserMessageContent::editableText() const
{
    QStringList parts;
    for (const UserVoiceItem &voice : voiceItems) {
        // Blank texts are dropped before joining, so no empty line appears between the parts.
        if (const QString t = voice.text.trimmed(); !t.isEmpty())
            parts.append(t);
    }
    if (const QString t = text.trimmed(); !t.isEmpty())
        parts.append(t);
    return parts.join(QLatin1Char('\n'));
}

QList<Attachment> UserMessageContent::editableAttachments(const QString &fallbackName) const
{
    QList<Attachment> attachments;
    for (const UserAttachmentItem &item : attachmentItems) {
        // With neither an address nor a local path there is nothing to attach again.
        if (item.url.isEmpty() && item.localPath.isEmpty())
            continue;
        Attachment attachment;
        attachment.localPath = item.localPath;
        attachment.name = item.name.isEmpty() && !fallbackName.isEmpty() ? fallbackName : item.name;
        attachment.type = item.kind == UserAttachmentKind::image ? AttachmentType::image : AttachmentType::file;
        attachment.size = item.size;
        // Detection goes by the item's own name, not by the fallback name set above.
        attachment.mimeType = item.mimeType.isEmpty() ? Attachment::detectMime(item.name) : item.mimeType;
        attachment.uploadStatus = UploadStatus::success;
        attachment.progress = 1.0;
        // Left unset rather than set to an empty text, so that a missing address stays none.
        if (!item.url.isEmpty())
            attachment.url = item.url;
        if (!item.thumbUrl.isEmpty())
            attachment.thumbUrl = item.thumbUrl;
        attachments.append(attachment);
    }
    return attachments;
}

} // namespace vexo
