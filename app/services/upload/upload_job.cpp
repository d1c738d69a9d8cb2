/*
 * Runs one upload as a coroutine started by the constructor and republishes its progress and
 * result as signals. The coroutine can outlast the job, so it shares an alive flag with it and
 * checks that before touching members.
 */
#include "services/upload/upload_job.h"

namespace vexo {

UploadJob::UploadJob(UploadService &service, Request request, QObject *parent)
    : QObject(parent)
{
    (void)run(service, std::move(request));
}

UploadJob::~UploadJob()
{
    *m_alive = false;
    // The flag is cleared before this call, so whatever the cancel triggers at once already sees
    // the job as gone.
    m_cancel->cancel(QStringLiteral("upload job destroyed"));
}

void UploadJob::cancel()
{
    m_cancel->cancel(QStringLiteral("upload cancelled"));
}

QCoro::Task<void> UploadJob::run(UploadService &service, Request request)
{
    // A copy in the coroutine's frame, readable after the job is destroyed.
    const std::shared_ptr<bool> alive = m_alive;
    UploadOptions options{request.ossPrefix, request.stableUploadKey,
                          [this, alive](double fraction) {
                              if (!*alive)
                                  return;
                              m_progress = std::clamp(fraction, 0.0, 1.0);
                              emit progressChanged(m_progress);
                          },
                          m_cancel};
    std::optional<PresignResult> result = co_await service.uploadFile(request.contentType, request.fileName,
                                                                      request.filePath, std::move(options));
    if (!*alive)
        co_return;
    m_result = std::move(result);
    m_finished = true;
    emit finished();
}

} // namespace vexo
