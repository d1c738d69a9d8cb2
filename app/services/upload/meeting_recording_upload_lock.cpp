/*
 * Remembers each picked audio file under its normalised path and ties it to the meeting the server
 * makes from it. lock() adds an entry, and isDuplicate() tests a new pick against the import tasks
 * and the entries, by path and by fingerprint. reconcile() first pairs unbound entries with
 * processing meetings by title, then drops those whose meeting has left processing. Entries and
 * lookups both go through normalizePath(), so they agree on one spelling of a path.
 */
#include "services/upload/meeting_recording_upload_lock.h"

#include <QFileInfo>
#include <QSet>

namespace vexo {

namespace {

QString slashed(const QString &path)
{
    QString out = path;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

// "C:\Rec\Weekly.Sync.MP3" gives "weekly.sync": only the last extension is cut.
QString bareName(const QString &text)
{
    QString name = slashed(text.trimmed());
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is no extension: ".wav" stays whole rather than becoming empty.
    if (dot > 0)
        name = name.left(dot);
    return name.toLower();
}

} // namespace

QString MeetingRecordingUploadLock::fingerprint(const QString &fileName, qint64 modifiedMs, qint64 sizeBytes)
{
    return QStringLiteral("%1:%2:%3").arg(fileName).arg(sizeBytes).arg(modifiedMs);
}

QString MeetingRecordingUploadLock::normalizePath(const QString &path)
{
    const QString plain = slashed(path.trimmed());
    if (plain.isEmpty())
        return plain;
    // canonicalFilePath() is empty for a file that does not exist; the plain spelling is the key
    // then.
    const QString resolved = QFileInfo(plain).canonicalFilePath();
    return resolved.isEmpty() ? plain : slashed(resolved);
}

bool MeetingRecordingUploadLock::isInProgressStatus(const QString &status)
{
    return status == QLatin1String("Uploading") || status == QLatin1String("Transcribing")
        || status == QLatin1String("Analyzing") || status == QLatin1String("Backfilling");
}

bool MeetingRecordingUploadLock::titleMatches(const QString &title, const QString &fileName)
{
    const QString a = title.trimmed();
    const QString b = fileName.trimmed();
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a == b || bareName(a) == bareName(b);
}

void MeetingRecordingUploadLock::lock(const QString &fileName, const QString &path, const QString &fingerprint)
{
    const QString key = normalizePath(path);
    // The first lock stands: locking again must not replace an entry that may already have its
    // meeting id.
    if (key.isEmpty() || m_entries.contains(key))
        return;
    m_entries.insert(key, Entry{fingerprint, fileName.trimmed(), std::nullopt});
}

void MeetingRecordingUploadLock::unlock(const QString &path)
{
    m_entries.remove(normalizePath(path));
}

void MeetingRecordingUploadLock::bindUser(const std::optional<QString> &userId)
{
    if (userId == m_userId)
        return;
    m_userId = userId;
    m_entries.clear();
}

bool MeetingRecordingUploadLock::isDuplicate(const QString &path, const QString &fingerprint, const QList<Task> &tasks) const
{
    const QString key = normalizePath(path);
    for (const Task &task : tasks) {
        if (normalizePath(task.filePath) == key || task.fingerprint == fingerprint)
            return true;
    }
    if (!key.isEmpty() && m_entries.contains(key))
        return true;
    // Catches a copy in another folder, whose path differs but whose name, size and modification
    // time are the same.
    for (const Entry &entry : m_entries) {
        if (entry.fingerprint == fingerprint)
            return true;
    }
    return false;
}

void MeetingRecordingUploadLock::bindMeetingIds(const QList<ProcessingMeeting> &processing)
{
    // A meeting belongs to one entry at most. With two files named "a.mp3" and meetings 7 and 8
    // titled "a", one entry takes 7 and the other 8.
    QSet<QString> held;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.meetingId)
            held.insert(*entry.meetingId);
    }
    for (Entry &entry : m_entries) {
        if (entry.meetingId)
            continue;
        for (const ProcessingMeeting &meeting : processing) {
            if (isInProgressStatus(meeting.status) && !held.contains(meeting.id) && titleMatches(meeting.title, entry.fileName)) {
                entry.meetingId = meeting.id;
                held.insert(meeting.id);
                break;
            }
        }
    }
}

void MeetingRecordingUploadLock::reconcile(const QList<Task> &tasks, const QList<ProcessingMeeting> &processing,
                                           bool processingFetched)
{
    bindMeetingIds(processing);
    QSet<QString> taskPaths;
    for (const Task &task : tasks) {
        const QString key = normalizePath(task.filePath);
        if (!key.isEmpty())
            taskPaths.insert(key);
    }
    // A copy of the keys, so entries can be removed inside the loop.
    const QStringList keys = m_entries.keys();
    for (const QString &key : keys) {
        const Entry &entry = m_entries[key];
        // Before the list has been fetched, a missing meeting proves nothing; an entry without a
        // meeting id cannot be looked up in it at all.
        if (taskPaths.contains(key) || !processingFetched || !entry.meetingId)
            continue;
        const bool stillProcessing = std::any_of(processing.begin(), processing.end(), [&](const ProcessingMeeting &m) {
            return m.id == *entry.meetingId && isInProgressStatus(m.status);
        });
        if (!stillProcessing)
            m_entries.remove(key);
    }
}

std::optional<QString> MeetingRecordingUploadLock::boundMeetingId(const QString &path) const
{
    const auto it = m_entries.constFind(normalizePath(path));
    // No value means either that the path is not locked or that its meeting is not known yet.
    return it == m_entries.constEnd() ? std::nullopt : it->meetingId;
}

} // namespace vexo
