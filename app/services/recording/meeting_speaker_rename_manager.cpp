/*
 * Renames the speaker of the last transcript segment through a request and acknowledgement
 * exchange over the meeting stream. A picked candidate or a typed name ends up in
 * sendRenameForLastSegment, which fixes the target segment, calls requestRename and writes the
 * outcome into the transcript. requestRename parks a completion in m_pendingAck, and completeAck
 * resolves it when the answer arrives. Since the coroutines suspend, they check after each wait
 * that the manager still exists before touching its members. Candidate and transcript edits go
 * through applyChange.
 */
#include "services/recording/meeting_speaker_rename_manager.h"

#include "generated/l10n.h"
#include "services/meeting/meeting_speaker_name.h"
#include "services/meeting/meeting_speaker_pool.h"
#include "services/meeting/meeting_ws_client.h"

#include <QDebug>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace vexo {

MeetingSpeakerRenameStrings MeetingSpeakerRenameStrings::of(const S &s)
{
    // The values fill the struct by position: updateFailed, updated, selfLabel. All three are
    // strings, so a changed order would still compile and show the wrong text.
    return {s.meetingUpdateContactFailed(), s.meetingContactUpdated(), s.onboardingVoiceSelfLabel()};
}

MeetingSpeakerRenameManager::MeetingSpeakerRenameManager(MeetingSpeakerRenameDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

bool MeetingSpeakerRenameManager::connected() const
{
    // A null client counts as disconnected. requestRename uses the client without a check of its
    // own, so its caller must have passed this test first.
    return m_deps.ws && m_deps.ws->state() == MeetingWsConnectionState::connected;
}

void MeetingSpeakerRenameManager::toast(const QString &text, bool isError) const
{
    // Empty text is dropped, so a missing stringsOf callback leads to no toast rather than a blank
    // one.
    if (m_deps.showToast && !text.isEmpty())
        m_deps.showToast(text, isError);
}

void MeetingSpeakerRenameManager::applyChange(std::function<void()> change)
{
    // Without a callback the change runs directly, so the manager also works with no page to
    // redraw.
    if (m_deps.applyStateChange)
        m_deps.applyStateChange(std::move(change));
    else
        change();
}

void MeetingSpeakerRenameManager::upsertCandidate(MeetingSpeakerCandidate candidate)
{
    if (!shouldTrackMeetingSpeakerInPool(candidate.speakerId, candidate.speakerName))
        return;
    QList<MeetingSpeakerCandidate> next = m_candidates;
    const QString id = candidate.speakerId.trimmed();
    auto same = std::find_if(next.begin(), next.end(), [&](const MeetingSpeakerCandidate &c) { return c.speakerId == id; });
    // A known speaker is replaced in place and keeps its position; a new one goes to the end. The
    // order matters because candidates() offers the first entries.
    if (same != next.end())
        *same = std::move(candidate);
    else
        next.append(std::move(candidate));
    applyChange([this, next] { m_candidates = next; });
}

QCoro::Task<> MeetingSpeakerRenameManager::refreshCandidates()
{
    const QString meetingId = m_deps.meetingIdOf ? m_deps.meetingIdOf().value_or(QString()).trimmed() : QString();
    if (meetingId.isEmpty() || !m_deps.fetchCandidates)
        co_return;
    QPointer<MeetingSpeakerRenameManager> self(this);
    QCoro::Task<MeetingSpeakerListResult> loading = m_deps.fetchCandidates(meetingId);
    const MeetingSpeakerListResult answer = co_await std::move(loading);
    // The order of these tests matters: mounted() reads m_deps, so self must be checked first.
    if (!self || !mounted() || !answer.isSuccess())
        co_return;
    applyChange([this, speakers = answer.speakers] { m_candidates = speakers; });
}

QList<MeetingSpeakerCandidate> MeetingSpeakerRenameManager::candidates() const
{
    QList<MeetingSpeakerCandidate> offered;
    QSet<QString> taken;
    for (const MeetingSpeakerCandidate &c : m_candidates) {
        const QString id = c.speakerId.trimmed();
        // An id is marked as taken only after its name passes this test. With ("a", "") followed
        // by ("a", "Guest"), the blank entry is skipped and the second one is still offered.
        if (id.isEmpty() || c.speakerName.trimmed().isEmpty() || isMeetingPlaceholderSpeakerId(id) || taken.contains(id))
            continue;
        taken.insert(id);
        offered.append(c);
        // The limit counts accepted entries, not scanned ones: with two unusable entries in front,
        // the tenth can still be the eighth offered.
        if (offered.size() == maxOffered)
            break;
    }
    return offered;
}

QCoro::Task<> MeetingSpeakerRenameManager::applyCandidateToLastSegment(MeetingSpeakerCandidate candidate)
{
    const QString id = candidate.speakerId.trimmed();
    const QString name = candidate.speakerName.trimmed();
    // A candidate lacking an id or a name is ignored without a toast.
    if (id.isEmpty() || name.isEmpty())
        co_return;
    QCoro::Task<> renaming = sendRenameForLastSegment(name, id, candidate.speakerAvatar);
    co_await std::move(renaming);
}

QCoro::Task<> MeetingSpeakerRenameManager::applyManualNameToLastSegment(QString text)
{
    const QString name = text.trimmed();
    const MeetingLiveTranscript *transcript = m_deps.transcriptOf ? m_deps.transcriptOf() : nullptr;
    const QList<MeetingSegment> *segments = transcript ? &transcript->segments : nullptr;
    if (name.isEmpty() || !isMeetingSpeakerNameWithinLimit(name) || m_renameInFlight || !segments || segments->isEmpty())
        co_return;
    const QString selfLabel = m_deps.stringsOf ? m_deps.stringsOf().selfLabel.trimmed() : QString();
    // The first match in list order wins. A typed name that belongs to a known speaker is sent
    // with that speaker's id, so the rename refers to the person and not just to the text.
    for (const MeetingSpeakerCandidate &c : std::as_const(m_candidates)) {
        const bool byName = !c.speakerId.trimmed().isEmpty() && c.speakerName.trimmed() == name;
        // Typing the self label selects the current user's entry, and the name sent is then the
        // one stored in that entry, not the label.
        const bool bySelf = c.kind == QLatin1String("CURRENT_USER") && !selfLabel.isEmpty() && name == selfLabel;
        if (byName || bySelf) {
            // The candidate is passed by value, so the list may change during the wait. Returning
            // straight afterwards keeps the loop from continuing over it.
            QCoro::Task<> renaming = applyCandidateToLastSegment(c);
            co_await std::move(renaming);
            co_return;
        }
    }
    if (connected()) {
        // No id is sent for an unknown name; the acknowledgement may supply one.
        const std::optional<QString> noSpeakerId;
        QCoro::Task<> renaming = sendRenameForLastSegment(name, noSpeakerId, QString());
        co_await std::move(renaming);
    } else {
        toast(m_deps.stringsOf ? m_deps.stringsOf().updateFailed : QString(), true);
    }
}

QCoro::Task<> MeetingSpeakerRenameManager::sendRenameForLastSegment(QString name, std::optional<QString> speakerId,
                                                                     QString avatar)
{
    name = name.trimmed();
    if (speakerId) {
        *speakerId = speakerId->trimmed();
        // A blank id becomes no id, so the later steps have a single form of "unknown" to handle.
        if (speakerId->isEmpty())
            speakerId.reset();
    }
    const MeetingLiveTranscript *transcript = m_deps.transcriptOf ? m_deps.transcriptOf() : nullptr;
    const QList<MeetingSegment> *segments = transcript ? &transcript->segments : nullptr;
    if (name.isEmpty() || !segments || segments->isEmpty() || m_renameInFlight)
        co_return;
    QPointer<MeetingSpeakerRenameManager> self(this);
    // Set before the first suspension, so a second rename started during the wait is turned away
    // by the check above.
    m_renameInFlight = true;
    // Cleared on every way out, a page gone meanwhile included.
    const auto release = qScopeGuard([self] {
        // The guard holds a QPointer because the coroutine can outlive the manager.
        if (self)
            self->m_renameInFlight = false;
    });
    const MeetingSpeakerRenameStrings strings = m_deps.stringsOf ? m_deps.stringsOf() : MeetingSpeakerRenameStrings{};
    if (!connected()) {
        toast(strings.updateFailed, true);
        co_return;
    }
    // The segment that is last now, whatever arrives while the rename waits.
    const QString segmentId = segments->last().segmentId.trimmed();
    // The server is told which segment to rename by this id, so a blank one ends the attempt
    // before sending.
    if (segmentId.isEmpty()) {
        toast(strings.updateFailed, true);
        co_return;
    }
    QCoro::Task<std::optional<BackMeetingSpeakerRenameAckData>> requesting = requestRename(segmentId, speakerId, name);
    std::optional<BackMeetingSpeakerRenameAckData> ack = co_await std::move(requesting);
    if (!self || !mounted())
        co_return;
    // Only an answer saying the segment is not stored yet leads to a retry; a timeout or another
    // refusal does not. With both waits near their limit, the flag stays set for almost 8 + 0.7 +
    // 8 = 16.7 s.
    if (ack && !ack->isSuccess() && ack->isSegmentNotPersisted()) {
        qInfo().noquote().nospace() << "[MEETING] speaker rename: segment not stored yet, retry seg=" << segmentId;
        co_await sleepFor(*m_deps.clock, notPersistedRetryMs);
        // The connection may have dropped during the pause, and requestRename relies on it having
        // been checked.
        if (!self || !mounted() || !connected())
            co_return;
        // Sends the same segment id again, even if newer segments have arrived meanwhile.
        QCoro::Task<std::optional<BackMeetingSpeakerRenameAckData>> retrying = requestRename(segmentId, speakerId, name);
        ack = co_await std::move(retrying);
        if (!self || !mounted())
            co_return;
    }
    if (!ack) {
        toast(strings.updateFailed, true);
        co_return;
    }
    // A second "not stored" answer also ends here, as there is no further retry. The server's
    // message is preferred over the general text.
    if (!ack->isSuccess()) {
        const QString message = ack->message.value_or(QString()).trimmed();
        toast(message.isEmpty() ? strings.updateFailed : message, true);
        co_return;
    }
    const QString ackName = ack->speakerName.value_or(QString()).trimmed();
    const QString ackId = ack->speakerId.value_or(QString()).trimmed();
    const QString finalName = ackName.isEmpty() ? name : ackName;
    // The server's values win over the local ones. If "Guest" was typed and the acknowledgement
    // carries neither name nor id, finalName is "Guest" and settledId stays empty, which leaves
    // the segment's id as it was.
    const std::optional<QString> settledId = !ackId.isEmpty() ? std::optional<QString>(ackId) : speakerId;
    const QString cleanAvatar = avatar.trimmed();
    applyChange([this, segmentId, finalName, settledId, cleanAvatar] {
        // The transcript is fetched again and searched by id, because the earlier pointer and
        // position may no longer hold after the waits.
        MeetingLiveTranscript *transcript = m_deps.transcriptOf ? m_deps.transcriptOf() : nullptr;
        if (!transcript)
            return;
        for (int i = 0; i < transcript->segments.size(); ++i) {
            // The const view keeps the search from detaching a shared QList; only the write access
            // below may copy it.
            if (std::as_const(transcript->segments)[i].segmentId.trimmed() != segmentId)
                continue;
            transcript->noteChanged(i);
            MeetingSegment &segment = transcript->segments[i];
            segment.speakerName = finalName;
            segment.speakerUnresolved = false;
            if (settledId)
                segment.speakerId = settledId;
            if (!cleanAvatar.isEmpty())
                segment.speakerAvatar = cleanAvatar;
            segment.speakerAvatarInitial = finalName.left(1);
            return;
        }
    });
    (void)refreshCandidates();
    // The refresh above is not awaited, so this toast does not wait for the server's candidate
    // list.
    toast(strings.updated, false);
}

QCoro::Task<std::optional<BackMeetingSpeakerRenameAckData>> MeetingSpeakerRenameManager::requestRename(
    QString segmentId, std::optional<QString> speakerId, QString name)
{
    // There is a single slot for a waiting request. An older one still in it is answered with an
    // error instead of being left to run into its timeout.
    if (m_pendingAck)
        m_pendingAck->resolve(BackMeetingSpeakerRenameAckData{QStringLiteral("error"), {}, QStringLiteral("superseded"), {}, {}});
    QPointer<MeetingSpeakerRenameManager> self(this);
    Completion<BackMeetingSpeakerRenameAckData> wait;
    // Stored before sending, so that an acknowledgement finds the waiting request however soon it
    // arrives.
    m_pendingAck = wait;
    const quint64 serial = ++m_ackSerial;
    m_deps.ws->sendSpeakerRename(segmentId, speakerId, name);
    qInfo().noquote().nospace() << "[MEETING] speaker rename sent seg=" << segmentId << " speakerId=" << speakerId.value_or(QStringLiteral("-"));
    AudioTask<BackMeetingSpeakerRenameAckData> waiting =
        withTimeout(*m_deps.clock, wait.task(), ackTimeoutMs, AudioError::timeout(QStringLiteral("speaker rename ack")));
    const Result<BackMeetingSpeakerRenameAckData> answer = co_await std::move(waiting);
    if (!self)
        co_return std::nullopt;
    // Only the newest request may clear the slot. If request 1 resumes after request 2 has
    // started, its serial 1 differs from 2 and the newer completion stays in place.
    if (m_ackSerial == serial)
        m_pendingAck.reset();
    if (!answer.ok()) {
        qWarning().noquote().nospace() << "[MEETING] speaker rename ack timeout seg=" << segmentId;
        // No value means that no answer came in time; a refusal by the server is returned as an
        // acknowledgement, so the caller can tell the two apart.
        co_return std::nullopt;
    }
    co_return answer.value();
}

void MeetingSpeakerRenameManager::completeAck(const BackMeetingSpeakerRenameAckData &ack)
{
    // With nothing waiting, the acknowledgement is dropped. The isDone() test covers a second one
    // that arrives before the waiting coroutine has cleared the slot.
    if (m_pendingAck && !m_pendingAck->isDone())
        m_pendingAck->resolve(ack);
}

} // namespace vexo
