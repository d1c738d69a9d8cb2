#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

// The content of one meeting's "index.json".
struct OfflineAudioMeetingCache
{
    QString meetingId;
    QList<OfflineAudioSegmentMeta> segments;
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

    // The folder name of a meeting: characters outside [A-Za-z0-9_.-] become "_". None for an id
    // that is empty, made only of dots, or holds a path separator: those never become paths.
    [[nodiscard]] static std::optional<QString> meetingFolderName(const QString &meetingId);
    [[nodiscard]] std::optional<QString> meetingFolderPath(const QString &meetingId) const;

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
    // Turns part files left by a process that died into stored gaps (whole frames only). Part
    // files still held by a live writer are left alone. Returns the number recovered.
    int recoverInterruptedGaps(const QString &meetingId);
    // Writes an index without segments when the meeting has none, so its part files can be found.
    bool ensureIndex(const QString &meetingId);

private:
    [[nodiscard]] bool saveIndex(const OfflineAudioMeetingCache &cache, QString *error) const;
    [[nodiscard]] bool isUnderRoot(const QString &path) const;
    [[nodiscard]] qint64 nowMs() const;
    OfflineAudioAppendResult record(const QString &meetingId, const OfflineAudioSegmentMeta &segment);

    QString m_root;
    Clock *m_clock;
};

} // namespace vexo
