#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

// Where chat attachments are stored.
inline constexpr auto kChatUploadPrefix = "quarnasst/quarn/chat";

struct ChatUploadRequest
{
    QString localPath;
    QString fileName;
    QString contentType;
    // The same file resumes the same upload.
    QString stableUploadKey;
    QString objectPrefix = QLatin1String(kChatUploadPrefix);
};

struct ChatUploadResult
{
    QString url;
    // Images only.
    std::optional<QString> thumbUrl;
};

// A running upload; destroying or cancelling it stops it, and no callback follows.
class ChatUploadHandle
{
public:
    virtual ~ChatUploadHandle() = default;
    virtual void cancel() = 0;
};

// How the composer stores a file: progress as sent/total in 0…1, then the stored object's URLs,
// or none when it failed, the user is signed out or the file is gone. Main thread only.
class ChatAttachmentUploader
{
public:
    using Progress = std::function<void(double fraction)>;
    using Finished = std::function<void(std::optional<ChatUploadResult> result)>;

    virtual ~ChatAttachmentUploader() = default;
    [[nodiscard]] virtual std::unique_ptr<ChatUploadHandle> startUpload(const ChatUploadRequest &request,
                                                                        Progress onProgress, Finished onFinished) = 0;
};

} // namespace vexo
