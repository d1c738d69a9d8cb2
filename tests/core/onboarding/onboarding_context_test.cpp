/*
 * Covers how onboarding data is read and written and when the first onboarding is due. JSON goes
 * into the context reader, a filled profile goes out as JSON, and the last test feeds a context
 * state and a dismissal flag to the function that decides. Most cases sit in tables, and the trace
 * added per case names the one that failed.
 */
#include "providers/onboarding_providers.h"
#include "services/onboarding/onboarding_service.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

TEST(ProfileOnboardingContextTest, OnlyTheJsonTrueCountsAsCompleted)
{
    const struct
    {
        const char *json;
        bool completed;
    } cases[] = {
        {R"({"completed": true})", true},   {R"({"completed": false})", false}, {R"({"completed": "true"})", false},
        {R"({"completed": 1})", false},     {R"({"completed": null})", false},  {R"({})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ProfileOnboardingContext::fromJson(QJsonDocument::fromJson(c.json).object()).completed, c.completed);
    }
}

TEST(ProfileOnboardingContextTest, IndustriesComeAsCodesOrObjectsAndEmptyCodesAreDropped)
{
    const auto context = ProfileOnboardingContext::fromJson(QJsonDocument::fromJson(
        R"({"industries": ["hr", {"code": " legal ", "name": "法务"}, {"name": "无代码"}, "", 7]})").object());
    // Five entries give three results. A bare code gets an empty name, " legal " is trimmed, and
    // the number 7 becomes the text "7". The object without a code and the empty string are
    // dropped.
    const QList<OnboardingIndustry> expected{{"hr", ""}, {"legal", "法务"}, {"7", ""}};
    EXPECT_EQ(context.industries, expected);
}

TEST(OnboardingProfileTest, EmptyDetailsStayOutAndTextIsTrimmed)
{
    OnboardingProfile profile;
    profile.industry = QStringLiteral("other");
    profile.company = QStringLiteral("  Acme ");
    profile.details = {{"field1", " 规划 "}, {"field2", "   "}, {"term", "OTA"}};
    // The blank field2 is left out instead of being written as an empty text, and the kept values
    // lose their outer spaces.
    EXPECT_EQ(profile.toJson(), (QJsonObject{{"industry", "other"},
                                             {"company", "Acme"},
                                             {"fields", QJsonObject{{"field1", "规划"}, {"term", "OTA"}}}}));
}

TEST(FirstOnboardingNeedTest, FollowsTheContextUnlessDismissed)
{
    using Context = ProfileOnboardingContextNotifier::State;
    using CtxStatus = ProfileOnboardingContextNotifier::Status;
    using Need = NeedsFirstOnboardingNotifier::Status;
    const ProfileOnboardingContext open{false, {}};
    const ProfileOnboardingContext done{true, {}};
    const struct
    {
        const char *name;
        Context context;
        bool dismissed;
        Need status;
        std::optional<bool> value;
    } cases[] = {
        {"not completed", {CtxStatus::data, open}, false, Need::data, true},
        {"completed", {CtxStatus::data, done}, false, Need::data, false},
        {"no context in the answer", {CtxStatus::data, std::nullopt}, false, Need::data, false},
        {"dismissed this sign-in", {CtxStatus::data, open}, true, Need::data, false},
        {"loading", {CtxStatus::loading, std::nullopt}, false, Need::loading, std::nullopt},
        {"failed", {CtxStatus::error, std::nullopt}, false, Need::error, std::nullopt},
        {"failed but dismissed", {CtxStatus::error, std::nullopt}, true, Need::data, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Dismissal is the stronger input: it turns an open context, and even a failed one, into a
        // plain false. Without it, loading and error pass through with no value, and an answer
        // that has no context counts as no need.
        const auto need = firstOnboardingNeed(c.context, c.dismissed);
        EXPECT_EQ(need.status, c.status);
        EXPECT_EQ(need.value, c.value);
    }
}

} // namespace
