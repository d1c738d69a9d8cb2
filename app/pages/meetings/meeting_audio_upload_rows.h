#pragma once

#include "services/meeting/recording_upload_tasks.h"

#include <memory>

namespace vexo {

class MeetingAudioUploadController;
class PreferenceStore;

// The running audio imports as the recordings list's upload rows; its upload action opens the
// file dialog and shows why a pick was refused.
class MeetingAudioUploadRows : public RecordingUploadTaskSource
{
    Q_OBJECT

public:
    MeetingAudioUploadRows(std::shared_ptr<MeetingAudioUploadController> controller,
                           std::shared_ptr<PreferenceStore> prefs, QObject *parent = nullptr);

    [[nodiscard]] QList<RecordingUploadTask> tasks() const override;
    void cancel(const QString &taskId) override;
    void retry(const QString &taskId) override;
    // The cloud's capacity; a full cloud shows its dialog and refuses.
    QCoro::Task<bool> precheckUpload(QWidget *parent) override;
    void startUpload(QWidget *parent) override;

private:
    std::shared_ptr<MeetingAudioUploadController> m_controller;
    std::shared_ptr<PreferenceStore> m_prefs;
};

} // namespace vexo
