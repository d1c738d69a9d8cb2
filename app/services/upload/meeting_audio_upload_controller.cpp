/*
 * Runs each import as a coroutine, runTask, that looks its task up by id in m_tasks, makes one
 * remote call, writes the outcome back through update() and goes on from the fields it finds.
 * startUpload, retry and restoreAndResumePending all feed that same coroutine, so a fresh, a
 * retried and a restored task differ only in which fields are already filled. Since the controller
 * can be destroyed or the task cancelled during a co_await, the run checks both after a wait
 * before it touches members. m_cancelled holds the ids whose late results are ignored, and
 * m_tokens holds the means to interrupt a transfer. List changes go out through changed() and into
 * the preference store; progress is only signalled.
 */
#include "services/upload/meeting_audio_upload_controller.h"

#include "common/clock.h"
#include "i18n/message_facility.h"
#include "generated/l10n.h"
#include "models/chat_attachment.h"
#include "services/meeting/meeting_service.h"
#include "services/private_cloud/cloud_storage_repository.h"
#include "services/upload/meeting_recording_upload_lock.h"
#include "services/upload/upload_service.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimeZone>
#include <QUuid>

#include <cmath>

namespace vexo {

namespace {

// Compared with a lower-cased extension, so entries must be lower case and carry no dot.
const QStringList kAudioExtensions{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a")};

// The text after the name's last dot, lower-cased; none when the dot is first or last.
QString audioImportExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "talk.final.MP3" has its last dot at 10 of 14 characters and gives "mp3"; ".mp3" (dot at 0)
    // and "talk." (dot at 4 of 5) give none and are refused by startUpload.
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

// Absent, empty and whitespace-only count alike: runTask takes such a field as a step not yet
// done.
bool audioImportBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

// m_store is built from m_deps, so m_deps must stay declared before it in the class.
MeetingAudioUploadController::MeetingAudioUploadController(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_store(m_deps.prefs)
{
}

// Signals are switched off before the tokens are cancelled, so that nothing a cancelled run does
// reaches listeners of a half-destroyed object. After shutdownOnSignOut the hash is already empty
// and the loop does nothing.
MeetingAudioUploadController::~MeetingAudioUploadController()
{
    // Runs still waiting on a request end through their cancelled tokens.
    m_notify = false;
    for (const CancelTokenPtr &token : std::as_const(m_tokens))
        token->cancel(QStringLiteral("meeting audio upload signed out"));
}

S MeetingAudioUploadController::texts() const
{
    return S::of(m_deps.texts);
}

QString MeetingAudioUploadController::contentTypeOf(const QString &fileName)
{
    return Attachment::detectMime(fileName);
}

// Derived from the task id alone, so a resumed or retried run presents the same key as the first
// one, and cancel() can rebuild it to abandon the upload without having kept anything.
QString MeetingAudioUploadController::stableUploadKey(const QString &taskId)
{
    return QStringLiteral("meeting-audio:") + taskId;
}

QList<MeetingAudioUploadTask> MeetingAudioUploadController::tasks() const
{
    QList<MeetingAudioUploadTask> listed;
    for (const MeetingAudioUploadTask &task : m_tasks) {
        if (task.phase != MeetingAudioUploadPhase::done)
            listed.append(task);
    }
    return listed;
}

// A missing user is reported before any dialog opens. With no picker set, the result is the same
// as when the user closes the dialog.
QCoro::Task<MeetingAudioUploadPickResult> MeetingAudioUploadController::pickAndStartUpload()
{
    if (!m_deps.currentUserId())
        co_return MeetingAudioUploadPickFailed{texts().meetingDetailNetworkError()};
    if (!m_deps.picker)
        co_return MeetingAudioUploadPickCancelled{};
    QPointer<MeetingAudioUploadController> self(this);
    auto picking = m_deps.picker();
    const std::optional<MeetingAudioPickedFile> picked = co_await picking;
    // The dialog may outlive the controller; the members are out of reach from here on if it did.
    if (!self)
        co_return MeetingAudioUploadPickCancelled{};
    co_return startUpload(picked);
}

// Runs without suspending. Every refusal returns before the lock is taken or a task is added, so
// there is nothing to undo on those paths.
MeetingAudioUploadPickResult MeetingAudioUploadController::startUpload(const std::optional<MeetingAudioPickedFile> &picked)
{
    const S s = texts();
    // Asked again although pickAndStartUpload did so: the user may have signed out while the
    // dialog was open, and this method can also be called directly.
    if (!m_deps.currentUserId())
        return MeetingAudioUploadPickFailed{s.meetingDetailNetworkError()};
    if (!picked)
        return MeetingAudioUploadPickCancelled{};
    const QString path = picked->path.trimmed();
    if (path.isEmpty())
        return MeetingAudioUploadPickFailed{s.chatAttachmentFormatUnsupported()};
    QString name = picked->name.trimmed();
    // Backslashes are turned into slashes first so that both path styles split alike:
    // "C:\rec\talk.mp3" gives "talk.mp3".
    if (name.isEmpty())
        name = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
    if (!kAudioExtensions.contains(audioImportExtension(name)))
        return MeetingAudioUploadPickFailed{s.chatAttachmentFormatUnsupported()};

    const QFileInfo info(path);
    // The picker's size wins when it is at least 1; otherwise the disk is asked, and a file that
    // is not there counts as 0 and is refused.
    const qint64 size = picked->size >= 1 ? picked->size : (info.exists() ? info.size() : 0);
    if (size < 1)
        return MeetingAudioUploadPickFailed{s.chatAttachmentFormatUnsupported()};
    // Exactly 524288000 bytes (500 * 1024 * 1024) still passes; one byte more is refused.
    if (size > kMaxBytes)
        return MeetingAudioUploadPickFailed{s.chatFileExceedsSizeLimit(name, kMaxMegabytes)};
    // Without a file to ask, the current time stands in, so the fingerprint then depends on the
    // moment of the pick.
    const qint64 modifiedMs = info.exists() ? info.lastModified().toMSecsSinceEpoch() : m_deps.clock.nowMs();
    const QString fingerprint = MeetingRecordingUploadLock::fingerprint(name, modifiedMs, size);
    // With no hook set, no pick is treated as a duplicate.
    if (duplicateCheck && duplicateCheck(fingerprint, path))
        return MeetingAudioUploadPickDuplicate{};

    m_deps.lock.lock(name, path, fingerprint);
    MeetingAudioUploadTask task;
    task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    task.fileName = name;
    task.filePath = path;
    task.createdAt = QDateTime::fromMSecsSinceEpoch(m_deps.clock.nowMs(), Qt::UTC);
    task.fingerprint = fingerprint;
    // The task must be in the list before runTask starts, because the run finds it by id and
    // executes at once up to its first suspension. Storing it first also lets a restart pick it up
    // again.
    m_tasks.append(task);
    notify();
    store();
    (void)runTask(task.id); // not awaited: the task list shows its progress
    return MeetingAudioUploadPickStarted{};
}

// Performs the steps in a fixed order, each guarded by the fields an earlier run may have stored.
// A failed step ends the run through fail() and leaves the task listed for retry(). The id is
// taken by value because the coroutine outlives the caller's string.
QCoro::Task<void> MeetingAudioUploadController::runTask(QString taskId)
{
    QPointer<MeetingAudioUploadController> self(this);
    // The order matters: isCancelled reads a member, so the pointer has to be tested first.
    const auto gone = [&] { return !self || isCancelled(taskId); };
    if (gone())
        co_return;
    const S s = texts();
    const std::optional<QString> user = m_deps.currentUserId();
    if (!user) {
        fail(taskId, s.meetingDetailNetworkError());
        co_return;
    }
    std::optional<MeetingAudioUploadTask> task = find(taskId);
    if (!task)
        co_return;

    auto admission = m_deps.cloud.checkAllowUpload(*user);
    const std::optional<bool> allowed = co_await admission;
    if (gone())
        co_return;
    // Only a definite "no" stops the run. An empty optional does not compare equal to false, so an
    // unknown answer goes on to the reservation, which can still refuse for lack of space.
    if (allowed == false) {
        m_deps.lock.unlock(task->filePath);
        fail(taskId, s.settingsCloudFullTitle());
        if (onCloudFull)
            onCloudFull();
        co_return;
    }

    const CancelTokenPtr token = CancelToken::create();
    // Registered only after the admission check; a cancel() during that check finds no token and
    // is caught by the m_cancelled mark instead. Exits from here on drop the token so that the
    // hash holds no entry for a finished transfer.
    m_tokens.insert(taskId, token);
    // The steps below read the task afresh: each may have changed it.
    task = find(taskId);
    if (!task) {
        dropToken(taskId);
        co_return;
    }
    const QFileInfo file(task->filePath);
    const qint64 size = file.exists() ? file.size() : 0;
    const QString contentType = contentTypeOf(task->fileName);

    // A stored group id means the space is already reserved, so a resumed task does not reserve it
    // twice.
    if (audioImportBlank(task->groupId)) {
        auto reserving = m_deps.cloud.preAllocateMeetingAudio(task->fileName, task->filePath, size, contentType, *user);
        const CloudMeetingAudioPreAllocateOutcome reserved = co_await reserving;
        if (gone())
            co_return;
        if (const auto *failure = std::get_if<CloudMeetingAudioPreAllocateFailureResult>(&reserved)) {
            dropToken(taskId);
            m_deps.lock.unlock(task->filePath);
            // Lack of space also calls the cloud-full hook, as the admission check does; other
            // reasons only mark the task as failed.
            if (failure->failure == CloudMeetingAudioPreAllocateFailure::space) {
                fail(taskId, s.settingsCloudFullTitle());
                if (onCloudFull)
                    onCloudFull();
            } else {
                fail(taskId, s.meetingStatusUploadFailed());
            }
            co_return;
        }
        const auto &space = std::get<CloudMeetingAudioPreAllocateResult>(reserved);
        // Stored together in one change, so a restart sees either the whole reservation or none of
        // it. The storage URL may still be blank here.
        MeetingAudioUploadTaskChange change;
        change.groupId = space.groupId;
        change.cloudFileId = space.fileId;
        change.cloudExist = space.exist;
        change.ossRef = space.storageUrl;
        change.clearError = true;
        update(taskId, change);
    }

    task = find(taskId);
    if (!task) {
        dropToken(taskId);
        co_return;
    }
    // The cloud already has this file and only its URL is missing, so it is looked up instead of
    // sending the bytes again.
    if (task->cloudExist && audioImportBlank(task->ossRef)) {
        auto resolving = m_deps.cloud.resolveStorageUrlForCloudFile(task->cloudFileId.value_or(QString()),
                                                                    task->groupId.value_or(QString()));
        const std::optional<QString> url = co_await resolving;
        if (gone())
            co_return;
        // Without a URL the field stays blank. As cloudExist is true the upload below is skipped
        // too, and the blank check after it fails the task.
        if (url && !url->isEmpty()) {
            MeetingAudioUploadTaskChange change;
            change.ossRef = *url;
            change.clearError = true;
            update(taskId, change);
        }
        task = find(taskId);
        if (!task) {
            dropToken(taskId);
            co_return;
        }
    }

    if (!task->cloudExist && audioImportBlank(task->ossRef)) {
        UploadOptions options;
        options.ossPrefix = kOssPrefix;
        options.stableUploadKey = stableUploadKey(taskId);
        options.cancelToken = token;
        // Holds a QPointer rather than this, since a progress report may arrive after the
        // controller is gone.
        options.onProgress = [self, taskId](double fraction) {
            if (self)
                self->onProgress(taskId, fraction);
        };
        auto uploading = m_deps.uploads.uploadFile(contentType, task->fileName, task->filePath, std::move(options));
        const std::optional<PresignResult> uploaded = co_await uploading;
        // Not gone(): the token has to be dropped for a cancelled task as well, so only the
        // controller's life is checked before that and cancellation after it.
        if (!self)
            co_return;
        dropToken(taskId);
        if (isCancelled(taskId))
            co_return;
        if (!uploaded || uploaded->storageUrl().isEmpty()) {
            fail(taskId, s.meetingStatusUploadFailed());
            co_return;
        }
        // From here the stored URL is the resume point: a restart finds it filled and skips the
        // upload.
        MeetingAudioUploadTaskChange change;
        change.progress = 1.0;
        change.phase = MeetingAudioUploadPhase::registering;
        change.ossRef = uploaded->storageUrl();
        change.clearError = true;
        update(taskId, change);
    } else {
        dropToken(taskId);
        // A task resumed with a stored URL jumps straight to the registering phase. A file already
        // in the cloud gets that phase further down.
        if (!task->cloudExist) {
            MeetingAudioUploadTaskChange change;
            change.progress = 1.0;
            change.phase = MeetingAudioUploadPhase::registering;
            update(taskId, change);
        }
    }

    task = find(taskId);
    if (gone() || !task)
        co_return;
    // Whichever way the URL came, from the reservation, the lookup, the upload or an earlier run,
    // it must not be blank past this point.
    const QString ossRef = task->ossRef.value_or(QString()).trimmed();
    if (ossRef.isEmpty()) {
        fail(taskId, s.meetingStatusUploadFailed());
        co_return;
    }

    // Files that were in the cloud beforehand need no confirmation. cloudCompleteDone is stored on
    // success, so a restart between confirming and registering does not confirm the group a second
    // time.
    if (!task->cloudExist && !task->cloudCompleteDone) {
        auto completing = m_deps.cloud.completeUploadGroup(task->cloudFileId.value_or(QString()), size,
                                                           task->groupId.value_or(QString()), ossRef, *user);
        const bool completed = co_await completing;
        if (gone())
            co_return;
        if (!completed) {
            fail(taskId, s.meetingStatusUploadFailed());
            co_return;
        }
        MeetingAudioUploadTaskChange change;
        change.cloudCompleteDone = true;
        update(taskId, change);
    }

    if (gone())
        co_return;
    MeetingAudioUploadTaskChange registering;
    registering.phase = MeetingAudioUploadPhase::registering;
    registering.progress = 1.0;
    update(taskId, registering);
    task = find(taskId);
    if (!task)
        co_return;
    auto registeringCall = m_deps.meetings.registerMeetingFromOss(task->groupId, task->fileName, ossRef, taskId);
    const MeetingActionResult registered = co_await registeringCall;
    if (gone())
        co_return;
    // A message present means failure. A blank one makes fail() remove the task instead of listing
    // it, and the registered hook is not called either way.
    if (registered.resMessage) {
        fail(taskId, *registered.resMessage);
        co_return;
    }
    // Removed before the hook runs, so a listener that reads tasks() no longer finds it.
    remove(taskId);
    if (onMeetingRegistered)
        onMeetingRegistered();
}

QCoro::Task<void> MeetingAudioUploadController::retry(QString taskId)
{
    const std::optional<MeetingAudioUploadTask> task = find(taskId);
    if (!task || task->phase != MeetingAudioUploadPhase::failed)
        co_return;
    m_cancelled.remove(taskId);
    MeetingAudioUploadTaskChange change;
    change.phase = MeetingAudioUploadPhase::uploading;
    change.progress = 0.0;
    change.clearError = true;
    // The URL and the cloud fields go as well, so the run starts again at the reservation rather
    // than at the step that failed. The task keeps its id and with it the upload key.
    change.clearOssRef = true;
    change.clearCloudFields = true;
    update(taskId, change);
    co_await runTask(taskId);
}

void MeetingAudioUploadController::cancel(const QString &taskId)
{
    if (taskId.trimmed().isEmpty())
        return;
    // Marked before the token is cancelled: a run that wakes up because of it must already see the
    // task as cancelled, or it would report a failure.
    m_cancelled.insert(taskId);
    if (const CancelTokenPtr token = m_tokens.take(taskId))
        token->cancel(QStringLiteral("meeting audio upload cancelled"));
    const std::optional<MeetingAudioUploadTask> task = find(taskId);
    if (!task)
        return;
    m_deps.lock.unlock(task->filePath);
    // Its parts would stay at the store for ever: the upload is aborted there, then forgotten.
    (void)m_deps.uploads.abandonUpload(stableUploadKey(taskId));
    m_tasks.removeIf([&taskId](const MeetingAudioUploadTask &t) { return t.id == taskId; });
    notify();
    store();
}

// An empty result stands for "not known", as when nobody is signed in, and is distinct from false,
// which means no room.
QCoro::Task<std::optional<bool>> MeetingAudioUploadController::checkUploadCapacity()
{
    const std::optional<QString> user = m_deps.currentUserId();
    if (!user)
        co_return std::nullopt;
    co_return co_await m_deps.cloud.checkAllowUpload(*user);
}

void MeetingAudioUploadController::restoreAndResumePending()
{
    if (m_restored)
        return;
    m_restored = true;
    const std::optional<QString> user = m_deps.currentUserId();
    if (!user)
        return;
    m_deps.lock.bindUser(user);
    const QList<MeetingAudioUploadTask> stored =
        m_store.load(*user, QDateTime::fromMSecsSinceEpoch(m_deps.clock.nowMs(), Qt::UTC));
    if (stored.isEmpty())
        return;
    // Replaces the whole list, so this has to run before startUpload adds a task.
    m_tasks = stored;
    const S s = texts();
    QStringList toRun;
    for (MeetingAudioUploadTask &task : m_tasks) {
        // Failed tasks come back listed but idle; they run again only through retry().
        if (task.phase == MeetingAudioUploadPhase::failed)
            continue;
        // A file that has vanished fails its task at once, whatever step it had reached.
        if (!QFileInfo::exists(task.filePath)) {
            task = task.copyWith({.phase = MeetingAudioUploadPhase::failed, .errorMessage = s.meetingStatusUploadFailed()});
            continue;
        }
        if (!m_deps.lock.isLocked(task.filePath))
            m_deps.lock.lock(task.fileName.trimmed(), task.filePath, task.fingerprint);
        toRun.append(task.id);
    }
    notify();
    store();
    // Started only after the loop above: a run executes at once up to its first suspension and may
    // edit m_tasks, which would upset the iteration.
    for (const QString &id : std::as_const(toRun))
        (void)runTask(id); // not awaited: each task runs on its own
}

void MeetingAudioUploadController::shutdownOnSignOut()
{
    m_notify = false;
    // Moved out before cancelling, so a run that drops its token meanwhile edits the emptied
    // member and not the hash being walked.
    const QHash<QString, CancelTokenPtr> tokens = std::exchange(m_tokens, {});
    for (const CancelTokenPtr &token : tokens)
        token->cancel(QStringLiteral("meeting audio upload signed out"));
    store();
}

std::optional<MeetingAudioUploadTask> MeetingAudioUploadController::find(const QString &taskId) const
{
    for (const MeetingAudioUploadTask &task : m_tasks) {
        if (task.id == taskId)
            return task;
    }
    return std::nullopt;
}

// The one path by which runs change task fields, apart from progress. Each change is stored at
// once, which makes it a resume point; a cancelled or unknown id changes nothing.
void MeetingAudioUploadController::update(const QString &taskId, const MeetingAudioUploadTaskChange &change)
{
    if (isCancelled(taskId))
        return;
    for (MeetingAudioUploadTask &task : m_tasks) {
        if (task.id == taskId) {
            task = task.copyWith(change);
            notify();
            store();
            return;
        }
    }
}

void MeetingAudioUploadController::fail(const QString &taskId, const QString &message)
{
    if (isCancelled(taskId))
        return;
    // With no text to show, the task leaves the list instead of staying there as failed.
    if (message.trimmed().isEmpty()) {
        remove(taskId);
        return;
    }
    update(taskId, {.phase = MeetingAudioUploadPhase::failed, .errorMessage = message});
}

void MeetingAudioUploadController::remove(const QString &taskId)
{
    const qsizetype removed =
        m_tasks.removeIf([&taskId](const MeetingAudioUploadTask &task) { return task.id == taskId; });
    if (removed == 0)
        return;
    notify();
    store();
}

void MeetingAudioUploadController::onProgress(const QString &taskId, double fraction)
{
    if (isCancelled(taskId))
        return;
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    for (MeetingAudioUploadTask &task : m_tasks) {
        if (task.id != taskId)
            continue;
        // Compared in whole percent to limit the signals: after 0.416 (42), 0.424 is also 42 and
        // is dropped, while 0.426 gives 43 and is reported. A task in another phase passes even at
        // the same percent, so that it is moved back to uploading.
        const bool samePercent = std::lround(task.progress * 100) == std::lround(clamped * 100);
        if (samePercent && task.phase == MeetingAudioUploadPhase::uploading)
            return;
        task = task.copyWith({.phase = MeetingAudioUploadPhase::uploading, .progress = clamped});
        notify(); // progress alone is not stored
        return;
    }
}

void MeetingAudioUploadController::dropToken(const QString &taskId)
{
    m_tokens.remove(taskId);
}

void MeetingAudioUploadController::notify()
{
    if (m_notify)
        Q_EMIT changed();
}

void MeetingAudioUploadController::store()
{
    // Without a session there is nobody to store for.
    if (const std::optional<QString> user = m_deps.currentUserId())
        m_store.save(*user, m_tasks);
}

} // namespace vexo
