/*
 * Turns translation targets, a detected source and error texts into display strings. The longer
 * labels are assembled from smaller ones: the direction label joins the detected-source label and
 * the target label, and the heading for a language code first parses the code, then picks the
 * heading by target. Nothing is kept between calls, so a result depends only on the arguments. An
 * absent source or target is normal input and gets a generic wording.
 */
#include "services/meeting/meeting_translation_labels.h"

#include "generated/l10n.h"

namespace vexo {

MeetingTranslationTarget meetingTranslationResolvedTarget(std::optional<MeetingTranslationTarget> source,
                                                          MeetingTranslationTarget target)
{
    if (!source || *source != target)
        return target;
    // With source and target both enUS the loop stops at its first entry, zhCN; with both zhCN it
    // passes over that entry and gives enUS.
    for (const MeetingTranslationTarget other : meetingTranslationTargets()) {
        if (other != *source)
            return other;
    }
    // Reached only if the list held nothing but the source, so the caller still gets a target.
    return target;
}

QString meetingTranslationTargetLabel(const S &s, MeetingTranslationTarget target)
{
    // There is no default branch, so a compiler that checks enum switches can point out a target
    // added without a name. A value outside the enum drops to the generic label below.
    switch (target) {
    case MeetingTranslationTarget::zhCN: return s.meetingTranslationLangZh();
    case MeetingTranslationTarget::enUS: return s.meetingTranslationLangEn();
    case MeetingTranslationTarget::jaJP: return s.meetingTranslationLangJa();
    case MeetingTranslationTarget::koKR: return s.meetingTranslationLangKo();
    case MeetingTranslationTarget::thTH: return s.meetingTranslationLangTh();
    case MeetingTranslationTarget::viVN: return s.meetingTranslationLangVi();
    case MeetingTranslationTarget::filPH: return s.meetingTranslationLangFil();
    case MeetingTranslationTarget::idID: return s.meetingTranslationLangId();
    case MeetingTranslationTarget::esMX: return s.meetingTranslationLangEs();
    case MeetingTranslationTarget::arAE: return s.meetingTranslationLangAr();
    }
    return s.meetingTranslationLabel();
}

QString meetingTranslationDetectedSourceLabel(const S &s, std::optional<MeetingTranslationTarget> source)
{
    // The prefix is joined straight to the name, so any separator has to be part of the prefix
    // text.
    return source ? s.meetingTranslationDetectedPrefix() + meetingTranslationTargetLabel(s, *source)
                  : s.meetingTranslationSourceAuto();
}

QString meetingTranslationDirectionLabel(const S &s, MeetingTranslationTarget target,
                                         std::optional<MeetingTranslationTarget> source, Qt::LayoutDirection direction)
{
    // Arrows are not mirrored by the bidirectional algorithm, so right-to-left text takes the left arrow.
    // Right-to-left marks keep it in the right-to-left flow: between two left-to-right names
    // ("中文 ← English") it would join them into one left-to-right stretch that reads backwards.
    const QString arrow = direction == Qt::RightToLeft ? QStringLiteral(" \u200F\u2190\u200F ") : QStringLiteral(" \u2192 ");
    // The string order stays source, arrow, target in both directions; only the arrow text
    // differs.
    return meetingTranslationDetectedSourceLabel(s, source) + arrow + meetingTranslationTargetLabel(s, target);
}

QString meetingTranslationErrorBannerTitle(const S &s, const QString &errorText)
{
    const QString text = errorText.trimmed();
    // A text equal to the generic title would only repeat it, so it counts as no detail, just as a
    // blank one does. The comparison is exact, so it needs a text in the same language as s.
    if (text.isEmpty() || text == s.meetingTranslationFailed())
        return s.meetingTranslationFailed();
    return s.meetingTranslationFailedWithDetail(text);
}

QString meetingTranslationLabeled(const S &s, std::optional<MeetingTranslationTarget> target)
{
    if (!target)
        return s.meetingTranslationLabel();
    switch (*target) {
    case MeetingTranslationTarget::zhCN: return s.meetingTranslationLabeledZh();
    case MeetingTranslationTarget::enUS: return s.meetingTranslationLabeledEn();
    case MeetingTranslationTarget::jaJP: return s.meetingTranslationLabeledJa();
    case MeetingTranslationTarget::koKR: return s.meetingTranslationLabeledKo();
    case MeetingTranslationTarget::thTH: return s.meetingTranslationLabeledTh();
    case MeetingTranslationTarget::viVN: return s.meetingTranslationLabeledVi();
    case MeetingTranslationTarget::filPH: return s.meetingTranslationLabeledFil();
    case MeetingTranslationTarget::idID: return s.meetingTranslationLabeledId();
    case MeetingTranslationTarget::esMX: return s.meetingTranslationLabeledEs();
    case MeetingTranslationTarget::arAE: return s.meetingTranslationLabeledAr();
    }
    return s.meetingTranslationLabel();
}

QString meetingTranslationLabeledFromApiCode(const S &s, const std::optional<QString> &code, MeetingTranslationTarget fallback)
{
    // "en_GB" parses to enUS and gives the English heading; "zh-TW" parses to none and gives the
    // fallback's heading.
    return meetingTranslationLabeled(s, tryParseMeetingTranslationTarget(code).value_or(fallback));
}

} // namespace vexo
