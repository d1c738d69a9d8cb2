/*
 * Checks how a memory item's loosely keyed JSON becomes plain text fields, and how its source and
 * dimension are then shown. The field cases parse a literal and compare the whole MemoryItemFields
 * value, so a change to one fallback shows even where another field was meant. The label checks
 * take their expected text from the same S the helpers receive.
 */
#include "services/settings/memory_item_fields.h"

#include "generated/l10n.h"
#include "i18n/message_facility.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object, so a typo
// in a case behaves like the {} case.
QJsonObject memoryFieldsJson(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Null counts as absent but an empty string as present: in the third case the null itemId gives
// way to "b", while the empty dimension_label still beats memoryFieldName "x".
TEST(MemoryItemFields, EachFieldTakesTheFirstKeyPresent)
{
    const struct
    {
        const char *json;
        MemoryItemFields fields;
    } cases[] = {
        {R"({"itemId":"a","item_id":"b","dimensionLabel":"习惯","memoryFieldName":"habit","content":"早起"})",
         {"a", "习惯", "早起", "", "", ""}},
        {R"({"item_id":7,"memory_field_name":"goal","created_at":"2026-12-01"})",
         {"7", "goal", "", "2026-12-01", "", "2026-12-01"}},
        {R"({"itemId":null,"item_id":"b","dimension_label":"","memoryFieldName":"x"})", {"b", "", "", "", "", ""}},
        // The basis map gives the source and record time; the record time falls back to the time.
        {R"({"itemId":"a","time":"T","sourceLabel":"own","generationBasis":{"sourceLabel":"会议"}})",
         {"a", "", "", "T", "会议", "T"}},
        {R"({"itemId":"a","recordTime":"R","generationBasis":{"source":"对话","record_time":"B"}})",
         {"a", "", "", "R", "对话", "B"}},
        // Not a map: both come from the item.
        {R"({"itemId":"a","source_label":"知识库","record_time":"R2","generationBasis":"text"})",
         {"a", "", "", "R2", "知识库", "R2"}},
        {R"({})", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MemoryItemFields::of(memoryFieldsJson(c.json)), c.fields) << c.json;
}

// Outer spaces go before the prefix is looked for, and letter case matters: "Source: chat" stays
// as it is, while "source: chat" gets a prefix in front.
TEST(MemoryItemFields, TheSourcePrefixIsAddedOnceAndUnknownDimensionsShowAsTheirKey)
{
    const S s;
    const struct
    {
        const char *source;
        const char *shown;
    } cases[] = {
        {"会议纪要", "来源：会议纪要"}, {"  会议纪要  ", "来源：会议纪要"}, {"来源：对话", "来源：对话"},
        {"来源 对话", "来源 对话"},     {"Source: chat", "Source: chat"},   {" 出典：会議", "出典：会議"},
        {"source: chat", "来源：source: chat"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatMemorySource(s, QString::fromUtf8(c.source)), QString::fromUtf8(c.shown)) << c.source;
    EXPECT_EQ(memoryDimensionLabel(s, QString()), s.settingsMemoryFilterAll());
    EXPECT_EQ(memoryDimensionLabel(s, "habit"), s.settingsMemoryDimHabit());
    EXPECT_EQ(memoryDimensionLabel(s, "hobby"), "hobby");
    // Empty text gives the fallback type here, but the filter's "all" label in
    // memoryDimensionLabel.
    EXPECT_EQ(memoryShownType(s, QString()), s.settingsMemoryFallbackType());
    EXPECT_EQ(memoryDimensionKeys().size(), 6);
}

} // namespace
} // namespace vexo
