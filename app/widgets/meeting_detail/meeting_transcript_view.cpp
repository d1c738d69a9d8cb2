/*
 * Builds a scrollable column with one row per transcript segment and keeps it in step with the
 * audio player. The view resolves each row's speaker name and end time once, at construction, and
 * hands the row its callbacks. Later audio states go to each row, which decides for itself whether
 * its look changes, and then the view scrolls to the active segment while playing. The rows stand
 * in the same order as the segments, so one index serves both lists.
 */
#include "widgets/meeting_detail/meeting_transcript_view.h"

#include "services/meeting/meeting_detail_rules.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/base/vexo_see_through_scroll.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

MeetingTranscriptRow::MeetingTranscriptRow(const MeetingTranscriptSegment &segment, const QString &speakerText,
                                           qint64 endMs, QWidget *parent)
    : QWidget(parent)
    , m_segment(segment)
    , m_endMs(endMs)
{
    setObjectName(QStringLiteral("meeting-transcript-row-") + segment.segmentId);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    // The link checks the flag and the callback at click time, because the view assigns
    // onTogglePlayback only after the row is constructed. A click passes the row's whole range,
    // from its start to m_endMs.
    m_time = new VexoTextLink(formatMeetingOffset(segment.startTime), [this] {
        if (m_timeEnabled && onTogglePlayback)
            onTogglePlayback(m_segment.startTime, m_endMs);
    }, { .tone = VexoTextLinkTone::meta, .variant = VexoTextVariant::label }, this);
    m_time->setObjectName(QStringLiteral("transcript-time-") + segment.segmentId);
    m_speaker = new VexoTextLink(speakerText, [this] {
        if (onEditSpeaker)
            onEditSpeaker();
    }, { .tone = VexoTextLinkTone::meta, .variant = VexoTextVariant::label, .weight = VexoTextWeight::semibold }, this);
    m_speaker->setObjectName(QStringLiteral("transcript-edit-") + segment.segmentId);
    header->addWidget(m_time);
    header->addWidget(m_speaker);
    // The pencil belongs to the speaker's link: a click on it edits the speaker as well.
    auto *pencil = new VexoPressable(this);
    pencil->setObjectName(QStringLiteral("transcript-edit-pencil-") + segment.segmentId);
    pencil->setSemanticLabel(speakerText);
    auto *pencilIcon = new VexoIcon(VexoIcons::assetPath(QStringLiteral("pencil")), pencil);
    pencilIcon->setSize(12);
    // Lets clicks on the icon fall through to the pressable around it, which holds the tap
    // handler.
    pencilIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *pencilBox = new QHBoxLayout(pencil); // owned by pencil
    pencilBox->setContentsMargins(0, 0, 0, 0);
    pencilBox->addWidget(pencilIcon);
    pencil->setOnTap([this] {
        if (onEditSpeaker)
            onEditSpeaker();
    });
    header->addWidget(pencil);
    header->addStretch(1);
    if (segment.marked) {
        auto *badge = new VexoText(windowTexts(this).meetingMarkedLabel(),
                                   { .variant = VexoTextVariant::caption, .tone = VexoTextTone::accent,
                                     .weight = VexoTextWeight::semibold }, this);
        badge->setObjectName(QStringLiteral("transcript-marked-") + segment.segmentId);
        header->addWidget(badge);
    }
    column->addLayout(header);
    m_text = new VexoText(segment.text, { .variant = VexoTextVariant::body }, this);
    m_text->setObjectName(QStringLiteral("transcript-text-") + segment.segmentId);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_text);
    restyle();
}

// Reduces the player's state to two flags, highlight and time link enabled, and restyles only if
// one of them differs. Position updates inside one segment therefore cost a comparison per row.
void MeetingTranscriptRow::setAudioState(const MeetingAudioState &state, bool canPlay)
{
    // The range is half open: a row from 1000 to 4000 is active at 1000 and at 3999 but not at
    // 4000, so a next row starting at 4000 takes the highlight without both being lit. Any phase
    // other than playing clears it.
    const bool active = state.phase == MeetingAudioPhase::playing && m_segment.startTime <= state.positionMs
        && state.positionMs < m_endMs;
    const bool enabled
        = canPlay && state.phase != MeetingAudioPhase::loading && state.phase != MeetingAudioPhase::error;
    if (active == m_active && enabled == m_timeEnabled)
        return;
    m_active = active;
    m_timeEnabled = enabled;
    restyle();
}

void MeetingTranscriptRow::restyle()
{
    ++m_restyles;
    const auto tone = m_active ? VexoTextTone::accent : VexoTextTone::tertiary;
    // Copies the current options and changes the tone alone, so the variant and weight set in the
    // constructor survive. The speaker and the text below are handled the same way.
    VexoText::Options time = m_time->text()->options();
    time.tone = tone;
    m_time->text()->setOptions(time);
    m_time->setEnabledFlag(m_timeEnabled);
    VexoText::Options speaker = m_speaker->text()->options();
    speaker.tone = m_active ? VexoTextTone::accent : VexoTextTone::secondary;
    m_speaker->text()->setOptions(speaker);
    VexoText::Options text = m_text->options();
    text.tone = m_active ? VexoTextTone::accent : VexoTextTone::primary;
    m_text->setOptions(text);
}

MeetingTranscriptView::MeetingTranscriptView(Inputs inputs, QWidget *parent)
    : QScrollArea(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("meeting-transcript-list"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);
    if (m_inputs.segments.isEmpty()) {
        auto *empty = new VexoEmptyState({ .icon = VexoIcons::assetPath(QStringLiteral("doc")),
                                           .title = windowTexts(this).meetingNoTranscript() }, nullptr, content);
        empty->setObjectName(QStringLiteral("meeting-transcript-empty"));
        column->addWidget(empty);
    }
    for (qsizetype i = 0; i < m_inputs.segments.size(); ++i) {
        const MeetingTranscriptSegment &segment = m_inputs.segments.at(i);
        // An override counts only if its name is not blank after trimming: "  Ana " shows as
        // "Ana", while "   " falls back to the segment's own label.
        const auto override = m_inputs.speakerOverrides.constFind(segment.segmentId);
        const QString speaker = override != m_inputs.speakerOverrides.cend() && !override->speakerName.trimmed().isEmpty()
            ? override->speakerName.trimmed()
            : segment.speakerLabel();
        if (i > 0)
            column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, content));
        auto *row = new MeetingTranscriptRow(segment, speaker, transcriptRowEnd(m_inputs.segments, i, m_inputs.duration),
                                             content);
        row->onTogglePlayback = m_inputs.onTogglePlayback;
        // Captures a copy of the segment, so the handler does not depend on the loop's reference.
        row->onEditSpeaker = [this, segment] {
            if (m_inputs.onEditSpeaker)
                m_inputs.onEditSpeaker(segment);
        };
        // A row starts with its time link disabled; this applies canPlay before the first audio
        // state arrives.
        row->setAudioState({}, m_inputs.canPlay);
        column->addWidget(row);
        // Must be appended once per segment and in order, since follow() uses a segment's index to
        // pick the row.
        m_rows.append(row);
    }
    if (m_inputs.feedback) {
        column->addSpacing(12);
        column->addWidget(m_inputs.feedback);
    }
    column->addStretch(1);
    setWidget(content);
    makeScrollAreaSeeThrough(this);
}

void MeetingTranscriptView::setAudioState(const MeetingAudioState &state)
{
    // Kept so that setCanPlay() can reapply the latest state to the rows without waiting for the
    // next audio event.
    m_audioState = state;
    for (MeetingTranscriptRow *row : std::as_const(m_rows))
        row->setAudioState(state, m_inputs.canPlay);
    if (state.phase == MeetingAudioPhase::playing)
        follow(state.positionMs);
    else
        m_followed.reset(); // the next playback scrolls again
}

void MeetingTranscriptView::setCanPlay(bool canPlay)
{
    if (canPlay == m_inputs.canPlay)
        return;
    m_inputs.canPlay = canPlay;
    for (MeetingTranscriptRow *row : std::as_const(m_rows))
        row->setAudioState(m_audioState, canPlay);
}

// Scrolls when the active segment's id differs from the last one followed. While m_followed is
// empty, at first or after playback stopped or paused, any active segment counts as new. A
// position with no active segment leaves both the scroll position and m_followed as they are.
void MeetingTranscriptView::follow(qint64 positionMs)
{
    const std::optional<qsizetype> index = activeTranscriptIndex(m_inputs.duration, positionMs, m_inputs.segments);
    if (!index || m_inputs.segments.at(*index).segmentId == m_followed)
        return;
    m_followed = m_inputs.segments.at(*index).segmentId;
    const MeetingTranscriptRow *row = m_rows.at(*index);
    // The row at three tenths of the viewport's height.
    const int target = row->y() - int(viewport()->height() * 0.3);
    // With a viewport 600 high, a row at y 1000 gives 1000 - 180 = 820. A row at y 100 gives -80,
    // which is clamped to 0, and rows near the end stop at the scroll bar's maximum.
    verticalScrollBar()->setValue(std::clamp(target, 0, verticalScrollBar()->maximum()));
}

} // namespace vexo
