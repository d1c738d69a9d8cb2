#pragma once

#include "services/chat/chat_attachment_uploader.h"

namespace vexo {

class UploadService;

// Chat attachments stored through the window's upload service. The service must outlive every
// upload this starts.
class UploadServiceChatUploader final : public ChatAttachmentUploader
{
public:
    explicit UploadServiceChatUploader(UploadService &service) : m_service(service) {}

    [[nodiscard]] std::unique_ptr<ChatUploadHandle> startUpload(const ChatUploadRequest &request, Progress onProgress,
                                                                Finished onFinished) override;

private:
    UploadService &m_service;
};

} // namespace vexo
