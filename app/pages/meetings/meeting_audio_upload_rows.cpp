#include "pages/meetings/meeting_audio_upload_rows.h"

#include "services/upload/meeting_audio_upload_controller.h"
#include "common/one_shot_signal.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/meeting_audio_file_picker.h"
#include "widgets/meetings/recording_cloud_full_dialog.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorosignal.h>

namespace vexo {

static_assert(int(RecordingUploadPhase::failed) == int(MeetingAudioUploadPhase::failed)
              && int(RecordingUploadPhase::done) == int(MeetingAudioUploadPhase::done));

MeetingAudioUploadRows::MeetingAudioUploadRows(std::shared_ptr<MeetingAudioUploadController> controller,
                                               std::shared_ptr<PreferenceStore> prefs, QObject *parent)
    : RecordingUploadTaskSource(parent)
    , m_controller(std::move(controller))
    , m_prefs(std::move(prefs))
{
    connect(m_controller.get(), &MeetingAudioUploadController::changed, this, &RecordingUploadTaskSource::changed);
}

QList<RecordingUploadTask> MeetingAudioUploadRows::tasks() const
{
    QList<RecordingUploadTask> rows;
    for (const MeetingAudioUploadTask &task : m_controller->tasks()) {
        rows.append(RecordingUploadTask{task.id, task.fileName, task.createdAt, task.progress,
                                        static_cast<RecordingUploadPhase>(task.phase), task.errorMessage.value_or(QString())});
    }
    return rows;
}

void MeetingAudioUploadRows::cancel(const QString &taskId)
{
    m_controller->cancel(taskId);
}

void MeetingAudioUploadRows::retry(const QString &taskId)
{
    (void)m_controller->retry(taskId); // not awaited: the rows follow its progress
}

QCoro::Task<bool> MeetingAudioUploadRows::precheckUpload(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    const std::shared_ptr<MeetingAudioUploadController> controller = m_controller;
    const std::optional<bool> allowed = co_await controller->checkUploadCapacity();
    if (!owner)
        co_return false;
    if (allowed.value_or(true))
        co_return true;
    // The cloud is full: say so and wait until the dialog is gone.
    OneShotSignal closed;
    QPointer<OneShotSignal> guard(&closed);
    showMeetingRecordingUploadCloudFullDialog(owner, [guard] {
        if (guard)
            guard->fire();
    });
    if (!closed.done())
        co_await qCoro(&closed, &OneShotSignal::fired);
    co_return false;
}

void MeetingAudioUploadRows::startUpload(QWidget *parent)
{
    m_controller->setPicker(meetingAudioFilePicker(parent, m_prefs));
    QPointer<QWidget> owner(parent);
    const std::shared_ptr<MeetingAudioUploadController> controller = m_controller;
    [](std::shared_ptr<MeetingAudioUploadController> controller, QPointer<QWidget> owner) -> QCoro::Task<void> {
        const MeetingAudioUploadPickResult result = co_await controller->pickAndStartUpload();
        if (const auto *failed = std::get_if<MeetingAudioUploadPickFailed>(&result); failed && owner)
            showVexoToast(owner, failed->message);
    }(controller, owner);
}

} // namespace vexo
