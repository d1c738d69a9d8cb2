#pragma once

#include "models/meeting_detail_parts.h"
#include "models/meeting_service_records.h"
#include "services/meeting/meeting_audio_player_controller.h"

#include <QHash>
#include <QScrollArea>

#include <chrono>
#include <functional>
#include <optional>

namespace vexo {

class MeetingTranscriptRow;

// The transcript tab: one row per segment (time, speaker, text, marked badge) and an optional
// feedback view at the end. Playback position changes only restyle the rows whose highlight
// changes; the list scrolls only when the active segment changes, so a user who scrolled away is
// not pulled back while one segment plays.
class MeetingTranscriptView : public QScrollArea
{
    Q_OBJECT

public:
    struct Inputs
    {
        QList<MeetingTranscriptSegment> segments;
        QHash<QString, MeetingSpeakerCandidate> speakerOverrides;
        bool canPlay = false; // has audio, no error, not preparing, not busy
        std::chrono::milliseconds duration { 0 };
        std::function<void(qint64 startMs, qint64 endMs)> onTogglePlayback;
        std::function<void(const MeetingTranscriptSegment &)> onEditSpeaker;
        QWidget *feedback = nullptr; // taken over
    };

    explicit MeetingTranscriptView(Inputs inputs, QWidget *parent = nullptr);

    // Every audio state change: rows restyle themselves; following scrolls at most once per segment.
    void setAudioState(const MeetingAudioState &state);
    // Whether time buttons can start playback now; the rows restyle in place.
    void setCanPlay(bool canPlay);

    [[nodiscard]] QList<MeetingTranscriptRow *> rows() const { return m_rows; }
    [[nodiscard]] const std::optional<QString> &followedSegmentId() const { return m_followed; }

private:
    void follow(qint64 positionMs);

    Inputs m_inputs;
    MeetingAudioState m_audioState;
    QList<MeetingTranscriptRow *> m_rows;
    std::optional<QString> m_followed;
};

// One segment's row; it restyles only when its own highlight or enabled look changes.
class MeetingTranscriptRow : public QWidget
{
    Q_OBJECT

public:
    MeetingTranscriptRow(const MeetingTranscriptSegment &segment, const QString &speakerText, qint64 endMs,
                         QWidget *parent = nullptr);

    void setAudioState(const MeetingAudioState &state, bool canPlay);
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] bool timeEnabled() const { return m_timeEnabled; }
    [[nodiscard]] int restyleCount() const { return m_restyles; }
    [[nodiscard]] const MeetingTranscriptSegment &segment() const { return m_segment; }
    [[nodiscard]] class VexoTextLink *timeButton() const { return m_time; }
    [[nodiscard]] class VexoTextLink *speakerLink() const { return m_speaker; }

    std::function<void(qint64, qint64)> onTogglePlayback;
    std::function<void()> onEditSpeaker;

private:
    void restyle();

    MeetingTranscriptSegment m_segment;
    qint64 m_endMs = 0;
    bool m_active = false;
    bool m_timeEnabled = false;
    int m_restyles = 0;
    class VexoTextLink *m_time = nullptr;
    class VexoTextLink *m_speaker = nullptr;
    class VexoText *m_text = nullptr;
};

} // namespace vexo
