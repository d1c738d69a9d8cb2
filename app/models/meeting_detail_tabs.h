#pragma once

#include "models/meeting_detail.h"
#include "models/model_texts.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

enum class MeetingDetailTab { transcript, realtimeInterpret, minutes, insight, knowledge, translation };

[[nodiscard]] QString meetingDetailTabName(MeetingDetailTab tab);
[[nodiscard]] MessageKey meetingDetailTabLabelKey(MeetingDetailTab tab);
[[nodiscard]] MeetingFeedbackTab feedbackTabOf(MeetingDetailTab tab);

// One tab of the detail page: a standard tab or the tab of one template note.
struct MeetingDetailPageTab
{
    MeetingDetailTab tab = MeetingDetailTab::transcript;
    std::optional<MeetingTemplateNote> note; // set for a template-note tab

    [[nodiscard]] bool isTemplateNote() const { return note.has_value(); }
    // The standard tab's catalogue key, or the template note's own label.
    [[nodiscard]] ModelLabel label() const;
    // Keeps the selected tab across rebuilds: "standard-minutes", "template-12".
    [[nodiscard]] QString selectionKey() const;
};

// Content, in progress or failed for one tab, from the module status, the processing status
// word and the summary status code.
[[nodiscard]] std::optional<MeetingModuleStatus> effectiveModuleStatus(const MeetingDetail &detail, MeetingDetailTab tab);
[[nodiscard]] bool shouldUsePipelineRetry(const MeetingDetail &detail);
[[nodiscard]] QList<MeetingDetailTab> availableTabs(const MeetingDetail &detail);
[[nodiscard]] QList<MeetingDetailPageTab> pageTabs(const MeetingDetail &detail);

} // namespace vexo
