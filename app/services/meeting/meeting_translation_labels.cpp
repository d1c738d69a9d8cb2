#include "services/meeting/meeting_translation_labels.h"

namespace vexo {

QString meetingTranslationLabeled(const S &s, MeetingTranslationTarget target)
{
    using T = MeetingTranslationTarget;
    switch (target) {
    case T::zhCN: return s.meetingTranslationLabeledZh();
    case T::enUS: return s.meetingTranslationLabeledEn();
    case T::jaJP: return s.meetingTranslationLabeledJa();
    case T::koKR: return s.meetingTranslationLabeledKo();
    case T::thTH: return s.meetingTranslationLabeledTh();
    case T::viVN: return s.meetingTranslationLabeledVi();
    case T::filPH: return s.meetingTranslationLabeledFil();
    case T::idID: return s.meetingTranslationLabeledId();
    case T::esMX: return s.meetingTranslationLabeledEs();
    case T::arAE: return s.meetingTranslationLabeledAr();
    }
    return s.meetingTranslationLabeledEn();
}

QString meetingTranslationLabeledFromApiCode(const S &s, const std::optional<QString> &code, MeetingTranslationTarget fallback)
{
    return meetingTranslationLabeled(s, tryParseMeetingTranslationTarget(code).value_or(fallback));
}

QString meetingTranslationTargetLabel(const S &s, MeetingTranslationTarget target)
{
    using T = MeetingTranslationTarget;
    switch (target) {
    case T::zhCN: return s.meetingTranslationLangZh();
    case T::enUS: return s.meetingTranslationLangEn();
    case T::jaJP: return s.meetingTranslationLangJa();
    case T::koKR: return s.meetingTranslationLangKo();
    case T::thTH: return s.meetingTranslationLangTh();
    case T::viVN: return s.meetingTranslationLangVi();
    case T::filPH: return s.meetingTranslationLangFil();
    case T::idID: return s.meetingTranslationLangId();
    case T::esMX: return s.meetingTranslationLangEs();
    case T::arAE: return s.meetingTranslationLangAr();
    }
    return s.meetingTranslationLangEn();
}

QString meetingTranslationDirectionLabel(const S &s, MeetingTranslationTarget target,
                                         std::optional<MeetingTranslationTarget> detectedSource)
{
    const QString source = detectedSource ? s.meetingTranslationDetectedPrefix() + meetingTranslationTargetLabel(s, *detectedSource)
                                          : s.meetingTranslationSourceAuto();
    return source + QStringLiteral(" → ") + meetingTranslationTargetLabel(s, target);
}

QString meetingTranslationErrorBannerTitle(const S &s, const QString &message)
{
    const QString trimmed = message.trimmed();
    if (!trimmed.isEmpty() && trimmed != s.meetingTranslationFailed())
        return s.meetingTranslationFailedWithDetail(trimmed);
    return s.meetingTranslationFailed();
}

} // namespace vexo
