/*
 * Gives raw JSON text to AppUpdateRepository::readAnswer, with no gateway or HTTP client, to fix
 * how numbers, broken characters and values of the wrong kind are read. Text is used instead of
 * built objects because the spelling matters: 1 and 1.0 give different results. Most cases go
 * through answer(), which parses the text and passes on the root, and the tests then look at the
 * release or the error text.
 */
#include "services/core/app_update.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Text that does not parse is recorded as a failure and then read as an absent body, so the
// missing tree is not dereferenced. The tree is local, so its root is read before the function
// ends.
AppUpdateFetch answer(const QByteArray &json)
{
    const std::optional<json::WireTree> tree = json::WireTree::parse(json);
    EXPECT_TRUE(tree) << json.constData();
    return AppUpdateRepository::readAnswer(tree ? std::optional(tree->root()) : std::nullopt);
}

} // namespace

// Codes, messages and texts sent as JSON numbers read as the number written, not through double.
TEST(AppUpdateTextTest, NumericCodesAndMessagesKeepTheirExactText)
{
    // 9007199254740993 is 2^53 + 1, and a double would turn it into 9007199254740992. 1e21 comes
    // out as 1e+21, so the value is kept although the spelling changes. A null code counts as no
    // code.
    const struct
    {
        const char *body;
        const char *error;
    } cases[] = {
        {R"({"resCode":9007199254740993})", "AppUpdateException: Request failed: 9007199254740993"},
        {R"({"resCode":-1})", "AppUpdateException: Request failed: -1"},
        {R"({"resCode":0.1})", "AppUpdateException: Request failed: 0.1"},
        {R"({"resCode":1e21})", "AppUpdateException: Request failed: 1e+21"},
        {R"({"resCode":500,"resMessage":1734249600123})", "AppUpdateException: 1734249600123"},
        {R"({"resCode":500,"resMessage":-0.25})", "AppUpdateException: -0.25"},
        {R"({"resCode":null})", "AppUpdateException: Request failed: UNKNOWN"},
    };
    for (const auto &c : cases) {
        const AppUpdateFetch fetch = answer(c.body);
        EXPECT_FALSE(fetch.release) << c.body;
        EXPECT_EQ(fetch.error, QString::fromLatin1(c.error)) << c.body;
    }
}

TEST(AppUpdateTextTest, NumericSuccessCodesAndReleaseFields)
{
    // The codes are put into the JSON as they stand, so 0 and 200 are sent as numbers and OK as
    // quoted text.
    for (const char *code : {"0", "200", "\"OK\""}) {
        const AppUpdateFetch fetch = answer(QByteArray(R"({"resCode":)") + code + R"(,"resContent":{"hasUpdate":false}})");
        ASSERT_TRUE(fetch.release) << code;
        EXPECT_TRUE(fetch.error.isEmpty()) << code;
    }

    const AppUpdateFetch fetch = answer(R"({"resCode":0,"resContent":{"hasUpdate":1,"title":9007199254740993,)"
                                        R"("description":0.1,"downloadUrl":"https://example.com/vexo.exe","backupUrl":null}})");
    ASSERT_TRUE(fetch.release);
    EXPECT_TRUE(fetch.release->hasUpdate) << "1 reads as true";
    EXPECT_EQ(fetch.release->title, QStringLiteral("9007199254740993"));
    EXPECT_EQ(fetch.release->description, QStringLiteral("0.1"));
    // A null address reads as absent, not as the text "null".
    EXPECT_FALSE(fetch.release->backupUrl);
}

// One bad character in a release note must not cost the whole answer; a truth value sent as a real is
// not the text "1".
TEST(AppUpdateTextTest, CutEmojiAndRealTruthValues)
{
    const AppUpdateFetch cut = answer(R"({"resCode":"OK","resContent":{"hasUpdate":true,"title":"新版本\ud83d",)"
                                      R"("downloadUrl":"https://example.com/vexo.exe"}})");
    ASSERT_TRUE(cut.release) << cut.error.toStdString();
    EXPECT_EQ(cut.release->title, QStringLiteral("新版本") + QChar(0xFFFD));

    // The real 1.0 does not read as true, although the integer 1 does. With hasUpdate false the
    // missing address is no error, and " FORCE " is matched without its blanks and capitals.
    const AppUpdateFetch real = answer(R"({"resCode":"OK","resContent":{"hasUpdate":1.0,"updateType":" FORCE "}})");
    ASSERT_TRUE(real.release);
    EXPECT_FALSE(real.release->hasUpdate);
    EXPECT_EQ(real.release->updateType, AppUpdateType::force);

    // No body and a body without usable JSON are told apart: the first gives "Empty response", the
    // second an unknown code.
    EXPECT_EQ(AppUpdateRepository::readAnswer(std::nullopt).error, QStringLiteral("AppUpdateException: Empty response"));
    EXPECT_EQ(AppUpdateRepository::readAnswer(json::WireValue()).error,
              QStringLiteral("AppUpdateException: Request failed: UNKNOWN"))
        << "a body that is not JSON is an answer without a code";
}
