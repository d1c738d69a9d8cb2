/*
 * Pins down which engine values have a text form: strings, booleans and numbers do, while null,
 * bytes, lists and maps give an empty optional.
 */
#include "common/standard_value_text.h"

#include <gtest/gtest.h>

using namespace vexo;
using engine::StandardValue;

TEST(StandardValueText, ScalarsReadAsText)
{
    struct Case { StandardValue value; const char *text; };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through double would
    // change its last digit. Strings keep their outer spaces.
    const Case cases[] = {
        {StandardValue(" zh_CN "), " zh_CN "}, {StandardValue(""), ""}, {StandardValue(true), "true"},
        {StandardValue(false), "false"}, {StandardValue(std::int32_t(-7)), "-7"},
        {StandardValue(std::int64_t(9007199254740993)), "9007199254740993"},
        {StandardValue(2.0), "2.0"}, {StandardValue(12.5), "12.5"}, {StandardValue(1e-7), "1e-7"},
    };
    for (const Case &c : cases) {
        const std::optional<QString> text = standardValueText(c.value);
        // An empty string still counts as a text, unlike no value.
        ASSERT_TRUE(text.has_value()) << c.text;
        EXPECT_EQ(*text, QString::fromUtf8(c.text));
    }
}

TEST(StandardValueText, NullBytesAndContainersHaveNone)
{
    for (const StandardValue &value : {StandardValue(), StandardValue(QByteArray("abc")),
                                       StandardValue(engine::ValueList{StandardValue("a")}),
                                       StandardValue(engine::ValueMap{{StandardValue("k"), StandardValue("v")}})})
        EXPECT_FALSE(standardValueText(value).has_value()) << value.debugText().toStdString();
}
