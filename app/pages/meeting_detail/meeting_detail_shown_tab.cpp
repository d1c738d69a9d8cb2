/*
 * Compares two snapshots after copying this one's speaker overrides and feedback into a copy of
 * the other.
 */
#include "pages/meeting_detail/meeting_detail_shown_tab.h"

namespace vexo {

bool MeetingDetailShownTab::differsOnlyInPlace(const MeetingDetailShownTab &other) const
{
    MeetingDetailShownTab same = other;
    same.speakerOverrides = speakerOverrides;
    same.feedback = feedback;
    return same == *this;
}

} // namespace vexo
