#pragma once

#include "services/meeting/meeting_audio_player_backend.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

enum class MeetingAudioPhase { idle, loading, playing, paused, completed, error };
// Why the player is in its error phase; the window words it when it shows it.
enum class MeetingAudioFailure { playback, noOutputDevice };

struct MeetingAudioState
{
    MeetingAudioPhase phase = MeetingAudioPhase::idle;
    qint64 positionMs = 0;
    qint64 durationMs = 0; // zero while unknown
    std::optional<MeetingAudioFailure> failure;

    bool operator==(const MeetingAudioState &) const = default;
};

// The playback state of the detail page's audio card, turning play, pause and seek into calls on
// the player. A newer load or dispose() overtakes every earlier operation, whose outcome is then
// dropped. Player failures become the error phase; nothing throws. changed() after each change;
// none after dispose(). UI thread.
class MeetingAudioPlayerController : public QObject
{
    Q_OBJECT

public:
    explicit MeetingAudioPlayerController(std::unique_ptr<MeetingAudioPlayerBackend> backend, QObject *parent = nullptr);
    ~MeetingAudioPlayerController() override;

    [[nodiscard]] const MeetingAudioState &state() const { return m_state; }

    QCoro::Task<void> load(QString url);
    QCoro::Task<void> play();
    QCoro::Task<void> pause();
    QCoro::Task<void> seek(qint64 positionMs);
    void dispose();

signals:
    void changed();

private:
    void publish(MeetingAudioPhase phase, qint64 position, qint64 duration, std::optional<MeetingAudioFailure> failure);
    [[nodiscard]] bool overtaken(quint64 operation) const { return m_disposed || operation != m_operation; }
    void onCompleted();

    std::unique_ptr<MeetingAudioPlayerBackend> m_backend;
    MeetingAudioState m_state;
    quint64 m_operation = 0;
    bool m_disposed = false;
};

} // namespace vexo
