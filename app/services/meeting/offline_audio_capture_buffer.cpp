/*
 * Collects one open gap's audio in memory and pushes it into a locked part file as it arrives,
 * then hands the closed gap to the store in whole frames. Within the open gap, the bytes in the
 * file come first and those in memory follow, and their sum is the gap's length. A closed gap that
 * cannot be filed moves, with its lock, to a pending list. Later begin, finish or retry calls try
 * that list again; alternatively heldSegments lends its audio out and releaseHeld drops it once
 * sent.
 */
#include "services/meeting/offline_audio_capture_buffer.h"

#include "common/app_folders.h"
#include "services/meeting/meeting_ws_protocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QtDebug>

namespace vexo {

OfflineAudioCaptureBuffer::OfflineAudioCaptureBuffer(OfflineAudioBackfillStore &store)
    : m_store(store)
{
}

// Pending gaps are not retried here: their part files stay on disk, while tails still in memory
// are lost.
OfflineAudioCaptureBuffer::~OfflineAudioCaptureBuffer()
{
    // A gap still open when the page goes stays on disk as a part file; the store recovers it.
    flushMemoryToFile();
}

qint64 OfflineAudioCaptureBuffer::bytesInMemory() const
{
    qint64 bytes = m_memory.size();
    for (const PendingGap &gap : m_pending)
        bytes += gap.tail.size();
    return bytes;
}

void OfflineAudioCaptureBuffer::begin(qint64 startMs, const QString &meetingId)
{
    discard();
    // Without a meeting id, gaps closed before their meeting was known stay pending.
    retryPendingWrites();
    // Set whether or not a part file can be opened: with m_partPath empty the gap is still open
    // and simply grows in memory.
    m_gapStartMs = startMs;
    openPartFile(meetingId.trimmed(), startMs);
}

void OfflineAudioCaptureBuffer::openPartFile(const QString &meetingId, qint64 startMs)
{
    const auto path = meetingId.isEmpty() ? std::optional<QString>(m_store.unassignedPartFilePath(startMs))
                                          : m_store.partFilePath(meetingId, startMs);
    if (!path)
        return;
    AppFolders::ensuredPrivate(QFileInfo(*path).absolutePath());
    // An index naming the meeting lets a later recovery find this part file after a crash.
    if (!meetingId.isEmpty())
        m_store.ensureIndex(meetingId);
    auto lock = std::make_unique<QLockFile>(*path + QStringLiteral(".lock"));
    // An existing lock is not broken on its age alone, so a long gap keeps its file.
    lock->setStaleLockTime(0);
    // Taken before the open below, which truncates: a part file another writer holds must not be
    // wiped.
    if (!lock->tryLock(0))
        return;
    // Creates the empty file and closes it on return; later writes reopen it by path through
    // appendToFile.
    QFile file(*path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, AppFolders::kPrivateFile)) {
        qWarning().noquote() << "[MEETING][BACKFILL] gap part file unavailable, keeping audio in memory: "
                                    + file.errorString();
        return;
    }
    m_partPath = *path;
    m_partLock = std::move(lock);
    m_fileBytes = 0;
}

void OfflineAudioCaptureBuffer::addPcm(const QByteArray &pcm)
{
    if (!m_gapStartMs)
        return;
    // Goes through memory even when the disk is fine, so bytes left from an earlier short write
    // reach the file first.
    m_memory.append(pcm);
    flushMemoryToFile();
}

void OfflineAudioCaptureBuffer::flushMemoryToFile()
{
    if (m_partPath.isEmpty() || m_memory.isEmpty())
        return;
    const qint64 written = OfflineAudioBackfillStore::appendToFile(m_partPath, m_memory);
    m_fileBytes += written;
    // Drops just what the file took. With 3000 bytes held and 1000 written, 2000 stay at the front
    // for the next call and byteCount() is unchanged.
    m_memory.remove(0, written);
    if (!m_memory.isEmpty())
        qWarning().noquote() << QStringLiteral("[MEETING][BACKFILL] gap part file short write, %1 bytes kept in memory")
                                    .arg(m_memory.size());
}

void OfflineAudioCaptureBuffer::removePartFile()
{
    if (!m_partPath.isEmpty())
        QFile::remove(std::exchange(m_partPath, QString()));
}

void OfflineAudioCaptureBuffer::discard()
{
    // The file goes before its lock, so recovery cannot pick up a gap that is being thrown away.
    removePartFile();
    m_partLock.reset();
    m_memory.clear();
    m_fileBytes = 0;
    m_gapStartMs.reset();
}

OfflineAudioFinishResult OfflineAudioCaptureBuffer::finish(qint64 endMs, const QString &meetingId, bool trimToEndTime)
{
    OfflineAudioFinishResult result;
    // Runs before the open-gap check, so a finish without an open gap still files older ones under
    // this meeting.
    retryPendingWrites(meetingId);
    if (!m_gapStartMs)
        return result;
    const qint64 start = *m_gapStartMs;
    // Whole frames only, so the stored range and the stored bytes always agree.
    qint64 frames = byteCount() / kMeetingFrameBytes;
    // If a frame lasted 100 ms, a gap from 1000 holding 7.5 frames would keep 7 and end at 1700;
    // trimmed at 1450 it would keep 4 and end at 1400. An endMs before the start gives no frames.
    if (trimToEndTime)
        frames = qMin(frames, (qMax(endMs, start) - start) / kMeetingFrameMs);
    const qint64 keep = frames * kMeetingFrameBytes;
    const qint64 end = start + frames * kMeetingFrameMs;

    if (frames <= 0) {
        qInfo().noquote() << QStringLiteral("[MEETING][BACKFILL] discard empty offline gap elapsed=%1ms pcmBytes=%2")
                                 .arg(qMax(endMs, start) - start)
                                 .arg(byteCount());
        discard();
        return result;
    }

    PendingGap gap;
    gap.meetingId = meetingId.trimmed();
    gap.startMs = start;
    gap.endMs = end;
    gap.keepBytes = keep;
    // Must run while m_partPath is still set; what the file does not take becomes the tail.
    flushMemoryToFile();
    gap.partPath = std::exchange(m_partPath, QString());
    gap.lock = std::move(m_partLock);
    gap.tail = std::exchange(m_memory, QByteArray());
    m_fileBytes = 0;
    m_gapStartMs.reset();

    if (storePending(gap)) {
        // On success storePending has replaced partPath with the path of the stored gap file.
        result.segment = OfflineAudioSegmentMeta{gap.startMs, gap.endMs, gap.partPath, std::nullopt};
        return result;
    }
    // Also reached when the meeting id is still unknown, not just after a refused write.
    result.pendingWrite = true;
    m_pending.append(gap);
    return result;
}

// Tries to file one closed gap. On false the gap keeps its path, lock and unwritten tail, so the
// same call can be repeated and resumes where the file ends.
bool OfflineAudioCaptureBuffer::storePending(PendingGap &gap)
{
    if (gap.meetingId.isEmpty())
        return false; // filed once the meeting id is known
    OfflineAudioAppendResult appended;
    if (gap.partPath.isEmpty()) {
        // No part file ever existed, so the tail is the whole gap.
        appended = m_store.appendSegment(gap.meetingId, gap.startMs, gap.endMs, gap.tail.left(gap.keepBytes));
    } else {
        const qint64 onDisk = QFileInfo(gap.partPath).size();
        if (onDisk < gap.keepBytes && !gap.tail.isEmpty()) {
            // With 1000 bytes to keep and 600 on disk, the next 400 are due. If the disk takes
            // 250, those leave the tail and a retry appends the remaining 150.
            const QByteArray missing = gap.tail.left(gap.keepBytes - onDisk);
            gap.tail.remove(0, OfflineAudioBackfillStore::appendToFile(gap.partPath, missing));
        }
        const qint64 size = QFileInfo(gap.partPath).size();
        // The file can be longer than the gap, by a partial last frame or by audio past a trimmed
        // end.
        if (size > gap.keepBytes)
            QFile::resize(gap.partPath, gap.keepBytes);
        // Measured again because the append or the resize may have failed, and the index must not
        // list a range its bytes do not fill.
        if (QFileInfo(gap.partPath).size() != gap.keepBytes) {
            qWarning().noquote() << QStringLiteral("[MEETING][BACKFILL] offline gap write failed, %1 of %2 bytes on disk, rest kept in memory")
                                        .arg(QFileInfo(gap.partPath).size())
                                        .arg(gap.keepBytes);
            return false;
        }
        appended = m_store.appendSegmentFromFile(gap.meetingId, gap.startMs, gap.endMs, gap.partPath);
    }
    if (!appended.ok()) {
        qWarning().noquote() << "[MEETING][BACKFILL] offline gap write failed, kept in memory: " + appended.error;
        return false;
    }
    gap.partPath = appended.segment->localPcmPath;
    gap.tail.clear();
    // Released after the store has recorded the gap; until then the lock keeps recovery away.
    gap.lock.reset();
    qInfo().noquote() << QStringLiteral("[MEETING][BACKFILL] persisted offline gap %1-%2ms pcmBytes=%3 path=%4")
                             .arg(gap.startMs)
                             .arg(gap.endMs)
                             .arg(gap.keepBytes)
                             .arg(gap.partPath);
    return true;
}

// Rewrites each gap to whole frames as it goes, yet leaves it pending, so a repeated call gives
// the same segments and a later disk retry still works.
QList<OfflineAudioHeldSegment> OfflineAudioCaptureBuffer::heldSegments(const QString &meetingId)
{
    const QString id = meetingId.trimmed();
    QList<OfflineAudioHeldSegment> held;
    for (PendingGap &gap : m_pending) {
        if (gap.meetingId.isEmpty())
            gap.meetingId = id;
        if (gap.meetingId != id)
            continue;
        // The part file keeps whole frames only; a frame the disk took in part moves back to memory.
        qint64 fileFrames = 0;
        if (!gap.partPath.isEmpty()) {
            QFile file(gap.partPath);
            if (!file.exists()) {
                // Without its first bytes the rest has no place on the timeline.
                qWarning().noquote() << "[MEETING][BACKFILL] gap part file gone, cannot hand over: " + gap.partPath;
                continue;
            }
            // Bytes beyond keepBytes were trimmed off at finish and must not return through the
            // tail.
            const qint64 onDisk = qMin(file.size(), gap.keepBytes);
            fileFrames = onDisk / kMeetingFrameBytes;
            const qint64 whole = fileFrames * kMeetingFrameBytes;
            if (onDisk > whole && file.open(QIODevice::ReadOnly)) {
                file.seek(whole);
                // The cut-off bytes precede the tail in time. With 100-byte frames, 250 bytes on
                // disk and 250 in the tail, the file keeps 200 and the tail becomes 300: two
                // frames, then three.
                gap.tail.prepend(file.read(onDisk - whole));
                file.close();
            }
            if (file.size() != whole && !file.resize(whole)) {
                qWarning().noquote() << "[MEETING][BACKFILL] cannot cut the gap part file to whole frames: " + gap.partPath;
                fileFrames = 0;
                gap.tail.clear();
                continue;
            }
        }
        // Where the file's audio ends and the tail's begins on the timeline; the two segments meet
        // here without a gap or overlap.
        const qint64 middle = gap.startMs + fileFrames * kMeetingFrameMs;
        if (fileFrames > 0)
            held.append({gap.startMs, middle, gap.partPath, {}});
        gap.tail.truncate(gap.keepBytes - fileFrames * kMeetingFrameBytes);
        const qint64 tailFrames = gap.tail.size() / kMeetingFrameBytes;
        gap.tail.truncate(tailFrames * kMeetingFrameBytes);
        // Kept in step with the cut file and tail, since storePending compares the file size with
        // it.
        gap.keepBytes = (fileFrames + tailFrames) * kMeetingFrameBytes;
        gap.endMs = middle + tailFrames * kMeetingFrameMs;
        if (tailFrames > 0)
            held.append({middle, gap.endMs, {}, gap.tail});
    }
    return held;
}

void OfflineAudioCaptureBuffer::releaseHeld(const QString &meetingId)
{
    const QString id = meetingId.trimmed();
    for (qsizetype i = 0; i < m_pending.size();) {
        if (m_pending[i].meetingId != id) {
            // The index moves on just when nothing was removed, as a removal shifts the next gap
            // into this place.
            ++i;
            continue;
        }
        if (!m_pending[i].partPath.isEmpty())
            QFile::remove(m_pending[i].partPath);
        m_pending.removeAt(i); // its lock goes with it
    }
}

// Leaves out the open gap, which bytesInMemory() includes.
qint64 OfflineAudioCaptureBuffer::pendingMemoryBytes() const
{
    qint64 bytes = 0;
    for (const PendingGap &gap : m_pending)
        bytes += gap.tail.size();
    return bytes;
}

int OfflineAudioCaptureBuffer::retryPendingWrites(const QString &meetingId)
{
    const QString id = meetingId.trimmed();
    for (qsizetype i = 0; i < m_pending.size();) {
        if (m_pending[i].meetingId.isEmpty())
            m_pending[i].meetingId = id;
        // A gap that fails again keeps its place, and the ones after it are still tried.
        if (storePending(m_pending[i]))
            m_pending.removeAt(i);
        else
            ++i;
    }
    return int(m_pending.size());
}

} // namespace vexo
