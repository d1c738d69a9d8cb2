/*
 * Checks the binary codec that carries values, method calls and replies across the channels.
 * Values are encoded and decoded again, and both kind and content must come back unchanged;
 * damaged input must give an empty optional instead of a partial value. One nested map serves as
 * the sample for the round trip, for the truncation case and for the success envelope.
 */
#include "platform/engine/standard_codec.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vexo::engine;

namespace {

// The expected kind is kept beside the value, so a decode into another kind is reported separately
// from a difference in content.
struct RoundTripCase
{
    const char *name;
    StandardValue value;
    StandardValue::Kind kind;
};

// Mixes kinds, puts a list inside a map inside a map, and uses an integer key among the string
// keys, so one value takes the codec through several paths.
ValueMap nestedMap()
{
    ValueMap inner{{StandardValue("deep"), StandardValue(ValueList{StandardValue(1), StandardValue(true)})}};
    // The byte array is given its length because its first byte is zero, where a plain C string
    // would end.
    return ValueMap{
        {StandardValue("null"), StandardValue()},
        {StandardValue("i32"), StandardValue(-7)},
        {StandardValue("i64"), StandardValue(qint64(1) << 40)},
        {StandardValue("bytes"), StandardValue(QByteArray("\x00\xff", 2))},
        {StandardValue("inner"), StandardValue(std::move(inner))},
        {StandardValue(3), StandardValue("int key")},
    };
}

} // namespace

TEST(StandardCodec, RoundTripsEveryKindExactly)
{
    // The character takes three bytes in UTF-8, so the text comes to 210000 bytes, far above the
    // 65535 that a 16-bit size can hold.
    const QString longText(70000, QChar(0x4e2d)); // needs the 32-bit size form
    // The number 5 appears as int32, int64 and double because each must come back as the kind it
    // went in. The strings of 0, 300 and 70000 characters need sizes of different widths: 300 no
    // longer fits in one byte.
    const RoundTripCase cases[] = {
        {"null", StandardValue(), StandardValue::Kind::Null},
        {"true", StandardValue(true), StandardValue::Kind::Bool},
        {"false", StandardValue(false), StandardValue::Kind::Bool},
        {"int32 min", StandardValue(std::numeric_limits<std::int32_t>::min()), StandardValue::Kind::Int32},
        {"int32 small", StandardValue(5), StandardValue::Kind::Int32},
        {"int64 small", StandardValue(qint64(5)), StandardValue::Kind::Int64},
        {"int64 max", StandardValue(std::numeric_limits<qint64>::max()), StandardValue::Kind::Int64},
        {"double whole", StandardValue(5.0), StandardValue::Kind::Double},
        {"double", StandardValue(-0.1), StandardValue::Kind::Double},
        {"empty string", StandardValue(QString()), StandardValue::Kind::String},
        {"utf8 string", StandardValue(QStringLiteral("会议 revidarozu://x?a=1")), StandardValue::Kind::String},
        {"string 300", StandardValue(QString(300, QLatin1Char('a'))), StandardValue::Kind::String},
        {"string 70000", StandardValue(longText), StandardValue::Kind::String},
        {"bytes", StandardValue(QByteArray(640, '\x01')), StandardValue::Kind::Bytes},
        {"empty list", StandardValue(ValueList{}), StandardValue::Kind::List},
        {"mixed list", StandardValue(ValueList{StandardValue(), StandardValue(1.5), StandardValue("x")}),
         StandardValue::Kind::List},
        {"nested map", StandardValue(nestedMap()), StandardValue::Kind::Map},
    };
    for (const RoundTripCase &c : cases) {
        const std::optional<StandardValue> back = decodeValue(encodeValue(c.value));
        // Fatal, because the checks below dereference the decoded value.
        ASSERT_TRUE(back.has_value()) << c.name;
        EXPECT_EQ(back->kind(), c.kind) << c.name;
        EXPECT_EQ(*back, c.value) << c.name << ": " << back->debugText().toStdString();
    }
}

TEST(StandardCodec, KeepsKindsApart)
{
    // The same number in different kinds must not compare or decode as equal.
    EXPECT_NE(StandardValue(5), StandardValue(qint64(5)));
    EXPECT_NE(StandardValue(5), StandardValue(5.0));
    // The encoded bytes differ too, so the receiver can tell the kinds apart without being told
    // what to expect.
    EXPECT_NE(encodeValue(StandardValue(5)), encodeValue(StandardValue(qint64(5))));
    // The typed accessors do not convert: asking an int64 for an int32 gives null, even when the
    // number would fit.
    EXPECT_EQ(decodeValue(encodeValue(StandardValue(qint64(5))))->asInt32(), nullptr);
    EXPECT_EQ(decodeValue(encodeValue(StandardValue(5.0)))->asInt64(), nullptr);
    EXPECT_EQ(decodeValue(encodeValue(StandardValue(true)))->asString(), nullptr);
    EXPECT_TRUE(StandardValue("text").isString());
}

TEST(StandardCodec, RejectsMalformedBytes)
{
    const QByteArray good = encodeValue(StandardValue(nestedMap()));
    // Input is refused both when it ends too early and when something is left over: a string that
    // announces 5 bytes with 2 behind it fails, and so does a complete integer followed by one
    // more byte. The string literal is written in two parts because "ab" would otherwise be read
    // as more digits of the hex escape.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"unknown kind", QByteArray("\x05", 1)},
        {"short int32", QByteArray("\x03\x01\x02", 3)},
        {"string longer than data", QByteArray("\x07\x05" "ab", 4)},
        {"list count beyond data", QByteArray("\x0c\xff\xff\xff\xff\x7f", 6)},
        {"trailing byte", encodeValue(StandardValue(1)) + QByteArray(1, '\0')},
        {"truncated nested", good.left(good.size() - 1)},
        {"too deep", QByteArray(200, '\x0c') + QByteArray(1, '\x01')},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(decodeValue(c.bytes).has_value()) << c.name;
}

TEST(StandardCodec, MethodCallAndEnvelopesRoundTrip)
{
    const MethodCall call{QStringLiteral("setEnabled"), StandardValue(true)};
    const std::optional<MethodCall> back = decodeMethodCall(encodeMethodCall(call));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->method, QStringLiteral("setEnabled"));
    EXPECT_EQ(back->arguments, StandardValue(true));

    const std::optional<MethodReply> ok = decodeEnvelope(encodeSuccessEnvelope(StandardValue(nestedMap())));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success);
    EXPECT_EQ(ok->value, StandardValue(nestedMap()));

    // The details hold an integer beside two texts, to show that they travel as a value of their
    // own kind.
    const MethodError error{QStringLiteral("bad_args"), QStringLiteral("setEnabled expects a bool"), StandardValue(2)};
    const std::optional<MethodReply> failed = decodeEnvelope(encodeErrorEnvelope(error));
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->success);
    EXPECT_EQ(failed->error.code, error.code);
    EXPECT_EQ(failed->error.message, error.message);
    EXPECT_EQ(failed->error.details, error.details);

    // An envelope opens with a byte for success or error, and 2 is neither.
    EXPECT_FALSE(decodeEnvelope(QByteArray("\x02\x00", 2)));
    // A call has to begin with its method name as a string, so an encoded integer is not accepted
    // as one.
    EXPECT_FALSE(decodeMethodCall(encodeValue(StandardValue(3))));
}
