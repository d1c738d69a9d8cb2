/*
 * Runs a chat attachment upload as an UploadJob and gives the caller a handle that controls it.
 * startUpload copies the request into the job, forwards the job's signals to the two callbacks and
 * returns the handle. Destroying the handle cancels the upload, so the caller must keep it for as
 * long as the result is wanted.
 */
#include "services/chat/upload_service_chat_uploader.h"

#include "services/upload/upload_job.h"

#include <QPointer>

namespace vexo {

namespace {

class JobHandle final : public ChatUploadHandle
{
public:
    explicit JobHandle(UploadJob *job) : m_job(job) {}
    ~JobHandle() override { cancel(); }

    void cancel() override
    {
        if (!m_job)
            return;
        // Disconnect first: a cancelled upload reports nothing more.
        UploadJob *job = m_job;
        // Cleared before the job is cancelled, so a second call, such as the destructor's after an
        // explicit cancel, stops at the check above.
        m_job = nullptr;
        QObject::disconnect(job, nullptr, nullptr, nullptr);
        job->cancel();
        // Deletion waits for the event loop, because the handle may be dropped inside one of the
        // job's own signals.
        job->deleteLater();
    }

private:
    QPointer<UploadJob> m_job;
};

} // namespace

std::unique_ptr<ChatUploadHandle> UploadServiceChatUploader::startUpload(const ChatUploadRequest &request,
                                                                         Progress onProgress, Finished onFinished)
{
    UploadJob::Request job;
    job.contentType = request.contentType;
    job.fileName = request.fileName;
    job.filePath = request.localPath;
    job.ossPrefix = request.objectPrefix;
    // An empty key leaves the job's own default in place.
    if (!request.stableUploadKey.isEmpty())
        job.stableUploadKey = request.stableUploadKey;
    auto *upload = new UploadJob(m_service, std::move(job)); // owned by the handle until it finishes
    QObject::connect(upload, &UploadJob::progressChanged, upload, [onProgress](double fraction) {
        if (onProgress)
            onProgress(fraction);
    });
    QObject::connect(upload, &UploadJob::finished, upload, [upload, onFinished] {
        std::optional<ChatUploadResult> result;
        // A result without a storage address is reported as none, just like no result at all.
        if (const std::optional<PresignResult> &stored = upload->result(); stored && !stored->storageUrl().isEmpty())
            result = ChatUploadResult{stored->storageUrl(), stored->thumbnailUrl};
        if (onFinished)
            onFinished(std::move(result));
    });
    return std::make_unique<JobHandle>(upload);
}

} // namespace vexo
