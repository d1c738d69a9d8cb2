#include "common/json_wire.h"

#include <QCborArray>
#include <QCborMap>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vexo;

namespace {

QCborValue read(const char *text)
{
    QString error;
    const auto value = json::parseWire(QByteArray(text), &error);
    EXPECT_TRUE(value.has_value()) << text << ": " << qPrintable(error);
    return value.value_or(QCborValue());
}

} // namespace

TEST(JsonWire, NumbersKeepTheKindTheyWereWrittenIn)
{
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
        const QCborValue value = read(c.text);
        EXPECT_EQ(value.type(), c.type) << c.text;
        EXPECT_EQ(value.toDouble(), c.value) << c.text;
    }
    EXPECT_EQ(read("9223372036854775807").toInteger(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(read("-9223372036854775808").toInteger(), std::numeric_limits<qint64>::min());
    EXPECT_TRUE(std::signbit(read("-0.0").toDouble()));
}

TEST(JsonWire, ObjectsKeepKeyOrderAndTheLastOfARepeatedKey)
{
    const QCborMap map = read(R"({"z": 1, "a": {"y": [true, null, "t"], "b": false}, "m": 2, "z": 3})").toMap();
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
    EXPECT_TRUE(map.value(QLatin1String("absent")).isUndefined());
}

TEST(JsonWire, TextIsUnicodeWithEscapesDecoded)
{
    EXPECT_EQ(read(R"("会议 \u2713 \ud83d\ude00 \"q\" \\ \n")").toString(),
              QString::fromUtf8("会议 ✓ 😀 \"q\" \\ \n"));
    EXPECT_EQ(read(R"({"名": "值"})").toMap().value(QString::fromUtf8("名")).toString(), QString::fromUtf8("值"));
}

TEST(JsonWire, MalformedTextIsRefusedWithAReason)
{
    const char *bad[] = { "", "  ", "{", R"({"a": 1,})", "[1 2]", "{} {}", "nul", "01", "1.", R"({"a" 1})",
                          "\"\xff\"", "NaN", "[1e999]" };
    for (const char *text : bad) {
        QString error;
        EXPECT_FALSE(json::parseWire(QByteArray(text), &error).has_value()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // Surrounding white space is not an error.
    EXPECT_EQ(read(" \n[1]\t").toArray().size(), 1);
}

TEST(JsonWire, WritesRealsAsRealsAndKeepsOrder)
{
    const QCborValue tree = read(R"({"b": 12.0, "a": 12, "c": [1.5, -0.0, 1e21, 1e-7], "d": "é\"\n", "e": null})");
    const QByteArray text = json::writeWire(tree);
    EXPECT_EQ(text, QByteArray(R"({"b":12.0,"a":12,"c":[1.5,-0.0,1e+21,1e-07],"d":"é\"\n","e":null})"));
    // Reading the written text gives the same text again.
    EXPECT_EQ(json::writeWire(read(text.constData())), text);

    QCborMap odd;
    odd.insert(QStringLiteral("nan"), std::nan(""));
    odd.insert(QStringLiteral("inf"), std::numeric_limits<double>::infinity());
    odd.insert(QStringLiteral("undefined"), QCborValue());
    odd.insert(QStringLiteral("bytes"), QCborValue(QByteArray("x")));
    EXPECT_EQ(json::writeWire(odd), QByteArray(R"({"nan":null,"inf":null,"undefined":null,"bytes":null})"));
}

TEST(JsonWire, IndentedFormUsesTwoSpaces)
{
    EXPECT_EQ(json::writeWire(read(R"({"a": {"b": [1]}})"), true),
              QByteArray("{\n  \"a\": {\n    \"b\": [\n      1\n    ]\n  }\n}"));
}

TEST(JsonWire, NestingIsBoundedLikeQtsReader)
{
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_TRUE(json::parseWire(nested(1024)).has_value());
    QString error;
    EXPECT_FALSE(json::parseWire(nested(1025), &error).has_value());
    EXPECT_TRUE(error.contains("1024")) << qPrintable(error);
    EXPECT_FALSE(json::parseWire(nested(200000)).has_value());
}
