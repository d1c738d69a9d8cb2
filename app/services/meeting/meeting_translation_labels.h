#pragma once

#include "generated/l10n.h"
#include "services/meeting/meeting_translation_target.h"

#include <QString>

#include <optional>

namespace vexo {

// The language's own name ("English", "日本語").
[[nodiscard]] QString meetingTranslationTargetLabel(const S &s, MeetingTranslationTarget target);
// The label of a translation into the language ("English translation").
[[nodiscard]] QString meetingTranslationLabeled(const S &s, MeetingTranslationTarget target);
// As meetingTranslationLabeled for a language code in any spelling; the fallback for none or an
// unknown code.
[[nodiscard]] QString meetingTranslationLabeledFromApiCode(const S &s, const std::optional<QString> &code,
                                                           MeetingTranslationTarget fallback);
// The source label ("Detect automatically" without a detected source), " → " and the target's name.
[[nodiscard]] QString meetingTranslationDirectionLabel(const S &s, MeetingTranslationTarget target,
                                                       std::optional<MeetingTranslationTarget> detectedSource = std::nullopt);
// "Translation failed", with the server's words when they say more.
[[nodiscard]] QString meetingTranslationErrorBannerTitle(const S &s, const QString &message);

} // namespace vexo
