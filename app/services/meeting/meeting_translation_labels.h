#pragma once

#include "generated/l10n.h"
#include "services/meeting/meeting_translation_target.h"

#include <QString>

#include <optional>

namespace vexo {

// The wanted target, unless it is the one that may not be chosen: then the first other language.
[[nodiscard]] MeetingTranslationTarget meetingTranslationResolvedTarget(std::optional<MeetingTranslationTarget> disabled,
                                                                        MeetingTranslationTarget wanted);
// The language's own name ("English", "日本語").
[[nodiscard]] QString meetingTranslationTargetLabel(const S &s, MeetingTranslationTarget target);
// The label of a translation into the language ("English translation").
[[nodiscard]] QString meetingTranslationLabeled(const S &s, MeetingTranslationTarget target);
// As meetingTranslationLabeled for a language code in any spelling; the fallback for none or an
// unknown code.
[[nodiscard]] QString meetingTranslationLabeledFromApiCode(const S &s, const std::optional<QString> &code,
                                                           MeetingTranslationTarget fallback);
// "Detect automatically" without a detected source, else "Detected: " and its name.
[[nodiscard]] QString meetingTranslationDetectedSourceLabel(const S &s,
                                                            std::optional<MeetingTranslationTarget> detectedSource);
// The source label, " → " and the target's name.
[[nodiscard]] QString meetingTranslationDirectionLabel(const S &s, MeetingTranslationTarget target,
                                                       std::optional<MeetingTranslationTarget> detectedSource = std::nullopt);
// "Translation failed", with the server's words when they say more.
[[nodiscard]] QString meetingTranslationErrorBannerTitle(const S &s, const QString &message);

} // namespace vexo
