/*
 * Keeps a shared record for each started upload, which the test drives by its index in starting
 * order. The code under test gets a handle on the same record, so the record stays readable in the
 * list after the handle is gone. Progress and outcomes pass through one check that drops them once
 * the upload is finished or cancelled.
 */
#pragma once

#include "services/chat/chat_attachment_uploader.h"

#include <QList>

#include <memory>

namespace vexo::test {

// Uploads that finish only when the test says so; a cancelled one never calls back.
class FakeChatUploader : public ChatAttachmentUploader
{
public:
    struct Upload
    {
        ChatUploadRequest request;
        Progress onProgress;
        Finished onFinished;
        bool cancelled = false;
        bool finished = false;
    };

    std::unique_ptr<ChatUploadHandle> startUpload(const ChatUploadRequest &request, Progress onProgress,
                                                  Finished onFinished) override
    {
        auto upload = std::make_shared<Upload>(Upload{request, std::move(onProgress), std::move(onFinished)});
        uploads.append(upload);
        return std::make_unique<Handle>(upload);
    }

    void progress(int index, double fraction)
    {
        if (live(index))
            uploads[index]->onProgress(fraction);
    }
    void succeed(int index, const QString &url = QStringLiteral("https://store.example/obj"),
                 std::optional<QString> thumb = QStringLiteral("https://store.example/thumb"))
    {
        finish(index, ChatUploadResult{url, std::move(thumb)});
    }
    void fail(int index) { finish(index, std::nullopt); }

    QList<std::shared_ptr<Upload>> uploads;

private:
    class Handle : public ChatUploadHandle
    {
    public:
        explicit Handle(std::shared_ptr<Upload> upload) : m_upload(std::move(upload)) {}
        // Dropping the handle of an unfinished upload cancels it; after a finish the flag stays as
        // it was.
        ~Handle() override { m_upload->cancelled = m_upload->cancelled || !m_upload->finished; }
        void cancel() override { m_upload->cancelled = !m_upload->finished; }

    private:
        std::shared_ptr<Upload> m_upload;
    };

    // An index past the end is not live, so driving an upload that has not started does nothing.
    bool live(int index) const { return index < uploads.size() && !uploads[index]->cancelled && !uploads[index]->finished; }
    void finish(int index, std::optional<ChatUploadResult> result)
    {
        if (!live(index))
            return;
        // Set before the callback, which may drop the handle: its destructor would otherwise mark
        // this upload cancelled.
        uploads[index]->finished = true;
        uploads[index]->onFinished(std::move(result));
    }
};

} // namespace vexo::test
