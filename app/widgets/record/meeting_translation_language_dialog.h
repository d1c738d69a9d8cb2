#pragma once

#include "services/meeting/meeting_translation_target.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vexo {

// The language dialog as a task for the recording screen: the confirmed language, or none for
// cancel, the close icon, a click outside or the window going away.
[[nodiscard]] QCoro::Task<std::optional<MeetingTranslationTarget>> askMeetingTranslationLanguage(
    QWidget *context, MeetingTranslationTarget current, std::optional<MeetingTranslationTarget> disabledTarget = std::nullopt);

} // namespace vexo
