/*
 * Keeps at most one sentence of the transcript selected and moves the selection toolbar along with
 * it. Reports from the rows enter through onSegmentSelectionChanged, which ignores them, places
 * the toolbar again or adopts another sentence. clearTranscriptSelection ends the selection and
 * raises the generation, so reports stamped with the former one no longer pass.
 */
#include "widgets/record/meeting_record_transcript_selection.h"

namespace vexo {

MeetingRecordTranscriptSelection::MeetingRecordTranscriptSelection(MeetingDesktopSelectionToolbarController &toolbar, Hooks hooks)
    : m_toolbar(toolbar), m_hooks(std::move(hooks))
{
}

void MeetingRecordTranscriptSelection::onSegmentSelectionChanged(const DesktopTranscriptSelectionChange &change)
{
    if (change.isCleared()) {
        // Only the sentence that holds the selection may end it: after a move from A to B, a late
        // clear from A must not wipe B.
        if (m_selectedSegmentId && *m_selectedSegmentId == change.segmentId)
            clearTranscriptSelection();
        return;
    }
    if (change.selectionGeneration != m_selectionClearNonce)
        return; // built before the last clear
    const bool otherSegment = m_selectedSegmentId && *m_selectedSegmentId != change.segmentId;
    if (otherSegment)
        bumpSelectionClearNonce(*m_selectedSegmentId);
    const auto &shown = m_toolbar.state();
    // A report that is not cleared must carry an anchor, as it is dereferenced here.
    const MeetingDesktopSelectionToolbarState next{change.segmentId, change.selectedText, change.segmentStartMs,
                                                   *change.toolbarAnchor, change.selectionTop, change.endIsClear};
    // Same sentence and same text: only the toolbar's place can differ, so the page is not
    // rebuilt.
    if (!otherSegment && m_selectedSegmentId && shown && change.selectedText == m_selectedText) {
        const MeetingDesktopSelectionToolbarState moved = shown->copyWithOffset(*change.toolbarAnchor);
        // The same text elsewhere in the sentence (another line, another end) is placed anew.
        if (moved.endIsClear != next.endIsClear || !meetingSelectionAnchorUnmoved({0, moved.selectionTop}, {0, next.selectionTop}))
            m_toolbar.show(next);
        else if (!meetingSelectionAnchorUnmoved(shown->globalAnchor, *change.toolbarAnchor))
            m_toolbar.updateOffset(*change.toolbarAnchor);
        return;
    }
    // Compared before the assignment below; an unset id also differs, so a first selection
    // rebuilds the page.
    const bool segmentChanged = m_selectedSegmentId != change.segmentId;
    m_selectedSegmentId = change.segmentId;
    m_selectedText = change.selectedText;
    m_toolbar.show(next);
    if (segmentChanged && m_hooks.rebuild)
        m_hooks.rebuild();
}

void MeetingRecordTranscriptSelection::clearTranscriptSelection()
{
    const auto &shown = m_toolbar.state();
    if (!m_selectedSegmentId && !shown)
        return;
    if (m_selectedSegmentId)
        bumpSelectionClearNonce(*m_selectedSegmentId);
    else if (shown)
        bumpSelectionClearNonce(shown->segmentId);
    ++m_selectionClearNonce;
    m_selectedSegmentId.reset();
    m_selectedText.clear();
    m_toolbar.clear();
    if (m_hooks.rebuild)
        m_hooks.rebuild();
}

void MeetingRecordTranscriptSelection::bumpSelectionClearNonce(const QString &segmentId)
{
    // Stored before the hook runs, so a row that asks selectionClearNonceFor from it already gets
    // the new number; the first bump gives 1.
    m_selectionClearNonceById.insert(segmentId, selectionClearNonceFor(segmentId) + 1);
    if (m_hooks.dropRowSelection)
        m_hooks.dropRowSelection(segmentId);
}

} // namespace vexo
