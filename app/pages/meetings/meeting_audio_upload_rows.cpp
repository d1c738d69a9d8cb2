/*
 * Turns the audio import controller's tasks into upload rows and passes the rows' cancel and retry
 * back to it. Starting an import takes two awaited steps, a capacity check and then the file pick,
 * and each holds its own reference to the controller across the wait. The duplicate check and the
 * lock reconciliation both read the controller's task list at the moment they are called, so they
 * work on the imports listed then.
 */
#include "pages/meetings/meeting_audio_upload_rows.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "services/upload/meeting_recording_upload_lock.h"
#include "widgets/meetings/recording_cloud_full_dialog.h"

#include <QPointer>
#include <QWidget>


namespace vexo {

// tasks() casts one phase enum to the other by number, so both must keep the same order. A shift
// that moves failed or done stops the build here.
static_assert(int(RecordingUploadPhase::failed) == int(MeetingAudioUploadPhase::failed)
              && int(RecordingUploadPhase::done) == int(MeetingAudioUploadPhase::done));

MeetingAudioUploadRows::MeetingAudioUploadRows(std::shared_ptr<MeetingAudioUploadController> controller,
                                               MeetingRecordingUploadLock &lock, PickerFactory picker, QObject *parent)
    : RecordingUploadTaskSource(parent)
    , m_controller(std::move(controller))
    , m_lock(lock)
    , m_picker(std::move(picker))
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
    // This object may be destroyed while the check is awaited. The local reference keeps the
    // controller alive, and no member is touched after the wait.
    const std::shared_ptr<MeetingAudioUploadController> controller = m_controller;
    const std::optional<bool> allowed = co_await controller->checkUploadCapacity();
    if (!owner)
        co_return false;
    // Only a definite false stops the upload; a check that gives no answer passes like true.
    if (allowed.value_or(true))
        co_return true;
    // The cloud is full: say so and wait until the dialog is gone.
    OneShotSignal closed;
    // The dialog's callback can run after this coroutine's frame, and the signal in it, are gone.
    // The guard turns such a late call into nothing.
    QPointer<OneShotSignal> guard(&closed);
    showMeetingRecordingUploadCloudFullDialog(owner, [guard] {
        if (guard)
            guard->fire();
    });
    // If the callback already ran, waiting for the signal now would miss it.
    if (!closed.done())
        co_await nextSignal(&closed, &OneShotSignal::fired);
    co_return false;
}

QCoro::Task<RecordingUploadPick> MeetingAudioUploadRows::pickAndStartUpload(QWidget *parent)
{
    // The picker is set for each call so that the file dialog belongs to the asking page. Without
    // a factory the controller keeps the picker it has.
    if (m_picker)
        m_controller->setPicker(m_picker(parent));
    const std::shared_ptr<MeetingAudioUploadController> controller = m_controller;
    const MeetingAudioUploadPickResult result = co_await controller->pickAndStartUpload();
    if (std::holds_alternative<MeetingAudioUploadPickStarted>(result))
        co_return RecordingUploadPick { RecordingUploadPick::Outcome::started };
    if (std::holds_alternative<MeetingAudioUploadPickDuplicate>(result))
        co_return RecordingUploadPick { RecordingUploadPick::Outcome::duplicate };
    if (const auto *failed = std::get_if<MeetingAudioUploadPickFailed>(&result))
        co_return RecordingUploadPick { RecordingUploadPick::Outcome::failed, failed->message };
    co_return RecordingUploadPick {};
}

namespace {

// There is no filter on phase, so a failed task still in the list counts too.
QList<MeetingRecordingUploadLock::Task> uploadRowsLockTasks(const MeetingAudioUploadController &controller)
{
    QList<MeetingRecordingUploadLock::Task> running;
    for (const MeetingAudioUploadTask &task : controller.tasks())
        running.append({task.filePath, task.fingerprint});
    return running;
}

} // namespace

void MeetingAudioUploadRows::reconcileLocks(const QList<MeetingListItem> &processing, bool fetched)
{
    QList<MeetingRecordingUploadLock::ProcessingMeeting> meetings;
    for (const MeetingListItem &item : processing)
        meetings.append({item.meetingId, item.title, item.status});
    m_lock.reconcile(uploadRowsLockTasks(*m_controller), meetings, fetched);
}

void MeetingAudioUploadRows::bindPageHooks(QWidget *page, std::function<void()> onMeetingRegistered)
{
    // Each page adds one link to the controller's hooks; a link whose page is gone passes the call on.
    MeetingAudioUploadController *controller = m_controller.get();
    const QPointer<QWidget> shown(page);
    // The earlier hook is copied into the new one before it is replaced. With page A bound first
    // and B second, a call runs A's refresh and then B's.
    controller->onMeetingRegistered = [previous = controller->onMeetingRegistered, shown,
                                       refresh = std::move(onMeetingRegistered)] {
        if (previous)
            previous();
        if (shown && refresh)
            refresh();
    };
    controller->onCloudFull = [previous = controller->onCloudFull, shown] {
        if (previous)
            previous();
        if (shown)
            showMeetingRecordingUploadCloudFullDialog(shown);
    };
    // The hook lives in the controller, which also holds the lock: both outlast every call.
    MeetingRecordingUploadLock *lock = &m_lock;
    // This hook replaces the earlier one instead of chaining, as its answer depends on no page.
    // The lock takes the path first and the fingerprint second, the reverse of the hook's order.
    controller->duplicateCheck = [controller, lock](const QString &fingerprint, const QString &path) {
        return lock->isDuplicate(path, fingerprint, uploadRowsLockTasks(*controller));
    };
}

} // namespace vexo
