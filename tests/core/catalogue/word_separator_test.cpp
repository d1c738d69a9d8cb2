/*
 * Fixes what goes between two text fragments when they are joined: one blank or nothing. The cases
 * cover blanks already present, punctuation, scripts written without blanks between words, mixed
 * scripts and an empty side. One loop passes both fragments to wordSeparator() and compares the
 * answer.
 */
#include "i18n/word_separator.h"

#include <gtest/gtest.h>

using namespace vexo;

TEST(WordSeparator, SpacesWordsOnlyWhereTheLanguageDoes)
{
    struct Case
    {
        const char *label;
        QString before;
        QString after;
        const char *separator;
    };
    // The script on both sides counts: Thai next to Thai gets no blank, Thai next to Latin gets
    // one, and Chinese next to Latin gets none. For Arabic the last letter is not enough to decide
    // by: the conjunction standing alone joins the next word, but a longer word ending in the same
    // letter is followed by a blank.
    const Case cases[] = {
        { "two English words", QStringLiteral("agree to"), QStringLiteral("Terms of Service"), " " },
        { "a fragment ending in a blank", QStringLiteral("I agree to the "), QStringLiteral("Terms"), "" },
        { "a fragment opening with a blank", QStringLiteral("Privacy Policy"), QStringLiteral(" and "), "" },
        { "a comma after a word", QStringLiteral("Terms of Service"), QStringLiteral(", "), "" },
        { "a closing mark after a word", QStringLiteral("Policy"), QStringLiteral("."), "" },
        { "Chinese on both sides", QStringLiteral("我已阅读并同意"), QStringLiteral("服务协议"), "" },
        { "Chinese then Latin", QStringLiteral("同意"), QStringLiteral("Vexo"), "" },
        { "Latin then Chinese", QStringLiteral("Vexo"), QStringLiteral("服务"), "" },
        { "Japanese kana", QStringLiteral("同意します"), QStringLiteral("利用規約"), "" },
        { "full-width punctuation", QStringLiteral("协议"), QStringLiteral("、"), "" },
        { "Korean words", QStringLiteral("동의합니다"), QStringLiteral("서비스 약관"), " " },
        { "Thai on both sides", QStringLiteral("ฉันได้อ่านและยอมรับ"), QStringLiteral("ข้อกำหนด"), "" },
        { "the Thai joiner", QStringLiteral("นโยบายความเป็นส่วนตัว"), QStringLiteral("และ"), "" },
        { "Thai then Latin", QStringLiteral("ยอมรับ"), QStringLiteral("Vexo"), " " },
        { "Latin then Thai", QStringLiteral("Vexo"), QStringLiteral("ยอมรับ"), " " },
        { "Arabic words", QStringLiteral("قرأت وأوافق على"), QStringLiteral("شروط الخدمة"), " " },
        { "the Arabic conjunction", QStringLiteral("و"), QStringLiteral("سياسة الخصوصية"), "" },
        { "a word before the conjunction", QStringLiteral("سياسة الخصوصية"), QStringLiteral("و"), " " },
        { "an Arabic word ending in the same letter", QStringLiteral("نحو"), QStringLiteral("سياسة"), " " },
        { "nothing before", QString(), QStringLiteral("Terms"), "" },
        { "nothing after", QStringLiteral("Terms"), QString(), "" },
    };
    // The label is printed because the two separators, a blank and an empty string, say little in
    // a failure message.
    for (const Case &c : cases)
        EXPECT_EQ(wordSeparator(c.before, c.after), QString::fromLatin1(c.separator)) << c.label;
}
