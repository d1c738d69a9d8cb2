#include "services/meeting/meeting_translation_labels.h"

namespace vexo {

MeetingTranslationTarget meetingTranslationResolvedTarget(std::optional<MeetingTranslationTarget> disabled,
                                                          MeetingTranslationTarget wanted)
{
    if (!disabled || *disabled != wanted)
        return wanted;
    for (MeetingTranslationTarget target : meetingTranslationTargets())
        if (target != *disabled)
            return target;
    return wanted;
}

QString meetingTranslationTargetLabel(const S &s, MeetingTranslationTarget target)
{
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
    return {};
}

QString meetingTranslationLabeled(const S &s, MeetingTranslationTarget target)
{
    switch (target) {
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
    return {};
}

QString meetingTranslationLabeledFromApiCode(const S &s, const std::optional<QString> &code,
                                             MeetingTranslationTarget fallback)
{
    return meetingTranslationLabeled(s, tryParseMeetingTranslationTarget(code).value_or(fallback));
}

QString meetingTranslationDetectedSourceLabel(const S &s, std::optional<MeetingTranslationTarget> detectedSource)
{
    if (!detectedSource)
        return s.meetingTranslationSourceAuto();
    return s.meetingTranslationDetectedPrefix() + meetingTranslationTargetLabel(s, *detectedSource);
}

QString meetingTranslationDirectionLabel(const S &s, MeetingTranslationTarget target,
                                         std::optional<MeetingTranslationTarget> detectedSource)
{
    return meetingTranslationDetectedSourceLabel(s, detectedSource) + QStringLiteral(" → ")
        + meetingTranslationTargetLabel(s, target);
}

QString meetingTranslationErrorBannerTitle(const S &s, const QString &message)
{
    const QString trimmed = message.trimmed();
    const QString generic = s.meetingTranslationFailed();
    if (!trimmed.isEmpty() && trimmed != generic)
        return s.meetingTranslationFailedWithDetail(trimmed);
    return generic;
}

} // namespace vexo
