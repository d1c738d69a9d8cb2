/*
 * Converts between the composer's attachments and the message's, and packs a composer send into
 * the options the session takes. Sending runs chatSendOptionsFrom, which passes each attachment
 * through attachmentFrom; composerAttachmentFrom goes the opposite way. The two status helpers
 * mirror each other, so a new upload state has to be added to both.
 */
#include "services/chat/chat_composer_send.h"

namespace vexo {

namespace {

UploadStatus uploadStatusOf(ComposerUploadStatus status)
{
    switch (status) {
    case ComposerUploadStatus::pending:
        return UploadStatus::pending;
    case ComposerUploadStatus::uploading:
        return UploadStatus::uploading;
    case ComposerUploadStatus::success:
        return UploadStatus::success;
    case ComposerUploadStatus::error:
        break;
    }
    // The error case leaves the switch by break and shares this return with values outside the
    // enumeration. With no default label, compilers can warn when a new state is left unhandled.
    return UploadStatus::error;
}

ComposerUploadStatus composerStatusOf(UploadStatus status)
{
    switch (status) {
    case UploadStatus::pending:
        return ComposerUploadStatus::pending;
    case UploadStatus::uploading:
        return ComposerUploadStatus::uploading;
    case UploadStatus::success:
        return ComposerUploadStatus::success;
    case UploadStatus::error:
        break;
    }
    return ComposerUploadStatus::error;
}

} // namespace

Attachment attachmentFrom(const ComposerAttachment &attachment)
{
    Attachment a;
    a.localPath = attachment.localPath;
    a.name = attachment.name;
    // Anything that is not an image becomes a plain file, here and in the reverse conversion.
    a.type = attachment.type == ComposerAttachmentType::image ? AttachmentType::image : AttachmentType::file;
    a.size = attachment.size;
    a.mimeType = attachment.mimeType;
    a.uploadStatus = uploadStatusOf(attachment.uploadStatus);
    a.progress = attachment.progress;
    a.url = attachment.url;
    a.thumbUrl = attachment.thumbUrl;
    return a;
}

ComposerAttachment composerAttachmentFrom(const Attachment &attachment)
{
    ComposerAttachment c;
    c.localPath = attachment.localPath;
    c.name = attachment.name;
    c.type = attachment.type == AttachmentType::image ? ComposerAttachmentType::image : ComposerAttachmentType::file;
    // The composer's size is not optional, so an unknown size becomes 0 and would go back out as a
    // known 0.
    c.size = attachment.size.value_or(0);
    c.mimeType = attachment.mimeType;
    c.uploadStatus = composerStatusOf(attachment.uploadStatus);
    c.progress = attachment.progress;
    c.url = attachment.url;
    c.thumbUrl = attachment.thumbUrl;
    return c;
}

ChatSendOptions chatSendOptionsFrom(const ChatComposerSend &send)
{
    ChatSendOptions options;
    options.deepThinking = send.deepThinking;
    options.webSearch = send.webSearch;
    options.forceMode = send.forceMode;
    options.originalMessageId = send.originalMessageId;
    // Absent and empty are kept apart: without a list options.attachments stays as it was
    // constructed, while an empty list is passed on as an empty list.
    if (send.attachments) {
        QList<Attachment> attachments;
        for (const ComposerAttachment &attachment : *send.attachments)
            attachments.append(attachmentFrom(attachment));
        options.attachments = attachments;
    }
    return options;
}

} // namespace vexo
