/*
 * Covers the path from extracted onboarding fields to what gets saved. A parsed extraction is
 * merged into a review, whose rows can be edited, confirmed or replaced by a later merge, and the
 * confirmed rows are then read back as key and value pairs. Rows are addressed by position, so the
 * order of the merged fields matters to the tests.
 */
#include "services/onboarding/onboarding_extraction_review.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

OnboardingExtraction extraction(QList<OnboardingExtractedField> fields, QStringList questions = {})
{
    return OnboardingExtraction{std::move(fields), std::move(questions)};
}

TEST(OnboardingExtractionTest, FieldsNeedAKeyAndAValueAndQuestionsAreTexts)
{
    const OnboardingExtraction parsed = OnboardingExtraction::fromJson(QJsonDocument::fromJson(R"({
        "fields": [{"key": " company ", "value": " 示例科技 "}, {"key": "", "value": "x"}, {"key": "role", "value": ""},
                   {"key": "role", "value": 3}, "stray"],
        "questions": ["你最近在推进哪些项目？", "", "  "]
    })").object());
    // The first role has an empty value and is dropped, so the second one stands, with its number
    // read as "3". Keys and values are trimmed, and the stray string is ignored.
    EXPECT_EQ(parsed.fields, (QList<OnboardingExtractedField>{{"company", "示例科技"}, {"role", "3"}}));
    EXPECT_EQ(parsed.questions, QStringList{QStringLiteral("你最近在推进哪些项目？")});
    EXPECT_TRUE(OnboardingExtraction::fromJson({}).fields.isEmpty());
}

TEST(OnboardingExtractionReviewTest, AnAnswerReplacesAKeyAlreadyShownAndAddsNewOnes)
{
    OnboardingExtractionReview review;
    review.merge(extraction({{"company", "Acme"}, {"role", "PM"}}, {"Which projects?", "Who do you meet?"}));
    // Row 1 is the role. It is unconfirmed before the second merge, so the check below can show
    // that a new value confirms it again.
    review.setConfirmed(1, false);
    review.merge(extraction({{"role", "Lead PM"}, {"project", "Atlas"}}, {"Who do you meet?", "Since when?"}));
    review.answered(QStringLiteral("Which projects?"));

    EXPECT_EQ(review.rows(), (QList<OnboardingReviewRow>{{"company", "Acme", {}, true},
                                                        {"role", "Lead PM", {}, true},
                                                        {"project", "Atlas", {}, true}}))
        << "the replaced row keeps its place and is confirmed again";
    // The question asked in both merges is listed once, and the answered one is gone.
    EXPECT_EQ(review.questions(), (QStringList{"Who do you meet?", "Since when?"}));
}

TEST(OnboardingExtractionReviewTest, AFrequencyAndATimeSaidTogetherAreOneMeetingRow)
{
    const struct
    {
        const char *name;
        QList<OnboardingExtractedField> fields;
        QList<OnboardingReviewRow> rows;
    } cases[] = {
        {"both", {{"meetingTime", "Monday 10:00"}, {"meetingFrequency", "Weekly"}},
         {{"meetingTime", "Monday 10:00", "Weekly", true}}},
        {"time alone", {{"meetingTime", "Monday 10:00"}}, {{"meetingTime", "Monday 10:00", {}, true}}},
        {"frequency alone", {{"meetingFrequency", "Weekly"}}, {{"meetingFrequency", "Weekly", {}, true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh review, because merging adds to the rows already there.
        OnboardingExtractionReview review;
        review.merge(extraction(c.fields));
        EXPECT_EQ(review.rows(), c.rows);
    }
}

TEST(OnboardingExtractionReviewTest, OnlyConfirmedRowsWithTextAreSavedAndAMeetingSavesBothHalves)
{
    OnboardingExtractionReview review;
    review.merge(extraction({{"company", "Acme"}, {"role", "PM"}, {"product", "Vexo"},
                             {"meetingFrequency", "Weekly"}, {"meetingTime", "Monday"}}));
    review.setConfirmed(1, false);
    // Row 2 is the product; blank text keeps it out of the saved fields although it is still
    // confirmed.
    review.setValue(2, QStringLiteral("   "));
    // The single meeting row is split again on saving, frequency first and then time, so five
    // merged fields end as three saved pairs.
    EXPECT_EQ(review.confirmedFields(), (QList<std::pair<QString, QString>>{
                                            {"company", "Acme"}, {"meetingFrequency", "Weekly"}, {"meetingTime", "Monday"}}));
    EXPECT_EQ(review.confirmedValue(QStringLiteral("company")), QStringLiteral("Acme"));
    EXPECT_EQ(review.confirmedValue(QStringLiteral("role")), QString()) << "unconfirmed";
}

} // namespace
