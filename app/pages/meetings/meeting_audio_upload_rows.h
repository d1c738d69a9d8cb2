#pragma once

#include "services/meeting/recording_upload_tasks.h"
#include "services/upload/meeting_audio_upload_controller.h"

#include <functional>
#include <memory>

namespace vexo {

class MeetingRecordingUploadLock;

// The running audio imports as the recordings list's upload rows; its upload action opens the
// file dialog, and the page's hooks show a full cloud and keep a file from being imported twice.
class MeetingAudioUploadRows : public RecordingUploadTaskSource
{
    Q_OBJECT

public:
    // The file dialog of a page.
    using PickerFactory = std::function<MeetingAudioUploadController::Picker(QWidget *parent)>;

    // The lock is the window's, the one the controller locks picked files in.
    MeetingAudioUploadRows(std::shared_ptr<MeetingAudioUploadController> controller, MeetingRecordingUploadLock &lock,
                           PickerFactory picker, QObject *parent = nullptr);

    [[nodiscard]] QList<RecordingUploadTask> tasks() const override;
    void cancel(const QString &taskId) override;
    void retry(const QString &taskId) override;
    // The cloud's capacity; a full cloud shows its dialog and refuses.
    QCoro::Task<bool> precheckUpload(QWidget *parent) override;
    QCoro::Task<RecordingUploadPick> pickAndStartUpload(QWidget *parent) override;
    void bindPageHooks(QWidget *page, std::function<void()> onMeetingRegistered) override;
    void reconcileLocks(const QList<MeetingListItem> &processing, bool fetched) override;

private:
    std::shared_ptr<MeetingAudioUploadController> m_controller;
    MeetingRecordingUploadLock &m_lock;
    PickerFactory m_picker;
};

} // namespace vexo
