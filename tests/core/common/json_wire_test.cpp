/*
 * Pins the reading of JSON text into QCborValue trees and the writing of such trees back to text,
 * including what must survive the trip: number kind, key order and exact characters. Tests of
 * valid input go through readWire, which reports a parse failure with its reason. Tests of refusal
 * call json::parseWire directly, since there a missing result is the expected outcome. QCborMap
 * keeps insertion order, which is what lets the order checks work on the parsed tree.
 */
#include "common/json_wire.h"

#include <QCborArray>
#include <QCborMap>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vexo;

namespace {

// Parses text that is expected to be valid. A failure is recorded by EXPECT, because ASSERT cannot
// be used in a function that returns a value, and Undefined is returned. Callers then convert that
// to an empty map, list or string, so their own checks fail without a crash.
QCborValue readWire(const char *text)
{
    QString error;
    const auto value = json::parseWire(QByteArray(text), &error);
    EXPECT_TRUE(value.has_value()) << text << ": " << qPrintable(error);
    return value.value_or(QCborValue());
}

} // namespace

TEST(JsonWire, NumbersKeepTheKindTheyWereWrittenIn)
{
    // The type column carries the real test, since 12 and 12.0 are equal as doubles.
    struct Case { const char *text; QCborValue::Type type; double value; };
    const Case cases[] = {
        { "12", QCborValue::Integer, 12 },
        { "-0", QCborValue::Integer, 0 },
        { "12.0", QCborValue::Double, 12 },
        { "1.2e1", QCborValue::Double, 12 },
        { "1E2", QCborValue::Double, 100 },
        { "-0.0", QCborValue::Double, 0 },
        { "0.1", QCborValue::Double, 0.1 },
        { "9223372036854775807", QCborValue::Integer, 9223372036854775807.0 },
        { "-9223372036854775808", QCborValue::Integer, -9223372036854775808.0 },
        // Past the signed 64-bit range a number can only be a real.
        { "9223372036854775808", QCborValue::Double, 9223372036854775808.0 },
        { "18446744073709551616", QCborValue::Double, 18446744073709551616.0 },
        { "-9223372036854775809", QCborValue::Double, -9223372036854775809.0 },
    };
    for (const Case &c : cases) {
        const QCborValue value = readWire(c.text);
        EXPECT_EQ(value.type(), c.type) << c.text;
        EXPECT_EQ(value.toDouble(), c.value) << c.text;
    }
    // As a double the maximum rounds up to 2^63, the same value as the first number out of range,
    // so the limits are compared again as integers.
    EXPECT_EQ(readWire("9223372036854775807").toInteger(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(readWire("-9223372036854775808").toInteger(), std::numeric_limits<qint64>::min());
    // -0.0 equals 0 in a comparison; only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(readWire("-0.0").toDouble()));
}

TEST(JsonWire, ObjectsKeepKeyOrderAndTheLastOfARepeatedKey)
{
    // "z" comes first and again last: it keeps its first position but takes the later value, 3.
    const QCborMap map = readWire(R"({"z": 1, "a": {"y": [true, null, "t"], "b": false}, "m": 2, "z": 3})").toMap();
    QStringList keys;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        keys << it.key().toString();
    EXPECT_EQ(keys, (QStringList{"z", "a", "m"}));
    EXPECT_EQ(map.value(QLatin1String("z")).toInteger(), 3);
    const QCborMap inner = map.value(QLatin1String("a")).toMap();
    const QCborArray list = inner.value(QLatin1String("y")).toArray();
    ASSERT_EQ(list.size(), 3);
    EXPECT_TRUE(list.at(0).isTrue());
    EXPECT_TRUE(list.at(1).isNull());
    EXPECT_EQ(list.at(2).toString(), "t");
    EXPECT_TRUE(inner.value(QLatin1String("b")).isFalse());
    // A missing key reads as undefined, which stays distinct from the explicit null checked above.
    EXPECT_TRUE(map.value(QLatin1String("absent")).isUndefined());
}

TEST(JsonWire, TextIsUnicodeWithEscapesDecoded)
{
    EXPECT_EQ(readWire(R"("会议 \u2713 \ud83d\ude00 \"q\" \\ \n")").toString(),
              QString::fromUtf8("会议 ✓ 😀 \"q\" \\ \n"));
    EXPECT_EQ(readWire(R"({"名": "值"})").toMap().value(QString::fromUtf8("名")).toString(), QString::fromUtf8("值"));
}

TEST(JsonWire, MalformedTextIsRefusedWithAReason)
{
    // Besides broken structure, the list has a leading zero, a point without digits, a byte that
    // is not valid UTF-8, and 1e999, which exceeds the range of a double and is refused, not read
    // as infinity.
    const char *bad[] = { "", "  ", "{", R"({"a": 1,})", "[1 2]", "{} {}", "nul", "01", "1.", R"({"a" 1})",
                          "\"\xff\"", "NaN", "[1e999]" };
    for (const char *text : bad) {
        // Declared inside the loop so that a reason left by an earlier row cannot satisfy the
        // check for this one.
        QString error;
        EXPECT_FALSE(json::parseWire(QByteArray(text), &error).has_value()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // Surrounding white space is not an error.
    EXPECT_EQ(readWire(" \n[1]\t").toArray().size(), 1);
}

TEST(JsonWire, WritesRealsAsRealsAndKeepsOrder)
{
    // The written form drops optional white space and leaves é unescaped. Its exponent has two
    // digits, 1e-07, unlike the 1e-7 of json::textForm, so the two outputs are not interchangeable
    // as strings.
    const QCborValue tree = readWire(R"({"b": 12.0, "a": 12, "c": [1.5, -0.0, 1e21, 1e-7], "d": "é\"\n", "e": null})");
    const QByteArray text = json::writeWire(tree);
    EXPECT_EQ(text, QByteArray(R"({"b":12.0,"a":12,"c":[1.5,-0.0,1e+21,1e-07],"d":"é\"\n","e":null})"));
    // Reading the written text gives the same text again.
    EXPECT_EQ(json::writeWire(readWire(text.constData())), text);

    // JSON has no form for these values. Each is written as null with its key kept, so the object
    // does not lose members.
    QCborMap odd;
    odd.insert(QStringLiteral("nan"), std::nan(""));
    odd.insert(QStringLiteral("inf"), std::numeric_limits<double>::infinity());
    odd.insert(QStringLiteral("undefined"), QCborValue());
    odd.insert(QStringLiteral("bytes"), QCborValue(QByteArray("x")));
    EXPECT_EQ(json::writeWire(odd), QByteArray(R"({"nan":null,"inf":null,"undefined":null,"bytes":null})"));
}

TEST(JsonWire, IndentedFormUsesTwoSpaces)
{
    // The second argument turns on indentation; an array element gets its own line just as an
    // object member does.
    EXPECT_EQ(json::writeWire(readWire(R"({"a": {"b": [1]}})"), true),
              QByteArray("{\n  \"a\": {\n    \"b\": [\n      1\n    ]\n  }\n}"));
}

TEST(JsonWire, NestingIsBoundedLikeQtsReader)
{
    // Builds depth opening brackets followed by as many closing ones, so the text is valid and
    // only its depth can cause a refusal.
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_TRUE(json::parseWire(nested(1024)).has_value());
    QString error;
    EXPECT_FALSE(json::parseWire(nested(1025), &error).has_value());
    EXPECT_TRUE(error.contains("1024")) << qPrintable(error);
    // Far past the limit the reader must still return a failure, not exhaust the stack.
    EXPECT_FALSE(json::parseWire(nested(200000)).has_value());
}

// Half a surrogate pair, as a server's truncation leaves of an emoji, costs one character, not the
// document; an escaped backslash before "u" is no escape at all.
TEST(JsonWire, LoneSurrogateEscapesReadAsReplacementCharacters)
{
    const struct
    {
        const char *text;
        const char16_t *expected;
    } cases[] = {
        {R"("a\ud83d")", u"a\uFFFD"},
        {R"("\ud83db")", u"\uFFFDb"},
        {R"("a\ude00b")", u"a\uFFFDb"},
        {R"("\ud83d\u0041")", u"\uFFFDA"},
        {R"("\ud83d\ud83d\ude00")", u"\uFFFD\U0001F600"},
        {R"("\ud83d\ude00")", u"\U0001F600"},
        {R"("\\ud83d")", u"\\ud83d"},
        {R"("\"\ud83d")", u"\"\uFFFD"},
        {R"("\\\ud83d")", u"\\\uFFFD"},
        {R"("\ud83d\\")", u"\uFFFD\\"},
        {R"("\ud83d")", u"\uFFFD"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(readWire(c.text).toString(), QString::fromUtf16(c.expected)) << c.text;
    }
    // Keys are repaired like values, and the neighbouring real keeps its kind.
    const QCborMap map = readWire(R"({"t\udc00": "x", "n": 1.5, "list": ["\ud800", 2]})").toMap();
    EXPECT_EQ(map.value(QString::fromUtf16(u"t\uFFFD")).toString(), QStringLiteral("x"));
    EXPECT_TRUE(map.value(QLatin1String("n")).isDouble());
    EXPECT_EQ(map.value(QLatin1String("list")).toArray().at(0).toString(), QString::fromUtf16(u"\uFFFD"));
    // A number past 64 bits sends the repaired text on to the slower reader, which must get it repaired.
    const QCborMap large = readWire(R"({"n": 18446744073709551616, "s": "\ud83d"})").toMap();
    EXPECT_TRUE(large.value(QLatin1String("n")).isDouble());
    EXPECT_EQ(large.value(QLatin1String("s")).toString(), QString::fromUtf16(u"\uFFFD"));
    // The rest of the text is still held to the grammar.
    QString error;
    // The object lacks its closing brace, so repairing the string must not make the document
    // acceptable.
    EXPECT_FALSE(json::parseWire(QByteArray(R"({"a": "\ud83d")"), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

TEST(JsonWire, AByteOrderMarkInsideTextIsACharacter)
{
    // U+FEFF is the bytes EF BB BF in UTF-8. The checks cover it escaped and raw, in values and in
    // a key; dropping it would change the text and make the key lookup miss.
    const QString mark(QChar(0xFEFF));
    EXPECT_EQ(readWire(R"("\ufeffx")").toString(), mark + QStringLiteral("x"));
    EXPECT_EQ(readWire("[\"\xEF\xBB\xBFx\", \"\xEF\xBB\xBF\xE4\xBC\x9A\"]").toArray().at(1).toString(), mark + QStringLiteral("会"));
    EXPECT_TRUE(readWire("{\"\xEF\xBB\xBFk\xE4\xBC\x9A\": 1}").toMap().contains(mark + QStringLiteral("k会")));
}

TEST(JsonWire, KindsOrderAndRepeatsHoldInLargeDocuments)
{
    // Large enough that the reader works through its whole fast path.
    QByteArray text = "[";
    // Each object names "k" twice, first as i and then as -i, so every element exercises the
    // repeated-key rule next to a real and a non-ASCII string.
    for (int i = 0; i < 2000; ++i)
        text += (i ? "," : "") + QByteArray(R"({"k":)") + QByteArray::number(i) + R"(,"r":2.0,"s":"会)"
                + QByteArray::number(i) + R"(","k":)" + QByteArray::number(-i) + "}";
    text += "]";
    const QCborArray list = readWire(text.constData()).toArray();
    ASSERT_EQ(list.size(), 2000);
    const QCborMap last = list.at(1999).toMap();
    // Four members were written but the repeat merges, leaving three; "k" stays in front with the
    // later value, -1999.
    EXPECT_EQ(last.size(), 3);
    EXPECT_EQ(last.constBegin().key().toString(), QStringLiteral("k"));
    EXPECT_EQ(last.value(QLatin1String("k")).toInteger(), -1999);
    EXPECT_TRUE(last.value(QLatin1String("r")).isDouble());
    EXPECT_EQ(last.value(QLatin1String("s")).toString(), QStringLiteral("会1999"));
}
