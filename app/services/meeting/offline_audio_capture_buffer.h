#pragma once

#include "services/meeting/offline_audio_backfill_store.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QLockFile;

namespace vexo {

struct OfflineAudioFinishResult
{
    // The stored gap; none when nothing was stored (no gap open, no whole frame).
    std::optional<OfflineAudioSegmentMeta> segment;
    // The disk refused the gap; its bytes stay here and retryPendingWrites stores them later.
    bool pendingWrite = false;
};

// Holds the audio of one open offline gap. The gap streams to a part file in the store as it
// grows (at most the frame in hand is lost in a crash): in the meeting's folder, or in the
// store's unassigned folder until the meeting id is known. Only bytes that reached the file
// count as written; the rest stay in memory and are written later. Main thread only.
class OfflineAudioCaptureBuffer
{
public:
    explicit OfflineAudioCaptureBuffer(OfflineAudioBackfillStore &store);
    ~OfflineAudioCaptureBuffer();
    OfflineAudioCaptureBuffer(const OfflineAudioCaptureBuffer &) = delete;
    OfflineAudioCaptureBuffer &operator=(const OfflineAudioCaptureBuffer &) = delete;

    // Opens a gap at startMs, discarding a gap still open.
    void begin(qint64 startMs, const QString &meetingId = {});
    // Appends one frame while a gap is open; ignored otherwise.
    void addPcm(const QByteArray &pcm);
    void discard();
    // Closes the gap and stores it in whole frames, its range always matching its bytes. Without
    // trimToEndTime the end follows the frames held; with it the frames are cut at endMs. Gaps
    // of any length are kept.
    OfflineAudioFinishResult finish(qint64 endMs, const QString &meetingId, bool trimToEndTime = false);

    [[nodiscard]] bool isOpen() const { return m_gapStartMs.has_value(); }
    [[nodiscard]] std::optional<qint64> gapStartMs() const { return m_gapStartMs; }
    [[nodiscard]] qint64 byteCount() const { return m_fileBytes + m_memory.size(); }
    // Bytes not yet on disk (the whole gap when it has no part file).
    [[nodiscard]] qint64 bytesInMemory() const;

    // Stores gaps whose write failed earlier, filing those closed without a meeting id under
    // meetingId when given; returns how many are still pending.
    int retryPendingWrites(const QString &meetingId = {});
    [[nodiscard]] int pendingWriteCount() const { return int(m_pending.size()); }
    // Bytes of those gaps that exist only in memory (the window's end loses them).
    [[nodiscard]] qint64 pendingMemoryBytes() const;
    // The gaps of meetingId the disk refused, in order and in whole frames: each one's part file
    // (what reached the disk) followed by the bytes held in memory.
    [[nodiscard]] QList<OfflineAudioHeldSegment> heldSegments(const QString &meetingId);
    // The server holds those gaps now: forgets them and removes their part files.
    void releaseHeld(const QString &meetingId);

private:
    struct PendingGap
    {
        QString meetingId;
        qint64 startMs = 0;
        qint64 endMs = 0;
        QString partPath;   // empty when the gap never reached a part file
        QByteArray tail;    // bytes that belong after the part file's content
        qint64 keepBytes = 0;
        std::shared_ptr<QLockFile> lock; // keeps recovery off the part file until it is stored
    };

    void openPartFile(const QString &meetingId, qint64 startMs);
    void removePartFile();
    void flushMemoryToFile();
    void closePartFile();
    bool storePending(PendingGap &gap);

    OfflineAudioBackfillStore &m_store;
    std::optional<qint64> m_gapStartMs;
    QString m_partPath; // empty when the gap has no part file
    std::unique_ptr<QLockFile> m_partLock;
    qint64 m_fileBytes = 0;
    QByteArray m_memory;
    QList<PendingGap> m_pending;
};

} // namespace vexo
