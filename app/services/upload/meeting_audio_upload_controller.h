#pragma once

#include "network/http_types.h"
#include "services/upload/meeting_audio_upload_task.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vexo {

class Clock;
class CloudStorageRepository;
class MeetingRecordingUploadLock;
class MeetingService;
class MessageFacility;
class PreferenceStore;
class S;
class UploadService;

struct MeetingAudioUploadPickStarted {};
struct MeetingAudioUploadPickCancelled {};
struct MeetingAudioUploadPickDuplicate {};
struct MeetingAudioUploadPickFailed
{
    QString message;
};
using MeetingAudioUploadPickResult = std::variant<MeetingAudioUploadPickStarted, MeetingAudioUploadPickCancelled,
                                                  MeetingAudioUploadPickDuplicate, MeetingAudioUploadPickFailed>;

// What the file picker handed back: a path, the name it shows, and a size when it knows one.
struct MeetingAudioPickedFile
{
    QString path;
    QString name;
    qint64 size = 0;
};

// Turns picked audio files (mp3, wav, m4a, up to 500 MiB) into meetings: reserve cloud space,
// upload, confirm, register. Tasks are kept per user in the preference store and resume after a
// restart from the first step their stored fields do not show as done. One per signed-in user of
// the main window; UI thread.
class MeetingAudioUploadController : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = 524'288'000;
    static constexpr int kMaxMegabytes = 500;
    static inline const QString kOssPrefix = QStringLiteral("quarnasst/quarn/meeting");

    // Opens the picker for one mp3, wav or m4a file; none when the user closed it.
    using Picker = std::function<QCoro::Task<std::optional<MeetingAudioPickedFile>>()>;

    struct Dependencies
    {
        std::function<std::optional<QString>()> currentUserId;
        UploadService &uploads;
        MeetingService &meetings;
        CloudStorageRepository &cloud;
        MeetingRecordingUploadLock &lock;
        PreferenceStore &prefs;
        const MessageFacility &texts;
        Clock &clock;
        Picker picker;
    };

    explicit MeetingAudioUploadController(Dependencies deps, QObject *parent = nullptr);
    ~MeetingAudioUploadController() override;

    // Hooks other code sets.
    std::function<void()> onMeetingRegistered;
    std::function<bool(const QString &fingerprint, const QString &path)> duplicateCheck;
    std::function<void()> onCloudFull;

    // The window's file dialog; the screen offering the import sets it.
    void setPicker(Picker picker) { m_deps.picker = std::move(picker); }

    // The listed tasks, in pick order.
    [[nodiscard]] QList<MeetingAudioUploadTask> tasks() const;

    QCoro::Task<MeetingAudioUploadPickResult> pickAndStartUpload();
    // The steps after the picker, for a file it handed back (none: cancelled).
    MeetingAudioUploadPickResult startUpload(const std::optional<MeetingAudioPickedFile> &picked);
    QCoro::Task<void> retry(QString taskId);
    void cancel(const QString &taskId);
    QCoro::Task<std::optional<bool>> checkUploadCapacity();
    // Once per controller: the stored tasks come back and the unfinished ones run again.
    void restoreAndResumePending();
    void shutdownOnSignOut();

    [[nodiscard]] static QString contentTypeOf(const QString &fileName);
    [[nodiscard]] static QString stableUploadKey(const QString &taskId);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> runTask(QString taskId);
    [[nodiscard]] S texts() const;
    [[nodiscard]] std::optional<MeetingAudioUploadTask> find(const QString &taskId) const;
    [[nodiscard]] bool isCancelled(const QString &taskId) const { return m_cancelled.contains(taskId); }
    void update(const QString &taskId, const MeetingAudioUploadTaskChange &change);
    void fail(const QString &taskId, const QString &message);
    void remove(const QString &taskId);
    void onProgress(const QString &taskId, double fraction);
    void dropToken(const QString &taskId);
    void notify();
    void store();

    Dependencies m_deps;
    MeetingAudioUploadTaskStore m_store;
    QList<MeetingAudioUploadTask> m_tasks;
    QHash<QString, CancelTokenPtr> m_tokens;
    QSet<QString> m_cancelled;
    bool m_notify = true;
    bool m_restored = false;
};

} // namespace vexo
