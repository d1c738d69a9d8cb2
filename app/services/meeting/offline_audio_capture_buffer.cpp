#include "services/meeting/offline_audio_capture_buffer.h"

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

OfflineAudioCaptureBuffer::~OfflineAudioCaptureBuffer()
{
    // A gap still open when the page goes stays on disk as a part file; the store recovers it.
    if (m_partFile) {
        flushMemoryToFile();
        m_partFile->close();
    }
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
    retryPendingWrites();
    m_gapStartMs = startMs;
    if (!meetingId.trimmed().isEmpty())
        openPartFile(meetingId.trimmed(), startMs);
}

void OfflineAudioCaptureBuffer::openPartFile(const QString &meetingId, qint64 startMs)
{
    const auto path = m_store.partFilePath(meetingId, startMs);
    if (!path)
        return;
    QDir().mkpath(QFileInfo(*path).absolutePath());
    // An index naming the meeting lets a later recovery find this part file after a crash.
    m_store.ensureIndex(meetingId);
    auto lock = std::make_unique<QLockFile>(*path + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return;
    auto file = std::make_unique<QFile>(*path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << "[MEETING][BACKFILL] gap part file unavailable, keeping audio in memory: "
                                    + file->errorString();
        return;
    }
    m_partMeetingId = meetingId;
    m_partFile = std::move(file);
    m_partLock = std::move(lock);
    m_fileBytes = 0;
}

void OfflineAudioCaptureBuffer::addPcm(const QByteArray &pcm)
{
    if (!m_gapStartMs)
        return;
    m_memory.append(pcm);
    flushMemoryToFile();
}

void OfflineAudioCaptureBuffer::flushMemoryToFile()
{
    if (!m_partFile || m_memory.isEmpty())
        return;
    const qint64 written = m_partFile->write(m_memory);
    if (written > 0) {
        m_fileBytes += written;
        m_memory.remove(0, written);
    }
    m_partFile->flush();
}

void OfflineAudioCaptureBuffer::closePartFile()
{
    if (m_partFile) {
        m_partFile->close();
        m_partFile.reset();
    }
}

void OfflineAudioCaptureBuffer::discard()
{
    if (m_partFile) {
        const QString path = m_partFile->fileName();
        closePartFile();
        QFile::remove(path);
    }
    m_partLock.reset();
    m_memory.clear();
    m_fileBytes = 0;
    m_gapStartMs.reset();
}

OfflineAudioFinishResult OfflineAudioCaptureBuffer::finish(qint64 endMs, const QString &meetingId, bool trimToEndTime)
{
    OfflineAudioFinishResult result;
    retryPendingWrites();
    if (!m_gapStartMs)
        return result;
    const qint64 start = *m_gapStartMs;
    const qint64 total = byteCount();
    qint64 keep = total;
    qint64 end = 0;
    if (trimToEndTime) {
        const qint64 frames = (qMax(endMs, start) - start) / kMeetingFrameMs;
        keep = qMin(total, frames * kMeetingFrameBytes);
        end = start + frames * kMeetingFrameMs;
    } else {
        end = start + (total / kMeetingFrameBytes) * kMeetingFrameMs;
        if (end <= start)
            end = qMax(endMs, start);
    }

    if (end - start <= 0 || keep <= 0) {
        qInfo().noquote() << QStringLiteral("[MEETING][BACKFILL] discard empty offline gap elapsed=%1ms pcmBytes=%2")
                                 .arg(end - start)
                                 .arg(keep);
        discard();
        return result;
    }

    PendingGap gap;
    gap.meetingId = meetingId.trimmed();
    gap.startMs = start;
    gap.endMs = end;
    gap.keepBytes = keep;
    if (m_partFile) {
        flushMemoryToFile();
        gap.partPath = m_partFile->fileName();
        closePartFile();
        gap.lock = std::move(m_partLock);
    }
    gap.tail = std::exchange(m_memory, QByteArray());
    m_fileBytes = 0;
    m_gapStartMs.reset();

    if (storePending(gap)) {
        result.segment = OfflineAudioSegmentMeta{gap.startMs, gap.endMs, gap.partPath, std::nullopt};
        return result;
    }
    result.pendingWrite = true;
    m_pending.append(gap);
    return result;
}

bool OfflineAudioCaptureBuffer::storePending(PendingGap &gap)
{
    OfflineAudioAppendResult appended;
    if (gap.partPath.isEmpty()) {
        appended = m_store.appendSegment(gap.meetingId, gap.startMs, gap.endMs, gap.tail.left(gap.keepBytes));
    } else {
        QFile file(gap.partPath);
        if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) {
            qWarning().noquote() << "[MEETING][BACKFILL] offline gap write failed, kept in memory: " + file.errorString();
            return false;
        }
        if (!gap.tail.isEmpty()) {
            const qint64 written = file.write(gap.tail);
            if (written > 0)
                gap.tail.remove(0, written);
            if (!gap.tail.isEmpty() || !file.flush()) {
                qWarning().noquote() << "[MEETING][BACKFILL] offline gap write failed, kept in memory: "
                                            + file.errorString();
                return false;
            }
        }
        if (file.size() > gap.keepBytes)
            file.resize(gap.keepBytes);
        file.close();
        appended = m_store.appendSegmentFromFile(gap.meetingId, gap.startMs, gap.endMs, gap.partPath);
    }
    if (!appended.ok()) {
        qWarning().noquote() << "[MEETING][BACKFILL] offline gap write failed, kept in memory: " + appended.error;
        return false;
    }
    gap.partPath = appended.segment->localPcmPath;
    gap.lock.reset();
    qInfo().noquote() << QStringLiteral("[MEETING][BACKFILL] persisted offline gap %1-%2ms pcmBytes=%3 path=%4")
                             .arg(gap.startMs)
                             .arg(gap.endMs)
                             .arg(gap.keepBytes)
                             .arg(gap.partPath);
    return true;
}

int OfflineAudioCaptureBuffer::retryPendingWrites()
{
    for (qsizetype i = 0; i < m_pending.size();) {
        if (storePending(m_pending[i]))
            m_pending.removeAt(i);
        else
            ++i;
    }
    return int(m_pending.size());
}

} // namespace vexo
