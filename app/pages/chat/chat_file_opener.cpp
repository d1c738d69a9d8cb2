/*
 * Turns a click on a file or a composer attachment into a preview. Images from the composer go
 * straight to the image viewer, while other files are packed into a request and sent through the
 * same opener that the message list uses. That opener holds the context by reference, so the
 * context must outlive it.
 */
#include "pages/chat/chat_file_opener.h"

#include "common/remote_image_url.h"
#include "services/chat/composer_attachment.h"
#include "widgets/base/desktop_file_preview_screen.h"
#include "widgets/base/image_preview.h"
#include "widgets/base/vexo_media_image.h"
#include "widgets/base/window_texts.h"

namespace vexo {

ChatFileOpener chatFileOpener(AppContext &context)
{
    return [&context](QWidget *from, FilePreviewRequest request) {
        if (!from)
            return;
        (void)FilePreviewService::of(context).previewWithFeedback(desktopFilePreviewScreen(from), std::move(request),
                                                                  windowTexts(from));
    };
}

void openComposerAttachmentPreview(AppContext &context, QWidget *from, const ComposerAttachment &attachment)
{
    const ComposerAttachmentTap tap = composerAttachmentTapOf(attachment);
    if (tap == ComposerAttachmentTap::previewImage) {
        VexoChatImageUrls urls;
        urls.name = attachment.name;
        urls.mimeType = attachment.mimeType;
        urls.url = attachment.url;
        urls.thumbUrl = attachment.thumbUrl;
        // Either source may be missing: an address that secureRemoteImageUrl turns down leaves
        // remote empty, and a blank local path is passed as none.
        const std::optional<QString> chosen = resolveChatImagePreviewUrl(urls);
        const std::optional<QString> remote = chosen ? secureRemoteImageUrl(*chosen) : std::nullopt;
        const QString local = attachment.localPath.trimmed();
        ImagePreview::show(from, remote, attachment.name, local.isEmpty() ? std::nullopt : std::optional<QString>(local),
                           attachment.mimeType);
        return;
    }
    // Any other kind of tap opens nothing.
    if (tap != ComposerAttachmentTap::previewFile)
        return;
    FilePreviewRequest request;
    request.localPath = attachment.localPath;
    request.mimeType = attachment.mimeType;
    request.fileName = attachment.name;
    request.expectedSize = attachment.size;
    // An attachment without an address goes out with an empty one, next to its local path.
    request.url = attachment.url.value_or(QString());
    chatFileOpener(context)(from, std::move(request));
}

} // namespace vexo
