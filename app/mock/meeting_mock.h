#pragma once

#include "models/meeting_list_item.h"

namespace vexo {

// Stand-in answers the recordings list shows while the mock switch is on.
struct MeetingMock
{
    [[nodiscard]] static MeetingPage emptyRecordsPage(qint64 pageId)
    {
        return MeetingPage { {}, pageId, 20, 0, std::nullopt };
    }
};

} // namespace vexo
