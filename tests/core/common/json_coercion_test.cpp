/*
 * Pins how JSON values become text, integers, reals, truth values, dates and epoch times, with
 * near-identical rules set side by side where they disagree. In the table tests a row pairs source
 * text with the expected results, and the source is streamed into the failure message so a broken
 * row names itself. JSON source goes through jsonValue to a QCborValue first, so the number kind
 * the parser chose decides much of what follows. The checks are EXPECTs, so one bad row does not
 * hide the rest, and the tests share no state.
 */
#include "common/json_calendar_coercion.h"
#include "common/json_date_time.h"
#include "common/json_read.h"
#include "common/json_text_form.h"

#include "tests/core/models/json_fixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::jsonValue;

TEST(JsonTextForm, PrintsEachValueKindByItsRule)
{
    struct Case { const char *json; const char *text; };
    // Strings keep their blanks, and exponents are rewritten, so 1e21 prints as 1e+21.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: the row fails if integers ever
    // pass through a real on their way to text.
    const Case cases[] = {
        { R"("  padded ")", "  padded " }, { "12", "12" }, { "-7", "-7" }, { "12.5", "12.5" },
        { "0.1", "0.1" }, { "1e-7", "1e-7" }, { "1.5e-7", "1.5e-7" }, { "1e21", "1e+21" },
        { "123456789012.25", "123456789012.25" }, { "true", "true" }, { "false", "false" }, { "null", "null" },
        { "9007199254740993", "9007199254740993" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(json::textForm(jsonValue(c.json)), QString::fromUtf8(c.text)) << c.json;
}

// A real with a whole value still gets ".0", which keeps 2.0 distinguishable from the integer 2
// once it is text.
TEST(JsonTextForm, RealsAlwaysCarryAPoint)
{
    EXPECT_EQ(json::realTextForm(2.0), "2.0");
    EXPECT_EQ(json::realTextForm(12.0), "12.0");
    EXPECT_EQ(json::realTextForm(-0.5), "-0.5");
    EXPECT_EQ(json::realTextForm(1e20), "100000000000000000000.0");
    // The small end of the plain-digit range: 1e-6 is spelled out, while 1e-7 in the table above
    // already takes an exponent.
    EXPECT_EQ(json::realTextForm(1e-6), "0.000001");
}

TEST(JsonTextForm, IntegerAndRealAreToldApartByTheParsedType)
{
    EXPECT_TRUE(json::isInteger(jsonValue("12")));
    EXPECT_FALSE(json::isInteger(jsonValue("12.5")));
    // A quoted number is not an integer by type, even though exactInteger reads 12 from the same
    // value.
    EXPECT_FALSE(json::isInteger(jsonValue(R"("12")")));
}

// What reaches the readers from the wire: a number is an integer only when written without point or
// exponent and inside 64 bits; "12.0", "1.2e1" and "-0.0" stay reals, print as reals and have no
// exact whole-number value.
TEST(JsonTextForm, WireNumbersByParsedKind)
{
    // Zero in the last two columns means either a true zero or no usable value; these readers
    // return a plain number and cannot tell the caller which.
    struct Case { const char *json; bool integer; const char *text; qint64 exact; qint64 truncated; };
    // Truncation goes toward zero, so -1.9 gives -1 and not -2. A real outside 64 bits yields 0
    // instead of the nearest limit: 9223372036854775808 is 2^63, one past the maximum. Its text is
    // 9223372036854776000.0 because just enough digits to identify the double are printed and the
    // rest is filled with zeros.
    const Case cases[] = {
        { "12", true, "12", 12, 12 },
        { R"("12")", false, "12", 12, 12 },
        { "12.0", false, "12.0", 0, 12 },
        { "1.2e1", false, "12.0", 0, 12 },
        { "-0", true, "0", 0, 0 },
        { "-0.0", false, "-0.0", 0, 0 },
        { "12.5", false, "12.5", 0, 12 },
        { "-1.9", false, "-1.9", 0, -1 },
        { "9223372036854775807", true, "9223372036854775807", std::numeric_limits<qint64>::max(),
          std::numeric_limits<qint64>::max() },
        { "-9223372036854775808", true, "-9223372036854775808", std::numeric_limits<qint64>::min(),
          std::numeric_limits<qint64>::min() },
        // One past the 64-bit range and beyond: reals, printed as reals, with no whole-number value.
        { "9223372036854775808", false, "9223372036854776000.0", 0, 0 },
        { "123456789012345678901234", false, "1.2345678901234569e+23", 0, 0 },
        { "1e21", false, "1e+21", 0, 0 },
        { "1E21", false, "1e+21", 0, 0 },
        { "-2.5e-7", false, "-2.5e-7", 0, 0 },
        { "1e300", false, "1e+300", 0, 0 },
        { R"("0x10")", false, "0x10", 16, 16 },
        { R"(" 0x10 ")", false, " 0x10 ", 16, 16 },
    };
    for (const Case &c : cases) {
        const QCborValue value = jsonValue(c.json);
        EXPECT_EQ(json::isInteger(value), c.integer) << c.json;
        EXPECT_EQ(json::textForm(value), QString::fromUtf8(c.text)) << c.json;
        EXPECT_EQ(json::exactInteger(value), c.exact) << c.json;
        EXPECT_EQ(json::truncatedInteger(value), c.truncated) << c.json;
    }
    // A real the code builds itself keeps its point; negative zero keeps its sign.
    EXPECT_EQ(json::realTextForm(12.0), "12.0");
    EXPECT_EQ(json::realTextForm(-0.0), "-0.0");
    // These two sit on either side of the switch to an exponent: 1e21 takes it, while the value
    // just below still prints all its digits and a point.
    EXPECT_EQ(json::realTextForm(1e21), "1e+21");
    EXPECT_EQ(json::realTextForm(999999999999999900000.0), "999999999999999900000.0");
}

TEST(JsonIntegerText, ReadsDecimalAndHexWithinSixtyFourBits)
{
    struct Case { const char *text; std::optional<qint64> value; };
    // Outer blanks, a sign and a hex prefix in either case are accepted, with the sign before the
    // prefix: -0x10 is -16. 0x8000000000000000 is 2^63 and is refused, not taken as the bit
    // pattern of the minimum. Failure is nullopt, so it stays distinct from a parsed 0.
    const Case cases[] = {
        { "12", 12 }, { "  -42 ", -42 }, { "+7", 7 }, { "0x1F", 31 }, { "0XfF", 255 }, { "-0x10", -16 },
        { "9223372036854775807", std::numeric_limits<qint64>::max() },
        { "-9223372036854775808", std::numeric_limits<qint64>::min() },
        { "9223372036854775808", std::nullopt }, { "0x8000000000000000", std::nullopt }, { "", std::nullopt },
        { "12.0", std::nullopt }, { "1e3", std::nullopt }, { "abc", std::nullopt }, { "0x", std::nullopt },
        { "1 2", std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(json::parseIntegerText(QString::fromUtf8(c.text)), c.value) << c.text;
    // The decimal variant refuses the hex prefix but still trims.
    EXPECT_EQ(json::parseDecimalIntegerText("0x1F"), std::nullopt);
    EXPECT_EQ(json::parseDecimalIntegerText(" 15 "), 15);
}

TEST(JsonDecimalReal, ReadsPlainAndExponentForms)
{
    // Exact comparison works here because 2.5 and 0.5 have exact binary forms.
    EXPECT_EQ(json::parseDecimalReal(" 2.5 "), 2.5);
    EXPECT_EQ(json::parseDecimalReal("-3"), -3.0);
    EXPECT_EQ(json::parseDecimalReal("1e3"), 1000.0);
    EXPECT_EQ(json::parseDecimalReal(".5"), 0.5);
    EXPECT_EQ(json::parseDecimalReal("abc"), std::nullopt);
    // Many floating-point parsers accept this word; here it gives no value.
    EXPECT_EQ(json::parseDecimalReal("Infinity"), std::nullopt);
    EXPECT_EQ(json::parseDecimalReal(""), std::nullopt);
}

TEST(JsonIntegerRules, TruncatingAndExactRulesDifferOnReals)
{
    // The two rules part only on a real with a fraction: 1.9 gives 1 when truncated and 0 when
    // exact. The text "12.0" gives 0 under both, because a string must be integer text and is not
    // read as a real first.
    struct Case { const char *json; qint64 truncated; qint64 exact; };
    const Case cases[] = {
        { "12", 12, 12 }, { R"("12")", 12, 12 }, { R"(" 12 ")", 12, 12 }, { "1.9", 1, 0 }, { "-1.9", -1, 0 },
        { R"("0x10")", 16, 16 }, { R"("12.0")", 0, 0 }, { R"("abc")", 0, 0 }, { "null", 0, 0 }, { "true", 0, 0 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(json::truncatedInteger(jsonValue(c.json)), c.truncated) << c.json;
        EXPECT_EQ(json::exactInteger(jsonValue(c.json)), c.exact) << c.json;
    }
    // Undefined, which is what a lookup of a missing key returns in Qt, counts as 0 just like
    // null.
    EXPECT_EQ(json::truncatedInteger(QCborValue(QCborValue::Undefined)), 0);
}

TEST(JsonTruthRules, LooseTruthTrimsButCalendarTruthDoesNot)
{
    // The columns differ in one row, " true": the leading blank is trimmed by the loose rule and
    // defeats the calendar one. Case is ignored by both, and "yes" is true for neither.
    struct Case { const char *json; bool loose; bool calendar; };
    const Case cases[] = {
        { "true", true, true }, { "false", false, false }, { "2", true, true }, { "0", false, false },
        { "0.0", false, false }, { R"("TRUE")", true, true }, { R"(" true")", true, false }, { R"("1")", true, true },
        { R"("yes")", false, false }, { "null", false, false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(json::looseTruth(jsonValue(c.json)), c.loose) << c.json;
        EXPECT_EQ(json::calendar::asBool(jsonValue(c.json)), c.calendar) << c.json;
    }
    // The strict rule takes only the JSON literal, so text and numbers that are loosely true fail
    // it.
    EXPECT_FALSE(json::isJsonTrue(jsonValue(R"("true")")));
    EXPECT_FALSE(json::isJsonTrue(jsonValue("1")));
}

TEST(JsonTextRules, EachRuleTreatsAbsentAndBlanksItsOwnWay)
{
    EXPECT_EQ(json::textOrEmpty(jsonValue(R"(" a ")")), " a ");
    EXPECT_EQ(json::trimmedText(jsonValue(R"(" a ")")), "a");
    EXPECT_EQ(json::trimmedTextOrNone(jsonValue(R"("  ")")), std::nullopt);
    EXPECT_EQ(json::textFormOrNone(jsonValue("null")), std::nullopt);
    EXPECT_EQ(json::stringOrNone(jsonValue("5")), std::nullopt);
    // A non-string falls back to its text form, but a blank string gives nullopt and does not fall
    // back.
    EXPECT_EQ(json::stringTrimmedElseTextForm(jsonValue("21")), QString("21"));
    EXPECT_EQ(json::stringTrimmedElseTextForm(jsonValue(R"("  ")")), std::nullopt);
    // Calendar text treats the word null as absent even when it is quoted and padded. A real null
    // yields the second argument, as the next check shows.
    EXPECT_EQ(json::calendar::asString(jsonValue(R"(" null ")")), "");
    EXPECT_EQ(json::calendar::asString(jsonValue("null"), "MM"), "MM");
    EXPECT_EQ(json::scalarText(jsonValue("[1]")), "");
    // Nested arrays and objects are walked in written order, so "b" gives x before "a" gives 1.
    // Strings are trimmed, null and empty entries drop out, and scalars use their text form. The
    // parentheses around the expected list keep its commas from splitting the macro's arguments.
    EXPECT_EQ(json::flattenTexts(jsonValue(R"([["a", {"b": " x ", "a": 1}], null, true, ""])")),
        (QStringList { "a", "x", "1", "true" }));
}

TEST(JsonDateTime, ReadsIsoFormsWithAndWithoutZone)
{
    // Text without a zone is read as local time, so the expected value is built as local too.
    const QDateTime localNoon(QDate(2024, 3, 5), QTime(12, 30, 15), Qt::LocalTime);
    EXPECT_EQ(json::parseServerTime("2024-03-05 12:30:15"), localNoon);
    EXPECT_EQ(json::parseIsoDateTime("2024-03-05T12:30:15"), localNoon);
    EXPECT_EQ(json::parseIsoDateTime("20240305T123015"), localNoon);
    // A fraction is a decimal part of a second, so .25 means 250 ms. The offset forms below name
    // the same instant: 20:30:15 at +08:00 is 12:30:15 UTC.
    const QDateTime utc(QDate(2024, 3, 5), QTime(12, 30, 15, 250), QTimeZone::utc());
    EXPECT_EQ(json::parseIsoDateTime("2024-03-05T12:30:15.25Z"), utc);
    EXPECT_EQ(json::parseIsoDateTime("2024-03-05T20:30:15.250+08:00"), utc);
    EXPECT_EQ(json::parseIsoDateTime("2024-03-05T20:30:15.250+0800"), utc);
    // QDateTime equality compares instants and ignores the time spec, so the conversion to local
    // time needs its own check.
    EXPECT_EQ(json::parseIsoDateTime("2024-03-05T12:30:15.25Z")->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(json::parseIsoDateTime("2024-03-05"), QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime));
    // An impossible date is refused, not rolled over into March.
    EXPECT_EQ(json::parseIsoDateTime("2024-02-30T00:00:00"), std::nullopt);
    EXPECT_EQ(json::parseIsoDateTime("yesterday"), std::nullopt);
    EXPECT_EQ(json::parseIsoDateTime(""), std::nullopt);
    // The date is taken as written, without zone conversion: this instant is already 6 March in
    // UTC.
    EXPECT_EQ(json::parseIsoDateFields("2024-03-05T23:30:00-08:00"), QDate(2024, 3, 5));
}

TEST(JsonEpochTime, SecondsOrMillisecondsThresholds)
{
    EXPECT_EQ(json::epochMsFromSecondsBelowTenBillion(1700000000.0), 1700000000000LL);
    EXPECT_EQ(json::epochMsFromSecondsBelowTenBillion(1700000000000.0), 1700000000000LL);
    // The limit is exclusive: 9999999999 is scaled by 1000, while 10000000000 is taken as
    // milliseconds already.
    EXPECT_EQ(json::epochMsFromSecondsBelowTenBillion(9999999999.0), 9999999999000LL);
    EXPECT_EQ(json::epochMsFromSecondsBelowTenBillion(10000000000.0), 10000000000LL);
    EXPECT_EQ(json::epochMsFromSecondsBelowTenBillion(1.0005), 1001); // half a millisecond rounds away from zero
    EXPECT_EQ(json::epochMsFromSecondsBelowTenBillion(0), 0);
    // Negative input is where the two rules disagree: this one leaves -5 alone, the one-trillion
    // rule scales it to -5000.
    EXPECT_EQ(json::epochMsFromSecondsBelowTenBillion(-5), -5);
    EXPECT_EQ(json::epochMsFromSecondsBelowTenBillion(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(json::epochMsFromSecondsBelowOneTrillion(1700000000), 1700000000000LL);
    EXPECT_EQ(json::epochMsFromSecondsBelowOneTrillion(1000000000000LL), 1000000000000LL);
    EXPECT_EQ(json::epochMsFromSecondsBelowOneTrillion(-5), -5000);
    // Seconds whose milliseconds no 64-bit integer holds saturate instead of wrapping round.
    EXPECT_EQ(json::epochMsFromSecondsBelowOneTrillion(-9'300'000'000'000'000LL), std::numeric_limits<qint64>::min());
    EXPECT_EQ(json::epochMsFromSecondsBelowOneTrillion(std::numeric_limits<qint64>::min()), std::numeric_limits<qint64>::min());
    // 8.64e15 ms is 100 million days of 86,400,000 ms; one millisecond more has no local time.
    EXPECT_EQ(json::localTimeFromEpochMs(8'640'000'000'000'001LL), std::nullopt);
}

TEST(JsonCalendarCoercion, IntegerRealAndTimeRules)
{
    using namespace json::calendar;
    // The second argument is the fallback. Reals truncate, so 15.9 gives 15, and "0x10" gives the
    // fallback 10, not 16, because calendar integers are decimal only.
    EXPECT_EQ(asInt(jsonValue(R"("15")"), 10), 15);
    EXPECT_EQ(asInt(jsonValue("15.9"), 10), 15);
    EXPECT_EQ(asInt(jsonValue(R"("soon")"), 10), 10);
    EXPECT_EQ(asInt(jsonValue(R"("0x10")"), 10), 10);
    EXPECT_EQ(asDouble(jsonValue(R"(" 0.5 ")")), 0.5);
    EXPECT_EQ(asDouble(jsonValue(R"("x")")), std::nullopt);
    // Two nullopts would also compare equal, so the next check pins the instant itself.
    EXPECT_EQ(asDateTime(jsonValue("1700000000000")), asDateTime(jsonValue(R"("1700000000000")")));
    EXPECT_EQ(asDateTime(jsonValue("1700000000000"))->toMSecsSinceEpoch(), 1700000000000LL);
    // 9e18 fits in 64 bits but lies far beyond the range of usable times.
    EXPECT_EQ(asDateTime(jsonValue("9e18")), std::nullopt);
    EXPECT_EQ(asDateTime(jsonValue(R"("")")), std::nullopt);
    // A lone string becomes a one-element list, trimmed.
    EXPECT_EQ(asStringList(jsonValue(R"(" a ")")), QStringList { "a" });
    // The quoted null and the undefined value are both skipped, and the number is returned as
    // text.
    EXPECT_EQ(firstText({ jsonValue(R"("null")"), QCborValue(), jsonValue("7") }), "7");
}
