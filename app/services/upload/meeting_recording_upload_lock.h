#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// Keeps one audio file from being imported twice: a file stays locked from its pick until the
// meeting made from it has left the server's processing states (or the import was cancelled or
// refused). In memory, one per main window, keyed by the file's normalised path. UI thread only.
class MeetingRecordingUploadLock
{
public:
    // What the lock needs of an import task.
    struct Task
    {
        QString filePath;
        QString fingerprint;
    };
    // What it needs of a meeting in the processing list.
    struct ProcessingMeeting
    {
        QString id;
        QString title;
        QString status;
    };

    // "<fileName>:<size in bytes>:<last modified, ms since the epoch>".
    [[nodiscard]] static QString fingerprint(const QString &fileName, qint64 modifiedMs, qint64 sizeBytes);
    // Trimmed, "\" as "/", symbolic links resolved when the file exists.
    [[nodiscard]] static QString normalizePath(const QString &path);
    [[nodiscard]] static bool isInProgressStatus(const QString &status);
    // Equal trimmed texts, or equal lower-cased without folder and extension.
    [[nodiscard]] static bool titleMatches(const QString &title, const QString &fileName);

    void lock(const QString &fileName, const QString &path, const QString &fingerprint);
    void unlock(const QString &path);
    // Another user drops every entry.
    void bindUser(const std::optional<QString> &userId);
    [[nodiscard]] bool isDuplicate(const QString &path, const QString &fingerprint, const QList<Task> &tasks) const;
    void reconcile(const QList<Task> &tasks, const QList<ProcessingMeeting> &processing, bool processingFetched);

    [[nodiscard]] bool isLocked(const QString &path) const { return m_entries.contains(normalizePath(path)); }
    [[nodiscard]] std::optional<QString> boundMeetingId(const QString &path) const;

private:
    struct Entry
    {
        QString fingerprint;
        QString fileName;
        std::optional<QString> meetingId;
    };
    void bindMeetingIds(const QList<ProcessingMeeting> &processing);

    QHash<QString, Entry> m_entries;
    std::optional<QString> m_userId;
};

} // namespace vexo
