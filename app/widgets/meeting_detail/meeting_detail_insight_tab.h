#pragma once

#include "models/meeting_detail.h"
#include "widgets/meeting_detail/meeting_artifact_shell.h"

#include <functional>
#include <optional>

namespace vexo {

class S;

// The identity card's title and body from the judgment (all fields trimmed; none counts as empty).
[[nodiscard]] QString meetingIdentityTitle(const S &s, const std::optional<MeetingIdentityJudgment> &judgment);
[[nodiscard]] QString meetingIdentityBody(const S &s, const std::optional<MeetingIdentityJudgment> &judgment);

// What the server's reading of a meeting found: who the user was taken to be (with the modify
// button when the page can change it), the basic reading, the chapters and each attendee's
// viewpoint, then the feedback prompt. Stateless: the page builds it again for a change.
class MeetingDetailInsightTab : public MeetingArtifactList
{
    Q_OBJECT

public:
    struct Inputs
    {
        MeetingInsight insight;
        bool identityUpdated = false; // the user has just changed the identity on this page
        std::function<void()> onEditIdentity; // none: no modify button
        QWidget *feedback = nullptr; // taken over
    };

    explicit MeetingDetailInsightTab(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace vexo
