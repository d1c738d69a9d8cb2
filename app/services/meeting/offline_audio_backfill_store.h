#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QJsonObject;

namespace vexo {

class Clock;

// One stored gap of a meeting's audio, at its place on the recording's timeline (ms).
struct OfflineAudioSegmentMeta
{
    qint64 startTime = 0;
    qint64 endTime = 0;
    QString localPcmPath;
    std::optional<QString> fileOSSURL;

    [[nodiscard]] QJsonObject toJson() const;
    friend bool operator==(const OfflineAudioSegmentMeta &, const OfflineAudioSegmentMeta &) = default;
};

// Gap audio the store could not file (the disk refused its index or its bytes), handed to the
// flush as it is: either the gap's part file on disk or the bytes held in memory, never both.
struct OfflineAudioHeldSegment
{
    qint64 startTime = 0;
    qint64 endTime = 0;
    QString localPcmPath;
    QByteArray pcm;
};

// The gap audio one recording holds because the disk refused it. A flush takes what is held when
// it runs (a retry takes it again) and settles it: sent, or kept for the next try. Either may be
// empty (nothing held); both are safe to call after the recording is gone.
struct OfflineAudioHeldAudio
{
    std::function<QList<OfflineAudioHeldSegment>()> take;
    std::function<void(bool sent)> settle;
};

// Whose recording a meeting's stored audio is: the user, the environment and the gateway it was
// recorded against. A meeting id means something only on its own server for its own user.
struct OfflineAudioOwner
{
    QString userId;
    QString environment;
    QString gateway;
    friend bool operator==(const OfflineAudioOwner &, const OfflineAudioOwner &) = default;
};

// The content of one meeting's "index.json".
struct OfflineAudioMeetingCache
{
    QString meetingId;
    QList<OfflineAudioSegmentMeta> segments;
    // None in an index of an older build, which recorded no owner.
    std::optional<OfflineAudioOwner> owner = std::nullopt;
};

struct OfflineAudioAppendResult
{
    std::optional<OfflineAudioSegmentMeta> segment;
    QString error;
    [[nodiscard]] bool ok() const { return segment.has_value(); }
};

// On-disk store of offline meeting audio under "<support>/meeting_offline_audio": one folder per
// meeting with "index.json" and a "pcm" folder of raw PCM files. Every index write goes through
// this class and replaces the file atomically. Main thread only; operations block on disk I/O.
class OfflineAudioBackfillStore
{
public:
    // supportFolder: the application support folder (AppFolders::support() in the app).
    explicit OfflineAudioBackfillStore(QString supportFolder, Clock *clock = nullptr);

    [[nodiscard]] QString rootPath() const { return m_root; }

    // Who records now; every index the store begins is stamped with it.
    void setOwnerSource(std::function<std::optional<OfflineAudioOwner>()> source) { m_ownerSource = std::move(source); }
    [[nodiscard]] std::optional<OfflineAudioOwner> currentOwner() const
    {
        return m_ownerSource ? m_ownerSource() : std::nullopt;
    }
    // Whether the meeting's stored audio may go to the server for the current owner: an index of
    // another user, environment or gateway stays where it is. An index without an owner (older
    // builds) and a store without an owner source go as before.
    [[nodiscard]] bool belongsToCurrentOwner(const OfflineAudioMeetingCache &cache) const;
    // A new meeting was given an id the store already holds audio for: that audio is of another
    // meeting (an id the server issued again) and is moved out of the way, kept but never uploaded.
    // True when something was moved.
    bool setAsideStale(const QString &meetingId);

    // The folder name of a meeting, one per id: an id made only of [A-Za-z0-9_.-] is its own
    // name; any other id is "~" and the hex of its UTF-8 bytes, which no plain id can spell. None
    // for an id that is empty, made only of dots, or holds a path separator.
    [[nodiscard]] static std::optional<QString> meetingFolderName(const QString &meetingId);
    // The meeting's folder: its own name, or a folder of an older build (which mapped every
    // character outside the set to "_") whose index names exactly this meeting.
    [[nodiscard]] std::optional<QString> meetingFolderPath(const QString &meetingId) const;

    // Appends bytes to a file (created when missing) and answers how many of them reached it:
    // a full disk may take some, none or all. Blocks on disk I/O.
    [[nodiscard]] static qint64 appendToFile(const QString &path, const QByteArray &bytes);

    // Writes the bytes as a new gap file and records it in the index.
    OfflineAudioAppendResult appendSegment(const QString &meetingId, qint64 startTime, qint64 endTime,
                                           const QByteArray &pcm);
    // Records an already written part file (see partFilePath) as a gap: it is renamed into place.
    OfflineAudioAppendResult appendSegmentFromFile(const QString &meetingId, qint64 startTime, qint64 endTime,
                                                   const QString &partPath);

    [[nodiscard]] std::optional<OfflineAudioMeetingCache> load(const QString &meetingId) const;
    // Every meeting with an id and at least one segment, after recovering interrupted gaps.
    [[nodiscard]] QList<OfflineAudioMeetingCache> loadAll();

    void updateSegmentOssUrl(const QString &ossUrl, const QString &pcmPath, const QString &meetingId);
    void removeSegments(const QStringList &pcmPaths, const QString &meetingId);
    void deleteMeeting(const QString &meetingId);
    void debugDumpPendingForMeeting(const QString &meetingId) const;

    // Where a gap that begins at startMs streams its audio while it is still open.
    [[nodiscard]] std::optional<QString> partFilePath(const QString &meetingId, qint64 startMs) const;
    // Where a gap streams before its meeting id is known; unique per call.
    [[nodiscard]] QString unassignedPartFilePath(qint64 startMs) const;
    // Turns part files left by a process that died into stored gaps (whole frames only). Part
    // files still held by a live writer are left alone. Returns the number recovered.
    int recoverInterruptedGaps(const QString &meetingId);
    // Writes an index without segments when the meeting has none, so its part files can be found.
    bool ensureIndex(const QString &meetingId);

private:
    [[nodiscard]] bool saveIndex(const OfflineAudioMeetingCache &cache, QString *error) const;
    [[nodiscard]] bool saveIndexIn(const QString &folder, const OfflineAudioMeetingCache &cache, QString *error) const;
    // The folder's index; an index that cannot be read is kept aside as a copy and rebuilt from
    // the gap files on disk, so no stored audio loses its entry. None when there is nothing to list.
    [[nodiscard]] std::optional<OfflineAudioMeetingCache> loadOrRebuild(const QString &folder, const QString &meetingId,
                                                                        bool keepEmpty) const;
    [[nodiscard]] std::optional<QString> writableFolder(const QString &meetingId) const;
    [[nodiscard]] QString gapFilePath(const QString &folder, qint64 startTime, qint64 endTime) const;
    [[nodiscard]] bool isUnderRoot(const QString &path) const;
    [[nodiscard]] qint64 nowMs() const;
    OfflineAudioAppendResult record(const QString &meetingId, const OfflineAudioSegmentMeta &segment);

    QString m_root;
    Clock *m_clock;
    std::function<std::optional<OfflineAudioOwner>()> m_ownerSource;
};

} // namespace vexo
