#pragma once

#include "models/meeting_service_records.h"
#include "services/meeting/meeting_audio_player_controller.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class S;

// Why the page's audio cannot play: the player's failure, or an address the gateway would not give
// (in its own words when it said any). Worded only when shown, so it follows a language switch.
struct MeetingAudioError
{
    std::optional<MeetingAudioFailure> failure; // none: no address
    std::optional<QString> gatewayMessage;

    bool operator==(const MeetingAudioError &) const = default;
};

[[nodiscard]] QString meetingAudioFailureText(const S &s, MeetingAudioFailure failure);
[[nodiscard]] QString meetingAudioErrorText(const S &s, const MeetingAudioError &error);

// The detail page's playback: the recording's address is resolved and loaded on the first play,
// a sentence's time button plays, pauses or resumes that stretch, seeks run one after another,
// and every user action draws a number so that a newer one makes older pending steps lapse.
// UI thread.
class MeetingDetailAudio : public QObject
{
    Q_OBJECT

public:
    using UrlResolver = std::function<QCoro::Task<AudioUrlResult>(QString recordingPathOrUrl)>;

    MeetingDetailAudio(std::unique_ptr<MeetingAudioPlayerController> player, UrlResolver resolver,
                       QObject *parent = nullptr);
    ~MeetingDetailAudio() override;

    // What the meeting plays: its object-store address (empty: no audio) and its recorded length.
    void setRecording(const QString &ossUrl, std::chrono::milliseconds duration);

    [[nodiscard]] const MeetingAudioState &playerState() const;
    [[nodiscard]] bool hasAudio() const { return !m_ossUrl.isEmpty(); }
    [[nodiscard]] bool preparing() const { return m_preparing; }
    [[nodiscard]] bool prepared() const { return m_prepared; }
    [[nodiscard]] bool transportBusy() const { return m_transportBusy; }
    [[nodiscard]] bool sentencePending() const { return m_sentencePending; }
    // Why the recording could not be opened; a failure while playing is in playerState().
    [[nodiscard]] const std::optional<MeetingAudioError> &error() const { return m_error; }
    // An audio error of the page or the player's error phase.
    [[nodiscard]] bool hasError() const;
    // The transcript's time buttons can start playback.
    [[nodiscard]] bool canPlaySentences() const
    {
        return hasAudio() && !hasError() && !m_preparing && !m_transportBusy && !m_sentencePending;
    }

    QCoro::Task<> toggle();
    QCoro::Task<> retry();
    QCoro::Task<> seek(qint64 positionMs);
    QCoro::Task<> toggleSentence(qint64 startMs, qint64 endMs);
    QCoro::Task<> seekAndPlay(qint64 positionMs);

signals:
    // Flags or the player's state changed.
    void changed();

private:
    quint64 nextAction() { return ++m_action; }
    [[nodiscard]] bool isCurrent(quint64 action) const { return *m_alive && action == m_action; }
    QCoro::Task<bool> ensurePrepared(bool retryingFromError = false);
    QCoro::Task<bool> queueSeek(qint64 positionMs, quint64 action);
    QCoro::Task<> transport(bool play);

    std::unique_ptr<MeetingAudioPlayerController> m_player;
    UrlResolver m_resolver;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QString m_ossUrl;
    std::chrono::milliseconds m_duration { 0 };
    quint64 m_action = 0;
    bool m_preparing = false;
    bool m_prepared = false;
    bool m_transportBusy = false;
    bool m_sentencePending = false;
    bool m_seeking = false;
    std::optional<MeetingAudioError> m_error;
};

} // namespace vexo
