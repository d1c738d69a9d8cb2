#pragma once

#include "services/upload/upload_service.h"

#include <QObject>

namespace vexo {

// One upload as a screen sees it (a chat attachment tile): progress, cancel, result. Starts at
// once; the service must outlive the job. UI thread only.
class UploadJob : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QString contentType;
        QString fileName;
        QString filePath;
        QString ossPrefix = upload_names::kChatPrefix;
        std::optional<QString> stableUploadKey;
    };

    UploadJob(UploadService &service, Request request, QObject *parent = nullptr);
    ~UploadJob() override;

    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] bool isFinished() const { return m_finished; }
    // The uploaded object once finished; none when the upload failed or was cancelled.
    [[nodiscard]] const std::optional<PresignResult> &result() const { return m_result; }
    // Ends the upload; finished() follows with no result.
    void cancel();

signals:
    void progressChanged(double fraction);
    void finished();

private:
    QCoro::Task<void> run(UploadService &service, Request request);

    CancelTokenPtr m_cancel = CancelToken::create();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    double m_progress = 0.0;
    bool m_finished = false;
    std::optional<PresignResult> m_result;
};

} // namespace vexo
