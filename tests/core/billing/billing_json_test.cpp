/*
 * Pins down how loosely typed billing JSON becomes texts, numbers, timestamps, flags and
 * enumeration values. A table row holds a JSON literal, which valueOf wraps in an object and sends
 * through json::parseWire, so the readers work on a parsed QCborValue. That one value then goes to
 * all the readers of its test, which shows side by side how their rules differ for the same input.
 * Where a local time is involved, a ScopedTimeZone has to be in place before the value is read.
 */
#include "common/json_wire.h"
#include "models/billing_enums.h"
#include "models/billing_json.h"
#include "tests/support/scoped_time_zone.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {


// The value of {"v": <json>}; "" stands for the key left out.
QCborValue valueOf(const char *json)
{
    // Undefined is what a QCborMap lookup gives for a missing key, so this covers an absent field
    // as distinct from a JSON null.
    if (!*json)
        return QCborValue(QCborValue::Undefined);
    const std::optional<QCborValue> parsed = json::parseWire(QByteArray("{\"v\":") + json + "}");
    // ASSERT_TRUE cannot be used in a function that returns a value, so a bad literal is reported
    // here and the test goes on with an undefined value instead of dereferencing an empty
    // optional.
    EXPECT_TRUE(parsed) << json;
    return parsed ? parsed->toMap().value(QLatin1String("v")) : QCborValue();
}

// Marks "no value" in the tables, so their columns can stay plain integers. Zero and negative
// numbers would not do, as they are real expected results: "-5" must read as -5.
constexpr qint64 kNone = std::numeric_limits<qint64>::min();

// Turns the marker back into nullopt for comparison with the optional results; a 0 stays a present
// value.
std::optional<qint64> opt(qint64 v)
{
    return v == kNone ? std::nullopt : std::optional<qint64>(v);
}

TEST(BillingJsonTest, EveryCoercionRuleReadsItsTableOfValues)
{
    // Needed by the row without an offset: 16:00 in Shanghai (UTC+8) is 08:00 UTC, the same
    // instant as the two rows before it.
    ScopedTimeZone zone("Asia/Shanghai");
    const struct
    {
        const char *json;
        // Trimmed text for JSON strings; numbers, booleans and containers give an empty text and
        // are not converted.
        const char *text;
        qint64 asInt; // fallback 7
        // Absent and null give no value, but input that is present and unreadable gives 0, where
        // asInt would return its fallback.
        qint64 nullableInt;
        // Reads decimal and exponent texts that the integer readers refuse ("1e3" is 1000), yet
        // gives 0 for "0x1F", which they read as 31.
        double asNum;
        // Zero and negative numbers give no time. Fractions are cut off here while asInt rounds
        // them: 2.5 becomes 2000 ms but the integer 3, and 1700000000.9 stays at second
        // 1700000000.
        qint64 timestamp;
        // Holds for the JSON literal true alone; the text "true" does not count.
        bool trueOnly;
        // False for the JSON literal false alone, so a missing flag, a null or the text "false"
        // all read as true.
        bool falseOnly;
    } cases[] = {
        // json                 text     asInt  nullable  asNum   timestamp            true   false
        {"", "", 7, kNone, 0, kNone, false, true},
        {"null", "", 7, kNone, 0, kNone, false, true},
        {R"("  pro ")", "pro", 7, 0, 0, kNone, false, true},
        {"3", "", 3, 3, 3, 3000, false, true},
        {"2.5", "", 3, 3, 2.5, 2000, false, true},
        {"-2.5", "", -3, -3, -2.5, kNone, false, true},
        {"2.4", "", 2, 2, 2.4, 2000, false, true},
        {R"("3")", "3", 3, 3, 3, 3000, false, true},
        {R"(" 12 ")", "12", 12, 12, 12, 12000, false, true},
        {R"("010")", "010", 10, 10, 10, 10000, false, true}, // never octal
        {R"("0x1F")", "0x1F", 31, 31, 0, 31000, false, true},
        {R"("-4")", "-4", -4, -4, -4, kNone, false, true},
        {R"("2.5")", "2.5", 7, 0, 2.5, kNone, false, true},
        {R"("1e3")", "1e3", 7, 0, 1000, kNone, false, true},
        {R"("abc")", "abc", 7, 0, 0, kNone, false, true},
        {R"("")", "", 7, 0, 0, kNone, false, true},
        {"true", "", 7, 0, 0, kNone, true, true},
        {"false", "", 7, 0, 0, kNone, false, false},
        {R"("true")", "true", 7, 0, 0, kNone, false, true},
        {R"("false")", "false", 7, 0, 0, kNone, false, true},
        {"{}", "", 7, 0, 0, kNone, false, true},
        {"[1]", "", 7, 0, 0, kNone, false, true},
        {"0", "", 0, 0, 0, kNone, false, true},
        {"-5", "", -5, -5, -5, kNone, false, true},
        // The epoch rule: up to 99,999,999,999 seconds, above that milliseconds.
        {"1700000000", "", 1700000000, 1700000000, 1700000000, 1700000000000, false, true},
        {"1700000000000", "", 1700000000000, 1700000000000, 1700000000000, 1700000000000, false, true},
        {R"("1700000000")", "1700000000", 1700000000, 1700000000, 1700000000, 1700000000000, false, true},
        {"99999999999", "", 99999999999, 99999999999, 99999999999, 99999999999000, false, true},
        {"100000000000", "", 100000000000, 100000000000, 100000000000, 100000000000, false, true},
        {"1700000000.9", "", 1700000001, 1700000001, 1700000000.9, 1700000000000, false, true},
        // ISO-8601 texts are instants, without the epoch rule; without a zone they are local time.
        {R"("2026-12-17T08:00:00Z")", "2026-12-17T08:00:00Z", 7, 0, 0, 1797494400000, false, true},
        {R"("2026-12-17T16:00:00+08:00")", "2026-12-17T16:00:00+08:00", 7, 0, 0, 1797494400000, false, true},
        {R"("2026-12-17T16:00:00")", "2026-12-17T16:00:00", 7, 0, 0, 1797494400000, false, true},
        {R"("yesterday")", "yesterday", 7, 0, 0, kNone, false, true},
    };
    for (const auto &c : cases) {
        const QCborValue v = valueOf(c.json);
        EXPECT_EQ(billing::text(v), QString::fromUtf8(c.text)) << c.json;
        // An empty result means no value here, whether the key was absent, the value was not a
        // string or the string itself was empty.
        EXPECT_EQ(billing::nullableText(v), *c.text ? std::optional<QString>(QString::fromUtf8(c.text)) : std::nullopt)
            << c.json;
        // A fallback other than 0 lets the table tell a real 0 from a value that could not be
        // read.
        EXPECT_EQ(billing::asInt(v, 7), c.asInt) << c.json;
        EXPECT_EQ(billing::nullableInt(v), opt(c.nullableInt)) << c.json;
        EXPECT_DOUBLE_EQ(billing::asNum(v), c.asNum) << c.json;
        EXPECT_EQ(billing::asTimestampMs(v), opt(c.timestamp)) << c.json;
        EXPECT_EQ(billing::trueOnly(v), c.trueOnly) << c.json;
        EXPECT_EQ(billing::falseOnly(v), c.falseOnly) << c.json;
    }
}

TEST(BillingJsonTest, ALocalIsoTimeFollowsTheZoneItIsReadIn)
{
    // Parsed once, outside both zones, so a difference between the results can come only from the
    // moment of reading.
    const QCborValue v = valueOf(R"("2026-12-17T16:00:00")");
    std::optional<qint64> shanghai;
    std::optional<qint64> utc;
    {
        ScopedTimeZone zone("Asia/Shanghai");
        shanghai = billing::asTimestampMs(v);
    }
    {
        ScopedTimeZone zone("UTC");
        utc = billing::asTimestampMs(v);
    }
    // Both results are dereferenced below, so the test must stop here if either is missing.
    ASSERT_TRUE(shanghai && utc);
    // 16:00 in Shanghai is 08:00 UTC and 16:00 in UTC comes eight hours later, a gap of 28,800,000
    // ms.
    EXPECT_EQ(*utc - *shanghai, 8 * 3600 * 1000);
}

TEST(BillingJsonTest, EnumerationWordsAreTrimmedUpperCasedAndFallBackAsEachAsks)
{
    // One word goes to all six parsers, so a row also checks that the parsers it does not belong
    // to fall back.
    const struct
    {
        const char *json;
        // An unreadable plan counts as free, and a word has to match as a whole: "PLUS_X" is not
        // taken for plus.
        BillingPlanCode plan;
        // Cycle, ability and add-on have no default member to fall back to, so an unknown word
        // leaves them empty.
        std::optional<BillingCycle> cycle;
        std::optional<BillingAbilityCode> ability;
        std::optional<BillingAddonType> addon;
        BillingTrialTimelineType timeline;
        BillingInvoiceStatus invoice;
    } cases[] = {
        {R"(" plus ")", BillingPlanCode::plus, {}, {}, {}, BillingTrialTimelineType::unknown, BillingInvoiceStatus::none},
        {R"("Max")", BillingPlanCode::max, {}, {}, {}, BillingTrialTimelineType::unknown, BillingInvoiceStatus::none},
        {R"("FREE")", BillingPlanCode::free, {}, {}, {}, BillingTrialTimelineType::unknown, BillingInvoiceStatus::none},
        {R"("yearly")", BillingPlanCode::free, BillingCycle::yearly, {}, {}, BillingTrialTimelineType::unknown,
         BillingInvoiceStatus::none},
        {R"("QUARTERLY ")", BillingPlanCode::free, BillingCycle::quarterly, {}, {}, BillingTrialTimelineType::unknown,
         BillingInvoiceStatus::none},
        {R"("meeting_recording")", BillingPlanCode::free, {}, BillingAbilityCode::meetingRecording, {},
         BillingTrialTimelineType::unknown, BillingInvoiceStatus::none},
        {R"("cloud_storage")", BillingPlanCode::free, {}, {}, BillingAddonType::cloudStorage,
         BillingTrialTimelineType::unknown, BillingInvoiceStatus::none},
        {R"("end")", BillingPlanCode::free, {}, {}, {}, BillingTrialTimelineType::end, BillingInvoiceStatus::none},
        {R"("pending")", BillingPlanCode::free, {}, {}, {}, BillingTrialTimelineType::unknown,
         BillingInvoiceStatus::pending},
        {"null", BillingPlanCode::free, {}, {}, {}, BillingTrialTimelineType::unknown, BillingInvoiceStatus::none},
        {"", BillingPlanCode::free, {}, {}, {}, BillingTrialTimelineType::unknown, BillingInvoiceStatus::none},
        {"1", BillingPlanCode::free, {}, {}, {}, BillingTrialTimelineType::unknown, BillingInvoiceStatus::none},
        {R"("PLUS_X")", BillingPlanCode::free, {}, {}, {}, BillingTrialTimelineType::unknown, BillingInvoiceStatus::none},
    };
    for (const auto &c : cases) {
        const QCborValue v = valueOf(c.json);
        EXPECT_EQ(parseBillingPlanCode(v), c.plan) << c.json;
        EXPECT_EQ(parseBillingCycle(v), c.cycle) << c.json;
        EXPECT_EQ(parseBillingAbilityCode(v), c.ability) << c.json;
        EXPECT_EQ(parseBillingAddonType(v), c.addon) << c.json;
        EXPECT_EQ(parseBillingTrialTimelineType(v), c.timeline) << c.json;
        EXPECT_EQ(parseBillingInvoiceStatus(v), c.invoice) << c.json;
    }
    EXPECT_EQ(parseBillingProductType(valueOf(R"(" addon")")), BillingProductType::addon);
    EXPECT_EQ(parseBillingChargeType(valueOf(R"("upgrade_prorate")")), BillingChargeType::upgradeProrate);
    // Blank text trims to nothing and is treated like a missing channel.
    EXPECT_EQ(parseBillingPayChannel(valueOf(R"("  ")")), std::nullopt);
    EXPECT_EQ(billingPlanLabel(BillingPlanCode::pro), "Pro");
}

} // namespace
} // namespace vexo::test
