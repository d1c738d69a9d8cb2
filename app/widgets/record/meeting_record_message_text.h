#pragma once

#include "generated/l10n.h"
#include "services/recording/meeting_record_phase.h"

#include <QString>

namespace vexo {

// The catalogue text of one of the record page's texts; empty for none.
[[nodiscard]] QString meetingRecordTextOf(const S &s, MeetingRecordText text);
// The server's own words when it sent some, else the page's text.
[[nodiscard]] QString meetingRecordMessageText(const S &s, const MeetingRecordMessage &message);

} // namespace vexo
