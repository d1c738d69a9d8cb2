// How the detail page takes a new answer into what it shows: nothing when nothing shown changed, a
// vote, a speaker or a task's mark in place, the selected tab or the whole body built again
// otherwise.
#include "pages/meeting_detail/meeting_detail_page.h"

#include "services/meeting/meeting_detail_page_state.h"
#include "widgets/meeting_detail/meeting_detail_tab_views.h"
#include "widgets/meeting_detail/meeting_detail_realtime_tab.h"
#include "widgets/meeting_detail/meeting_detail_transcript_tab.h"
#include "widgets/minutes/meeting_minutes_tab.h"

#include <algorithm>

namespace vexo {

void MeetingDetailPage::applyState()
{
    const QString frame = frameKey();
    if (!m_body || frame != m_frameKey) {
        rebuild();
        return;
    }
    syncHeader();
    syncOfflineSuppression();
    const MeetingDetailShownTab shown = shownTab();
    if (shown == m_shownTab)
        return;
    if (m_transcript && m_tabContent == m_transcript && shown.differsOnlyInPlace(m_shownTab)) {
        if (shown.speakerOverrides != m_shownTab.speakerOverrides)
            m_transcript->setSpeakerOverrides(shown.speakerOverrides);
        if (shown.feedback != m_shownTab.feedback)
            m_transcript->setFeedback(feedbackFor(MeetingDetailTab::transcript, false, m_transcript));
        m_shownTab = shown;
        return;
    }
    if (applyToMinutesInPlace(shown) || applyVoteInPlace(shown))
        return;
    rebuildTabContent();
}

bool MeetingDetailPage::applyVoteInPlace(const MeetingDetailShownTab &shown)
{
    if (!m_tabContent || m_tabContentKey != m_selectedKey || shown.feedback == m_shownTab.feedback)
        return false;
    MeetingDetailShownTab same = shown;
    same.feedback = m_shownTab.feedback;
    if (!(same == m_shownTab))
        return false;
    const QList<MeetingDetailPageTab> tabs = m_state->pageTabs();
    const auto it = std::find_if(tabs.cbegin(), tabs.cend(), [this](const MeetingDetailPageTab &t) { return t.selectionKey() == m_selectedKey; });
    if (it == tabs.cend() || it->isTemplateNote())
        return false;
    const MeetingDetailTab tab = it->asStandard()->tab;
    // Only the prompt changes: the tab keeps its rows, place and selection.
    if (auto *list = qobject_cast<MeetingDetailRealtimeTab *>(m_tabContent)) {
        list->setFeedback(feedbackFor(MeetingDetailTab::realtimeInterpret, true, list));
    } else if (tab == MeetingDetailTab::insight || tab == MeetingDetailTab::knowledge) {
        const bool force = tab == MeetingDetailTab::knowledge && m_state->detail()->knowledge.hasContent();
        QWidget *prompt = feedbackFor(tab, force, m_tabContent);
        if (!replaceMeetingFeedbackPrompt(m_tabContent, prompt)) {
            delete prompt;
            return false;
        }
    } else {
        return false;
    }
    m_shownTab = shown;
    return true;
}

bool MeetingDetailPage::applyToMinutesInPlace(const MeetingDetailShownTab &shown)
{
    auto *minutes = qobject_cast<MeetingMinutesTab *>(m_tabContent);
    if (!minutes || m_tabContentKey != m_selectedKey)
        return false;
    MeetingDetailShownTab same = shown;
    // The rows show the tasks with the page's own marks (todos); the minutes' copy of them adds
    // nothing the rows do not check.
    same.minutes.todos = m_shownTab.minutes.todos;
    same.todos = m_shownTab.todos;
    same.pendingTodos = m_shownTab.pendingTodos;
    same.feedback = m_shownTab.feedback;
    if (!(same == m_shownTab))
        return false;
    // A vote or a ticked task redraws its own row; the rest of the tab stays as it is.
    if (shown.feedback != m_shownTab.feedback) {
        QWidget *prompt = feedbackFor(MeetingDetailTab::minutes, false, minutes);
        if (!minutes->replaceFeedback(prompt)) {
            delete prompt;
            return false;
        }
    }
    if ((shown.todos != m_shownTab.todos || shown.pendingTodos != m_shownTab.pendingTodos)
        && !minutes->takeTodoState(shown.todos, shown.pendingTodos))
        return false;
    m_shownTab = shown;
    return true;
}

} // namespace vexo
