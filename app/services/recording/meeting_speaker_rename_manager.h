#pragma once

#include "models/meeting_segment.h"
#include "models/meeting_service_records.h"
#include "services/media/audio_task.h"
#include "services/meeting/meeting_ws_protocol.h"
#include "services/recording/meeting_transcript_ws_update.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

class Clock;
class MeetingWsClient;
class S;

// The texts of a rename, in the window's current locale.
struct MeetingSpeakerRenameStrings
{
    QString updateFailed;
    QString updated;
    QString selfLabel;

    [[nodiscard]] static MeetingSpeakerRenameStrings of(const S &s);
};

struct MeetingSpeakerRenameDeps
{
    Clock *clock = nullptr;
    MeetingWsClient *ws = nullptr;
    // The meeting's candidate speakers (the meeting service).
    std::function<QCoro::Task<MeetingSpeakerListResult>(QString meetingId)> fetchCandidates;
    // The live transcript, in timeline order; changed only inside applyStateChange.
    std::function<MeetingLiveTranscript *()> transcriptOf;
    std::function<std::optional<QString>()> meetingIdOf;
    std::function<bool()> isMounted;
    std::function<MeetingSpeakerRenameStrings()> stringsOf;
    std::function<void(QString text, bool isError)> showToast;
    // Runs a change inside the page's redraw.
    std::function<void(std::function<void()>)> applyStateChange;
};

// Names the speaker of the most recent live segment while a meeting records: keeps the speakers
// the meeting knows, sends the rename over the meeting stream, waits up to 8 s for the server's
// acknowledgement, retries once 700 ms later when the server has not stored the segment yet, and
// then writes the settled identity into that segment. One rename at a time. Event-loop thread only.
class MeetingSpeakerRenameManager : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 ackTimeoutMs = 8'000;
    static constexpr qint64 notPersistedRetryMs = 700;
    static constexpr int maxOffered = 8;

    explicit MeetingSpeakerRenameManager(MeetingSpeakerRenameDeps deps, QObject *parent = nullptr);

    // A speaker of a completed segment.
    void upsertCandidate(MeetingSpeakerCandidate candidate);
    // Replaces the candidates with the server's list; a failed load keeps them.
    QCoro::Task<> refreshCandidates();
    // What the confirmation bar offers: named speakers with real ids, each id once, at most 8.
    [[nodiscard]] QList<MeetingSpeakerCandidate> candidates() const;
    [[nodiscard]] const QList<MeetingSpeakerCandidate> &allCandidates() const { return m_candidates; }
    [[nodiscard]] bool renameInFlight() const { return m_renameInFlight; }

    QCoro::Task<> applyCandidateToLastSegment(MeetingSpeakerCandidate candidate);
    QCoro::Task<> applyManualNameToLastSegment(QString text);
    // Every acknowledgement of the meeting stream; the first one answers the waiting request.
    void completeAck(const BackMeetingSpeakerRenameAckData &ack);

private:
    QCoro::Task<> sendRenameForLastSegment(QString name, std::optional<QString> speakerId, QString avatar);
    // The acknowledgement, or none after 8 s.
    QCoro::Task<std::optional<BackMeetingSpeakerRenameAckData>> requestRename(QString segmentId,
                                                                              std::optional<QString> speakerId,
                                                                              QString name);
    [[nodiscard]] bool mounted() const { return !m_deps.isMounted || m_deps.isMounted(); }
    [[nodiscard]] bool connected() const;
    void toast(const QString &text, bool isError) const;
    void applyChange(std::function<void()> change);

    MeetingSpeakerRenameDeps m_deps;
    QList<MeetingSpeakerCandidate> m_candidates;
    bool m_renameInFlight = false;
    std::optional<Completion<BackMeetingSpeakerRenameAckData>> m_pendingAck;
    quint64 m_ackSerial = 0;
};

} // namespace vexo
