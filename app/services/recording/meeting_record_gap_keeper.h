#pragma once

#include "services/meeting/meeting_ws_client.h"
#include "services/meeting/offline_audio_capture_buffer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace vexo {

// Keeps every frame the meeting stream did not take: runs of frames the client answered
// `unsent` stream into an open gap on disk, frames the client hands back after a lost connection
// are stored as gaps of their own, and whatever the disk refused is kept and filed again later.
// Frames at risk (sent on a connection that died) are stored at once; when the resume tells, the
// ones the server holds are taken out of the store again and the ones it lacks stay, stored once.
// A gap closes at the first frame the stream takes again, so each stored range ends where the
// live audio resumes. Main thread only.
class MeetingRecordGapKeeper
{
public:
    explicit MeetingRecordGapKeeper(OfflineAudioBackfillStore &store);

    // The meeting the stored audio belongs to; audio kept before it was known is filed under it.
    void setMeetingId(const QString &meetingId);
    [[nodiscard]] const QString &meetingId() const { return m_meetingId; }

    // Opens a gap at positionMs unless one is open (a disruption began there).
    void ensureGapAt(qint64 positionMs);
    void afterOffer(qint64 positionMs, const QByteArray &pcm, MeetingAudioOffer offer);
    void returned(const MeetingReturnedAudio &run);
    void atRisk(const MeetingReturnedAudio &run);
    // Frames stored while at risk that the server turned out to hold.
    void heldByServer(const MeetingAudioSpan &span);
    // Stores the open gap up to its last frame.
    void closeGap();
    // The meeting is thrown away: drops the open gap and everything not yet stored.
    void discard();
    // Files again what the disk refused; returns how much is still waiting.
    int retry();

    // What the disk refused for the meeting, in timeline order: part files and bytes in memory for
    // a flush to send as they are. Until releaseHeld or keepHeld nothing of it is filed again.
    [[nodiscard]] QList<OfflineAudioHeldSegment> takeHeldForUpload();
    // The server holds it now.
    void releaseHeld();
    // The upload failed: it stays here for the retries.
    void keepHeld() { m_handedOut = false; }

    [[nodiscard]] bool isGapOpen() const { return m_gap.isOpen(); }
    [[nodiscard]] int unstored() const { return int(m_refused.size()) + m_gap.pendingWriteCount(); }
    // Bytes of what the disk refused that exist only in memory: the window's end loses them (a
    // part file on disk is recovered later).
    [[nodiscard]] qint64 heldInMemoryBytes() const;
    // Gaps that held frames and were neither stored nor kept for a retry.
    [[nodiscard]] int storeFailures() const { return m_storeFailures; }

private:
    [[nodiscard]] QString fileAs(const QString &runMeetingId) const { return runMeetingId.isEmpty() ? m_meetingId : runMeetingId; }
    void keep(const QList<MeetingAudioFrame> &frames, const QString &meetingId);
    // Takes [fromMs, toMs) of the meeting out of what is stored or waiting to be.
    void dropStored(const QString &meetingId, qint64 fromMs, qint64 toMs);
    void dropWaiting(const QString &meetingId, qint64 fromMs, qint64 toMs);

    OfflineAudioBackfillStore &m_store;
    OfflineAudioCaptureBuffer m_gap;
    QString m_meetingId;
    qint64 m_gapNextMs = 0;
    QList<MeetingReturnedAudio> m_refused;
    QHash<QString, QSet<qint64>> m_atRisk; // positions by meeting
    int m_storeFailures = 0;
    bool m_handedOut = false;
};

} // namespace vexo
