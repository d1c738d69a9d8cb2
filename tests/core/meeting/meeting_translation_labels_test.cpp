/*
 * Checks how meeting translation targets become text for the user, and which target is chosen when
 * one of them is ruled out. Expected strings are built from the same string object that is passed
 * to the functions, so the tests pin composition and choice of string, not wording. Codes that
 * arrive with segments go in as raw text and come out as a target's label, with a target supplied
 * by the caller as the fallback.
 */
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "services/meeting/meeting_translation_labels.h"

#include <QSet>

#include <gtest/gtest.h>

namespace vexo {
namespace {

class MeetingTranslationLabelsTest : public ::testing::Test
{
protected:
    MeetingTranslationLabelsTest() { facility.setCurrentLocaleName(QStringLiteral("en_US")); }
    MessageFacility facility;
    // Must stay declared after facility, because members are initialised in declaration order and
    // this one calls into it.
    S s = facility.current();
};

TEST_F(MeetingTranslationLabelsTest, TheDisabledLanguageIsNeverTheStart)
{
    using T = MeetingTranslationTarget;
    EXPECT_EQ(meetingTranslationResolvedTarget(std::nullopt, T::jaJP), T::jaJP);
    EXPECT_EQ(meetingTranslationResolvedTarget(T::enUS, T::jaJP), T::jaJP);
    // The second argument wins unless it equals the first. A clash moves to zhCN, and a clash on
    // zhCN itself moves to enUS, so the result differs from the first argument in all four cases.
    EXPECT_EQ(meetingTranslationResolvedTarget(T::jaJP, T::jaJP), T::zhCN);
    EXPECT_EQ(meetingTranslationResolvedTarget(T::zhCN, T::zhCN), T::enUS);
}

TEST_F(MeetingTranslationLabelsTest, LabelsNameTheLanguageAndTheDirection)
{
    EXPECT_EQ(meetingTranslationTargetLabel(s, MeetingTranslationTarget::esMX), s.meetingTranslationLangEs());
    // With the source and layout direction left out, the label uses the automatic source and an
    // arrow pointing right.
    EXPECT_EQ(meetingTranslationDirectionLabel(s, MeetingTranslationTarget::enUS),
              s.meetingTranslationSourceAuto() + QStringLiteral(" → ") + s.meetingTranslationLangEn());
    // Right-to-left text reads from the right, so its arrow points left, to the target; marks hold
    // the arrow in the right-to-left flow.
    EXPECT_EQ(meetingTranslationDirectionLabel(s, MeetingTranslationTarget::enUS, std::nullopt, Qt::RightToLeft),
              s.meetingTranslationSourceAuto() + QStringLiteral(" \u200F←\u200F ") + s.meetingTranslationLangEn());
    EXPECT_EQ(meetingTranslationDetectedSourceLabel(s, MeetingTranslationTarget::jaJP),
              s.meetingTranslationDetectedPrefix() + s.meetingTranslationLangJa());
    // Every language has a name and a translation label of its own.
    QStringList names, labeled;
    for (MeetingTranslationTarget target : meetingTranslationTargets()) {
        names << meetingTranslationTargetLabel(s, target);
        labeled << meetingTranslationLabeled(s, target);
    }
    // A set drops duplicates, so ten targets sharing one name would give 9 here.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 10);
    EXPECT_EQ(QSet<QString>(labeled.begin(), labeled.end()).size(), 10);
}

TEST_F(MeetingTranslationLabelsTest, SegmentCodesInAnySpellingAndUnknownOnes)
{
    const QString english = meetingTranslationLabeled(s, MeetingTranslationTarget::enUS);
    // The fallback is Japanese on purpose: a spelling that failed to parse would yield the
    // Japanese label and not match.
    for (const char *code : {"en-US", "EN_us", " en-us "})
        EXPECT_EQ(meetingTranslationLabeledFromApiCode(s, QString::fromLatin1(code), MeetingTranslationTarget::jaJP),
                  english)
            << code;
    const QString fallback = meetingTranslationLabeled(s, MeetingTranslationTarget::koKR);
    EXPECT_EQ(meetingTranslationLabeledFromApiCode(s, QStringLiteral("xx-YY"), MeetingTranslationTarget::koKR), fallback);
    EXPECT_EQ(meetingTranslationLabeledFromApiCode(s, std::nullopt, MeetingTranslationTarget::koKR), fallback);
}

TEST_F(MeetingTranslationLabelsTest, ErrorTitleAddsOnlyWordsThatSayMore)
{
    const QString generic = s.meetingTranslationFailed();
    EXPECT_EQ(meetingTranslationErrorBannerTitle(s, QStringLiteral("   ")), generic);
    // The detail is trimmed before it is compared, so a blank one or a repeat of the generic title
    // adds nothing.
    EXPECT_EQ(meetingTranslationErrorBannerTitle(s, QStringLiteral(" ") + generic + QStringLiteral(" ")), generic);
    EXPECT_EQ(meetingTranslationErrorBannerTitle(s, QStringLiteral(" quota exceeded ")),
              s.meetingTranslationFailedWithDetail(QStringLiteral("quota exceeded")));
}

} // namespace
} // namespace vexo
