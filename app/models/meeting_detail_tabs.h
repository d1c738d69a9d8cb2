#pragma once

#include "models/meeting_detail.h"
#include "models/model_texts.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace vexo {

enum class MeetingDetailTab { transcript, realtimeInterpret, minutes, insight, knowledge, translation };

[[nodiscard]] QString meetingDetailTabName(MeetingDetailTab tab);
[[nodiscard]] MessageKey meetingDetailTabLabelKey(MeetingDetailTab tab);
[[nodiscard]] MeetingFeedbackTab feedbackTabOf(MeetingDetailTab tab);

// A tab of the detail page for one of the standard contents.
struct MeetingDetailStandardTab
{
    MeetingDetailTab tab = MeetingDetailTab::transcript;

    [[nodiscard]] ModelLabel label() const; // the tab's catalogue key
    [[nodiscard]] QString selectionKey() const; // "standard-minutes"
    [[nodiscard]] bool operator==(const MeetingDetailStandardTab &) const = default;
};

// The tab of one template note generated beside the minutes.
struct MeetingDetailTemplateNoteTab
{
    MeetingTemplateNote note;

    [[nodiscard]] ModelLabel label() const; // the note's own label
    [[nodiscard]] QString selectionKey() const; // "template-12"
    [[nodiscard]] bool operator==(const MeetingDetailTemplateNoteTab &) const = default;
};

// One tab of the detail page: a standard tab or a template note's. Held by value in lists; the
// selection key keeps the selected tab across rebuilds that change the list.
class MeetingDetailPageTab
{
public:
    MeetingDetailPageTab() = default; // the transcript
    MeetingDetailPageTab(MeetingDetailStandardTab tab) : m_kind(std::move(tab)) {}
    MeetingDetailPageTab(MeetingDetailTemplateNoteTab tab) : m_kind(std::move(tab)) {}

    // The kind it is; the other gives none.
    [[nodiscard]] const MeetingDetailStandardTab *asStandard() const { return std::get_if<MeetingDetailStandardTab>(&m_kind); }
    [[nodiscard]] const MeetingDetailTemplateNoteTab *asTemplateNote() const
    {
        return std::get_if<MeetingDetailTemplateNoteTab>(&m_kind);
    }
    [[nodiscard]] bool isTemplateNote() const { return asTemplateNote() != nullptr; }
    // Whether it stands in the minutes group: the minutes tab and the template notes after it.
    [[nodiscard]] bool isInMinutesGroup() const;

    [[nodiscard]] ModelLabel label() const;
    [[nodiscard]] QString selectionKey() const;
    [[nodiscard]] bool operator==(const MeetingDetailPageTab &) const = default;

private:
    std::variant<MeetingDetailStandardTab, MeetingDetailTemplateNoteTab> m_kind;
};

// Content, in progress or failed for one tab, from the module status, the processing status
// word and the summary status code.
[[nodiscard]] std::optional<MeetingModuleStatus> effectiveModuleStatus(const MeetingDetail &detail, MeetingDetailTab tab);
[[nodiscard]] bool shouldUsePipelineRetry(const MeetingDetail &detail);
[[nodiscard]] QList<MeetingDetailTab> availableTabs(const MeetingDetail &detail);
[[nodiscard]] QList<MeetingDetailPageTab> pageTabs(const MeetingDetail &detail);

} // namespace vexo
