#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

class PreferenceStore;

// In this order; a finished task is removed, so `done` only ever comes from an old store.
enum class MeetingAudioUploadPhase { uploading, registering, failed, done };

[[nodiscard]] QString meetingAudioUploadPhaseName(MeetingAudioUploadPhase phase);
// An unknown name reads as uploading.
[[nodiscard]] MeetingAudioUploadPhase meetingAudioUploadPhaseFromName(const QString &name);

// The changes copyWith applies; a clear flag wins over a value given beside it.
struct MeetingAudioUploadTaskChange
{
    std::optional<MeetingAudioUploadPhase> phase;
    std::optional<double> progress;
    std::optional<QString> errorMessage;
    std::optional<QString> ossRef;
    std::optional<QString> groupId;
    std::optional<QString> cloudFileId;
    std::optional<bool> cloudExist;
    std::optional<bool> cloudCompleteDone;
    bool clearError = false;
    bool clearOssRef = false;
    bool clearCloudFields = false;
};

// One audio file on its way to becoming a meeting.
struct MeetingAudioUploadTask
{
    QString id;
    QString fileName;
    QString filePath;
    QDateTime createdAt;
    QString fingerprint;
    double progress = 0;
    MeetingAudioUploadPhase phase = MeetingAudioUploadPhase::uploading;
    std::optional<QString> errorMessage;
    std::optional<QString> ossRef;
    std::optional<QString> groupId;
    std::optional<QString> cloudFileId;
    bool cloudExist = false;
    bool cloudCompleteDone = false;

    [[nodiscard]] MeetingAudioUploadTask copyWith(const MeetingAudioUploadTaskChange &change) const;

    // Empty fields are left out; the two flags are written only when true.
    [[nodiscard]] QJsonObject toJson() const;
    // Missing texts read as empty, an unreadable "createdAt" as `now`, a missing "progress" as 0.
    [[nodiscard]] static MeetingAudioUploadTask fromJson(const QJsonObject &json, const QDateTime &now);

    friend bool operator==(const MeetingAudioUploadTask &, const MeetingAudioUploadTask &) = default;
};

// The user's unfinished imports in the preference store, one JSON array per user.
class MeetingAudioUploadTaskStore
{
public:
    static inline const QString kKeyPrefix = QStringLiteral("meeting_audio_upload_v1_");

    explicit MeetingAudioUploadTaskStore(PreferenceStore &prefs) : m_prefs(prefs) {}

    // Empty when nothing readable is stored; tasks in phase done are dropped.
    [[nodiscard]] QList<MeetingAudioUploadTask> load(const QString &userId, const QDateTime &now) const;
    // An empty list deletes the key; a blank user id stores nothing.
    void save(const QString &userId, const QList<MeetingAudioUploadTask> &tasks);

private:
    PreferenceStore &m_prefs;
};

} // namespace vexo
