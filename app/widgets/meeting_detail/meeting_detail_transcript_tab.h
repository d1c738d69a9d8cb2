#pragma once

#include "models/meeting_detail_parts.h"
#include "models/meeting_service_records.h"
#include "services/meeting/meeting_audio_player_controller.h"
#include "widgets/meeting_detail/meeting_painted_row_list.h"

#include <QFont>
#include <QHash>
#include <QStaticText>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextLayout;

namespace vexo {

// The transcript tab: one painted row per segment (time, speaker with its pencil, marked badge,
// text) and an optional feedback view after the last one. Rows are laid out once per width and
// only the visible ones are painted, so a six-hour meeting opens as fast as a short one. Playback
// position changes repaint only the rows whose highlight changes; the list scrolls only when the
// active segment changes, so a user who scrolled away is not pulled back while one segment plays.
// A selection runs across rows, and over a row's time and speaker it takes that line along,
// painted and copied before the row's text. From the keyboard, Up, Down, Home and
// End move through the rows, Enter or Space plays the row, F2 edits its speaker; the row in focus
// is what assistive technology reads.
class MeetingDetailTranscriptTab : public MeetingPaintedRowList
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

    explicit MeetingDetailTranscriptTab(Inputs inputs, QWidget *parent = nullptr);
    ~MeetingDetailTranscriptTab() override;

    // Every audio state change: rows repaint where their look changes; following scrolls at most
    // once per segment.
    void setAudioState(const MeetingAudioState &state);
    // Whether time buttons can start playback now.
    void setCanPlay(bool canPlay);
    // Rows whose shown speaker changes are laid out again; the others stay.
    void setSpeakerOverrides(QHash<QString, MeetingSpeakerCandidate> overrides);
    // Replaces the feedback view after the last row; none removes it.
    void setFeedback(QWidget *feedback);

    [[nodiscard]] int segmentCount() const { return int(m_inputs.segments.size()); }
    [[nodiscard]] bool isRowActive(int row) const;
    [[nodiscard]] bool timeEnabled() const { return m_timeEnabled; }
    // How often a row was asked to repaint because its highlight or enabled look changed.
    [[nodiscard]] int rowRestyleCount(int row) const;
    [[nodiscard]] QString speakerText(int row) const;
    // Boxes of a row's parts in viewport coordinates; empty when the row is not laid out on screen.
    [[nodiscard]] QRect timeRect(int row);
    [[nodiscard]] QRect speakerRect(int row);
    [[nodiscard]] QRect pencilRect(int row);
    [[nodiscard]] QRect markedRect(int row);
    [[nodiscard]] const std::optional<QString> &followedSegmentId() const { return m_followed; }

protected:
    [[nodiscard]] int rowCount() const override { return segmentCount(); }
    [[nodiscard]] std::unique_ptr<MeetingPaintedRow> layRowOut(int row, int width) override;
    [[nodiscard]] int estimateUnlaid(int row, int width) override;
    [[nodiscard]] std::pair<const QTextLayout *, QPointF> laneLayout(int row, int lane) override;
    void styleTaken() override;
    [[nodiscard]] QString rowAccessibleName(int row) override;
    void activateRow(int row, bool other) override;
    void paintRow(QPainter &p, int row, const QRect &rect) override;
    [[nodiscard]] int selectableLaneAt(int row, QPointF point) override;
    [[nodiscard]] int selectableLength(int row, int lane) override;
    [[nodiscard]] QString selectableText(int row, int lane, VexoTextSpan span) override;
    [[nodiscard]] QString selectableHeading(int row, int lane) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A row's laid-out parts, relative to the row's top left.
    struct RowLayout : MeetingPaintedRow
    {
        double bandTop = 0; // where the divider band above the row ends
        QRectF time;
        QRectF speaker; // the name and its pencil: one link
        QRectF pencil;
        std::optional<QRectF> marked;
        QPointF bodyOrigin;
        std::shared_ptr<QTextLayout> body;
        QStaticText timeText;
        QStaticText speakerText;
        QStaticText markedText;
    };
    enum class Link { none, time, speaker };
    struct LinkHit
    {
        int row = -1;
        Link link = Link::none;
    };

    [[nodiscard]] RowLayout *layoutOf(int row) { return paintedRowAs<RowLayout>(row); }
    [[nodiscard]] QRect inViewport(int row, const QRectF &box);
    [[nodiscard]] LinkHit linkAt(QPoint viewportPos);
    [[nodiscard]] qint64 rowEnd(int row) const;
    // The line above a row's text as it reads: its start time, its speaker, then its badge when marked.
    [[nodiscard]] QString headerText(int row) const;
    [[nodiscard]] double bandTop(int row) const;
    [[nodiscard]] double headerHeight(int row) const;
    void repaintRow(int row);
    void follow(qint64 positionMs);
    void placeEmptyState();

    Inputs m_inputs;
    std::vector<qint64> m_rowEnds;
    std::vector<char> m_active;
    std::vector<int> m_restyles;
    MeetingAudioState m_audioState;
    bool m_timeEnabled = false;
    std::optional<QString> m_followed;
    QFont m_timeFont;
    QFont m_speakerFont;
    QFont m_markedFont;
    double m_labelLineHeight = 20;
    double m_markedHeight = 20;
    LinkHit m_pressed;
    QWidget *m_empty = nullptr;
};

} // namespace vexo
