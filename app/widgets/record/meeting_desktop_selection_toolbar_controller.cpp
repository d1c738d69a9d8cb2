/*
 * Holds the state of the shown selection toolbar and emits changed() only when a new state, a move
 * or a clear makes a difference that shows.
 */
#include "widgets/record/meeting_desktop_selection_toolbar_controller.h"

#include <QLineF>

namespace vexo {

bool meetingSelectionAnchorUnmoved(QPointF a, QPointF b)
{
    return QLineF(a, b).length() < 0.5;
}

void MeetingDesktopSelectionToolbarController::show(const MeetingDesktopSelectionToolbarState &state)
{
    // The plain y values are wrapped as points so they share the anchors' half-pixel tolerance.
    if (m_state && m_state->segmentId == state.segmentId && m_state->selectedText == state.selectedText
        && m_state->segmentStartMs == state.segmentStartMs && m_state->endIsClear == state.endIsClear
        && meetingSelectionAnchorUnmoved(m_state->globalAnchor, state.globalAnchor)
        && meetingSelectionAnchorUnmoved({0, m_state->selectionTop}, {0, state.selectionTop}))
        return;
    m_state = state;
    emit changed();
}

void MeetingDesktopSelectionToolbarController::updateOffset(QPointF anchor)
{
    // A skipped move leaves the held anchor alone, so two moves of 0.3 px add up to 0.6 and pass.
    if (!m_state || meetingSelectionAnchorUnmoved(m_state->globalAnchor, anchor))
        return;
    m_state = m_state->copyWithOffset(anchor);
    emit changed();
}

void MeetingDesktopSelectionToolbarController::clear()
{
    if (!m_state)
        return;
    m_state.reset();
    emit changed();
}

} // namespace vexo
