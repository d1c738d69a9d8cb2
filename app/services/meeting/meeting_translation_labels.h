#pragma once

#include "services/meeting/meeting_translation_target.h"

#include <QString>

#include <optional>

namespace vexo {

class S;

// The target itself unless it is the source language; then the first listed target that is not.
[[nodiscard]] MeetingTranslationTarget meetingTranslationResolvedTarget(std::optional<MeetingTranslationTarget> source,
                                                                        MeetingTranslationTarget target);
// The language's own name ("English", "日本語", ...).
[[nodiscard]] QString meetingTranslationTargetLabel(const S &s, MeetingTranslationTarget target);
// "已识别：" and the source's name, or the automatic-detection text without a source.
[[nodiscard]] QString meetingTranslationDetectedSourceLabel(const S &s, std::optional<MeetingTranslationTarget> source);
// The detected source, an arrow and the target. The arrow points from the source to the target in
// the reading direction: right-to-left text runs "source ← target" visually from the right, whatever
// script the two names are in.
[[nodiscard]] QString meetingTranslationDirectionLabel(const S &s, MeetingTranslationTarget target,
                                                       std::optional<MeetingTranslationTarget> source = std::nullopt,
                                                       Qt::LayoutDirection direction = Qt::LeftToRight);
// The generic failure title, with the error's own text when it says more.
[[nodiscard]] QString meetingTranslationErrorBannerTitle(const S &s, const QString &errorText);
// The heading of a translation column in that language; the generic heading without one.
[[nodiscard]] QString meetingTranslationLabeled(const S &s, std::optional<MeetingTranslationTarget> target);
// As meetingTranslationLabeled for a language code in any spelling; the fallback for none or an
// unknown code.
[[nodiscard]] QString meetingTranslationLabeledFromApiCode(const S &s, const std::optional<QString> &code,
                                                           MeetingTranslationTarget fallback);

} // namespace vexo
