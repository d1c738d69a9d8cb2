#include "common/json_read.h"
#include "common/json_wire.h"
#include "common/wire_tree.h"

#include <QCborArray>
#include <QCborMap>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <thread>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

using namespace vexo;
using json::WireTree;
using json::WireValue;
using json::wire::Kind;

namespace {

// Parses text that must be well-formed; the tree lives as long as the holder.
struct Parsed
{
    explicit Parsed(const QByteArray &text)
    {
        QString error;
        std::optional<WireTree> parsed = WireTree::parse(text, &error);
        EXPECT_TRUE(parsed.has_value()) << text.toStdString() << ": " << qPrintable(error);
        if (parsed)
            tree = std::move(*parsed);
    }
    [[nodiscard]] WireValue root() const { return tree.root(); }
    WireTree tree;
};

QStringList wireKeysOf(const WireValue &object)
{
    QStringList keys;
    for (const WireValue::Fields::Field &field : object.fields())
        keys << field.key.toString();
    return keys;
}

} // namespace

TEST(WireTree, NumbersKeepTheKindTheyWereWrittenIn)
{
    const struct
    {
        const char *text;
        Kind kind;
        double value;
    } cases[] = {
        {"12", Kind::Integer, 12},
        {"-0", Kind::Integer, 0},
        {"12.0", Kind::Real, 12},
        {"1E2", Kind::Real, 100},
        {"-0.0", Kind::Real, 0},
        {"9223372036854775807", Kind::Integer, 9223372036854775807.0},
        {"-9223372036854775808", Kind::Integer, -9223372036854775808.0},
        {"9223372036854775808", Kind::Real, 9223372036854775808.0},
        {"18446744073709551616", Kind::Real, 18446744073709551616.0},
        {"-9223372036854775809", Kind::Real, -9223372036854775809.0},
    };
    for (const auto &c : cases) {
        const Parsed parsed{QByteArray(c.text)};
        EXPECT_EQ(parsed.root().kind(), c.kind) << c.text;
        EXPECT_EQ(parsed.root().toDouble(), c.value) << c.text;
    }
    EXPECT_EQ(Parsed("9223372036854775807").root().toInteger(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(Parsed("-9223372036854775808").root().toInteger(), std::numeric_limits<qint64>::min());
    EXPECT_TRUE(std::signbit(Parsed("-0.0").root().toDouble()));
    EXPECT_EQ(Parsed("3.9").root().toInteger(), 3);
}

// A real converts to an integer cut toward zero; one no 64-bit integer holds gives the fallback
// rather than an undefined conversion.
TEST(WireTree, RealsBeyondTheIntegerRangeGiveTheFallback)
{
    const Parsed parsed("[3.9, -3.9, 1e300, -1e300, 9.3e18, -9.3e18, 9.2e18, 1e-300]");
    const qint64 expected[] = {3, -3, -1, -1, -1, -1, 9200000000000000000LL, 0};
    ASSERT_EQ(parsed.root().size(), std::size(expected));
    for (qsizetype i = 0; i < parsed.root().size(); ++i)
        EXPECT_EQ(parsed.root().at(i).toInteger(-1), expected[i]) << i;
}

TEST(WireTree, ScalarsOtherThanNumbers)
{
    const Parsed parsed(R"([true, false, null, "t", {}, []])");
    const WireValue list = parsed.root();
    ASSERT_EQ(list.size(), 6);
    EXPECT_TRUE(list.at(0).isTrue());
    EXPECT_TRUE(list.at(0).toBool());
    EXPECT_TRUE(list.at(1).isFalse());
    EXPECT_TRUE(list.at(1).isBool());
    EXPECT_TRUE(list.at(2).isNull());
    EXPECT_EQ(list.at(3).toString(), QStringLiteral("t"));
    EXPECT_TRUE(list.at(4).isMap());
    EXPECT_EQ(list.at(4).size(), 0);
    EXPECT_TRUE(list.at(5).isArray());
    EXPECT_EQ(list.at(5).size(), 0);
    // Wrong kinds read as the fallback, never as another kind's bits.
    EXPECT_EQ(list.at(3).toInteger(7), 7);
    EXPECT_EQ(list.at(0).toString(QStringLiteral("f")), QStringLiteral("f"));
    EXPECT_FALSE(list.at(2).toBool(false));
}

// Elements and fields are found past nested containers of every size, in the order they were written.
TEST(WireTree, StepsOverNestedContainers)
{
    const Parsed parsed(R"([[1, [2, [3]], {"a": [4, 5]}], {}, {"b": {"c": {"d": [6]}}}, [], 7, "s"])");
    const WireValue list = parsed.root();
    ASSERT_EQ(list.size(), 6);
    QList<Kind> kinds;
    for (const WireValue element : list.elements())
        kinds << element.kind();
    EXPECT_EQ(kinds, (QList<Kind>{Kind::Array, Kind::Object, Kind::Object, Kind::Array, Kind::Integer, Kind::String}));
    EXPECT_EQ(list.at(4).toInteger(), 7);
    EXPECT_EQ(list.at(5).toString(), QStringLiteral("s"));
    EXPECT_EQ(list.at(0).at(1).at(1).at(0).toInteger(), 3);
    EXPECT_EQ(list.at(0).at(2).value(QLatin1String("a")).at(1).toInteger(), 5);
    EXPECT_EQ(list.at(2)[QLatin1String("b")][QLatin1String("c")][QLatin1String("d")].at(0).toInteger(), 6);
    EXPECT_EQ(list.at(0).size(), 3);
}

TEST(WireTree, MissingOrWronglyTypedLookupsAreUndefined)
{
    const Parsed parsed(R"({"a": [1], "s": "x"})");
    const WireValue root = parsed.root();
    EXPECT_TRUE(root.value(QLatin1String("absent")).isUndefined());
    EXPECT_TRUE(root[QLatin1String("s")][QLatin1String("deeper")].isUndefined());
    EXPECT_TRUE(root[QLatin1String("a")].at(1).isUndefined());
    EXPECT_TRUE(root[QLatin1String("a")].at(-1).isUndefined());
    EXPECT_TRUE(root.at(0).isUndefined());
    EXPECT_TRUE(root[QLatin1String("absent")][QLatin1String("more")].at(3).isUndefined());
    EXPECT_EQ(root[QLatin1String("s")].size(), 0);
    EXPECT_EQ(root[QLatin1String("s")].fields().size(), 0);
    EXPECT_TRUE(root[QLatin1String("s")].elements().begin() == root[QLatin1String("s")].elements().end());
    EXPECT_TRUE(WireTree().root().isUndefined());
}

// A repeated key keeps its first place and its last value, in a small object and in one large enough
// to be searched through an index.
TEST(WireTree, RepeatedKeysKeepFirstPlaceAndLastValue)
{
    const Parsed small(R"({"z": 1, "a": {"y": 1}, "m": 2, "z": 3, "a": 4})");
    EXPECT_EQ(wireKeysOf(small.root()), (QStringList{"z", "a", "m"}));
    EXPECT_EQ(small.root()[QLatin1String("z")].toInteger(), 3);
    EXPECT_EQ(small.root()[QLatin1String("a")].toInteger(), 4);
    EXPECT_EQ(small.root().size(), 5); // as written
    const auto fields = small.root().fields();
    EXPECT_EQ(fields.begin()->value.toInteger(), 3);

    QByteArray text = "{";
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        text += (i ? "," : "") + QByteArray("\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
        expected << QStringLiteral("k%1").arg(i);
    }
    text += R"(,"k3":-3,"k39":-39,"k3":-33})";
    const Parsed large(text);
    EXPECT_EQ(wireKeysOf(large.root()), expected);
    EXPECT_EQ(large.root()[QLatin1String("k3")].toInteger(), -33);
    EXPECT_EQ(large.root()[QLatin1String("k39")].toInteger(), -39);
    for (const WireValue::Fields::Field &field : large.root().fields()) {
        if (field.key == QUtf8StringView("k3")) {
            EXPECT_EQ(field.value.toInteger(), -33);
        }
    }
    // The Qt bridge gives the same.
    const QCborMap map = large.root().toCbor().toMap();
    EXPECT_EQ(map.size(), 40);
    EXPECT_EQ(map.value(QLatin1String("k3")).toInteger(), -33);
}

// Small objects go to Qt's containers value by value, large ones through Qt's CBOR decoder: either way
// keys keep their order (a repeat its first place and last value), integers and reals stay apart, and
// a text opened with U+FEFF keeps it.
TEST(WireTree, QtContainersKeepOrderKindsAndRepeatsAtEverySize)
{
    for (const int fields : {1, 47, 48, 49, 200}) {
        for (const bool markedText : {false, true}) {
            QByteArray text = "{";
            QStringList keys;
            for (int i = 0; i < fields; ++i) {
                const QByteArray key = "k" + QByteArray::number((i * 7919) % 1000) + "-" + QByteArray::number(i);
                keys << QString::fromLatin1(key);
                text += (i ? "," : "") + ("\"" + key + "\":") + (i % 2 ? QByteArray::number(i) : QByteArray::number(i) + ".0");
            }
            // The first key again, and a nested array with a non-ASCII and maybe a marked text.
            text += ",\"" + keys.first().toLatin1() + "\":\"最后\",\"nested\":[{\"t\":\""
                    + (markedText ? "\xEF\xBB\xBF" : "") + "会\"}]}";
            keys << QStringLiteral("nested");
            SCOPED_TRACE(fields);
            SCOPED_TRACE(markedText);
            const Parsed parsed(text);
            const QCborMap map = parsed.root().toCbor().toMap();
            QStringList read;
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                read << it.key().toString();
            EXPECT_EQ(read, keys);
            EXPECT_EQ(map.value(keys.first()).toString(), QStringLiteral("最后"));
            if (fields > 2) {
                EXPECT_TRUE(map.value(keys.at(1)).isInteger());
                EXPECT_TRUE(map.value(keys.at(2)).isDouble());
            }
            const QString nested = map.value(QLatin1String("nested")).toArray().at(0).toMap().value(QLatin1String("t")).toString();
            EXPECT_EQ(nested, (markedText ? QString(QChar(0xFEFF)) : QString()) + QStringLiteral("会"));
        }
    }
}

TEST(WireTree, TextIsUtf8WithEscapesDecoded)
{
    const Parsed parsed(R"({"名": "会议 \u2713 \ud83d\ude00 \"q\" \\ \n", "t\udc00": "a\ud83d", "b": "\ufeffx"})");
    const WireValue root = parsed.root();
    EXPECT_EQ(root.value(QString::fromUtf8("名")).toString(), QString::fromUtf8("会议 ✓ 😀 \"q\" \\ \n"));
    EXPECT_EQ(root.value(QUtf8StringView("名")).utf8(), QUtf8StringView("会议 ✓ 😀 \"q\" \\ \n"));
    // Half a surrogate pair costs one character, never the document.
    EXPECT_EQ(root.value(QString::fromUtf16(u"t\uFFFD")).toString(), QString::fromUtf16(u"a\uFFFD"));
    // A leading U+FEFF is a character, not a byte-order mark.
    EXPECT_EQ(root[QLatin1String("b")].toString(), QString(QChar(0xFEFF)) + QStringLiteral("x"));
    EXPECT_TRUE(root.value(QLatin1String("caf\xE9")).isUndefined());
    EXPECT_EQ(Parsed("{\"caf\xC3\xA9\": 1}").root().value(QLatin1String("caf\xE9")).toInteger(), 1);
}

// Texts repeat from record to record and many distinct ones share a length (identifiers, times); each
// value reads as its own characters however often and in whatever order they come, in one tree or the next.
TEST(WireTree, RepeatedAndLookalikeTextsEachReadTheirOwnCharacters)
{
    QStringList expected;
    QByteArray text = "[";
    for (int i = 0; i < 3000; ++i) {
        QString value;
        switch (i % 6) {
        case 0: value = QStringLiteral("msg-%1").arg(100000 + i); break;           // unique, one length
        case 1: value = QStringLiteral("会议纪要已生成"); break;                     // repeated
        case 2: value = QStringLiteral("2026-12-15 09:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
            break;
        case 3: value = QString(); break;                                            // empty
        case 4: value = QString(64 + i % 3 - 1, QLatin1Char('a' + i % 26)); break;   // around the cached length
        default: value = QString(QChar(0xFEFF)) + QString::number(i % 7); break;    // a leading U+FEFF
        }
        expected << value;
        text += (i ? ",\"" : "\"") + value.toUtf8() + '"';
    }
    text += "]";
    for (int round = 0; round < 2; ++round) {
        const Parsed parsed(text);
        qsizetype index = 0;
        for (const WireValue element : parsed.root().elements()) {
            const QString read = element.toString();
            ASSERT_EQ(read, expected.at(index)) << "element " << index << " round " << round;
            ++index;
        }
        EXPECT_EQ(index, expected.size());
    }
    // Keys given as text are found whether or not they are ASCII.
    const Parsed object(R"({"pageContent": 1, "名": 2})");
    EXPECT_EQ(object.root().value(QStringLiteral("pageContent")).toInteger(), 1);
    EXPECT_EQ(object.root().value(QString::fromUtf8("名")).toInteger(), 2);
    EXPECT_TRUE(object.root().value(QStringLiteral("pageConten")).isUndefined());
}

TEST(WireTree, ValuesStayValidWhenTheTreeMoves)
{
    std::optional<WireTree> parsed = WireTree::parse(R"({"a": ["x", "yy", {"b": 2.5}]})");
    ASSERT_TRUE(parsed);
    const WireValue list = parsed->root()[QLatin1String("a")];
    const WireTree moved = std::move(*parsed);
    parsed.reset();
    EXPECT_EQ(list.at(1).toString(), QStringLiteral("yy"));
    EXPECT_EQ(list.at(2)[QLatin1String("b")].toDouble(), 2.5);
    EXPECT_EQ(moved.root()[QLatin1String("a")].size(), 3);
}

TEST(WireTree, MalformedAndTooDeepTextIsRefused)
{
    for (const char *bad : {"", "{", R"({"a": 1,})", "[1 2]", "{} {}", "01", R"({"a": "\ud83d")"}) {
        QString error;
        EXPECT_FALSE(WireTree::parse(QByteArray(bad), &error).has_value()) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
    // Nothing but white space may follow the first value: a control byte there (a NUL included,
    // which both readers took for the end of the text) is an error, anywhere outside a string too.
    const struct
    {
        QByteArray text;
        bool ok;
    } trailing[] = {
        {QByteArray("123\0garbage", 11), false},
        {QByteArray("123\0", 4), false},
        {QByteArray("{\"a\":1}\0{\"b\":2}", 15), false},
        {QByteArray("[1]\x01", 4), false},
        {QByteArray("\"x\" \x1f", 5), false},
        {QByteArray("[1,\x02 2]", 7), false},
        {QByteArray("123 \t\r\n", 7), true},
        {QByteArray("{\"a\":\"\\u0000\"}", 14), true},
    };
    for (const auto &c : trailing) {
        QString error;
        EXPECT_EQ(WireTree::parse(c.text, &error).has_value(), c.ok) << c.text.toHex().toStdString();
        EXPECT_EQ(error.isEmpty(), c.ok) << c.text.toHex().toStdString();
    }
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_TRUE(WireTree::parse(nested(1024)).has_value());
    EXPECT_FALSE(WireTree::parse(nested(1025)).has_value());
}

// The bridge to Qt gives what the kind-keeping reader always gave, kinds and key order included.
TEST(WireTree, QtBridgeKeepsKindsAndOrder)
{
    const QByteArray text = R"({"z":[1,2.0,"会",true,false,null,{"k":-0.0}],"a":{},"m":[],"é":18446744073709551616})";
    const Parsed parsed(text);
    EXPECT_EQ(json::writeWire(parsed.root().toCbor()),
              QByteArray(R"({"z":[1,2.0,"会",true,false,null,{"k":-0.0}],"a":{},"m":[],"é":1.8446744073709552e+19})"));
    EXPECT_TRUE(parsed.root()[QLatin1String("absent")].toCbor().isUndefined());
    EXPECT_TRUE(parsed.root()[QLatin1String("z")].at(1).toCbor().isDouble());
}

// Qt's containers read back into a tree as their JSON text would: kinds, order and what JSON cannot hold.
TEST(WireTree, QtContainersReadBackAsTheirJsonText)
{
    const Parsed parsed(R"({"z":[1,2.0,"会",true,false,null,{"k":-0.0}],"a":{},"m":[],"é":18446744073709551616})");
    QCborMap odd{{QStringLiteral("bytes"), QByteArray("\x01\x02")},
                 {QStringLiteral("undefined"), QCborValue()},
                 {QStringLiteral("nan"), std::nan("")},
                 {5, QStringLiteral("number key")},
                 {QStringLiteral("tagged"), QCborValue(QCborKnownTags::DateTimeString, QStringLiteral("2026-12-16"))}};
    for (const QCborValue &value : {parsed.root().toCbor(), QCborValue(odd)}) {
        const std::optional<WireTree> tree = WireTree::fromCbor(value);
        ASSERT_TRUE(tree.has_value());
        EXPECT_EQ(json::writeWire(tree->root().toCbor()), json::writeWire(value));
    }
    EXPECT_TRUE(WireTree::fromCbor(odd)->root()[QLatin1String("nan")].isNull());
    EXPECT_TRUE(WireTree::fromCbor(parsed.root().toCbor())->root()[QLatin1String("z")].at(1).isDouble());

    const auto nested = [](int depth) {
        QCborValue value = QCborArray();
        for (int i = 1; i < depth; ++i)
            value = QCborArray{value};
        return value;
    };
    EXPECT_TRUE(WireTree::fromCbor(nested(1024)).has_value());
    EXPECT_FALSE(WireTree::fromCbor(nested(1025)).has_value());
}

// Every tolerant reader reads a light-tree value exactly as it reads the same value in a QCborValue.
TEST(WireTree, TolerantReadersAgreeWithTheirQtForms)
{
    const QByteArray text = R"([null, true, false, 0, -7, 3.9, -3.9, 12.0, 2.5e-7, 1e300, "", "  x  ", " 42 ", "0x1F",
        "true", " 1 ", "null", "会", [], [" a ", "", 3, null, [" b "]], {}, {"k": " v ", "n": {"m": 1.5}}])";
    const Parsed parsed(text);
    const QCborArray expected = json::parseWire(text).value().toArray();
    ASSERT_EQ(parsed.root().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const WireValue wire = parsed.root().at(i);
        const QCborValue cbor = expected.at(i);
        const std::string at = "element " + std::to_string(i);
        EXPECT_EQ(json::isAbsent(wire), json::isAbsent(cbor)) << at;
        EXPECT_EQ(json::textOrEmpty(wire), json::textOrEmpty(cbor)) << at;
        EXPECT_EQ(json::trimmedText(wire), json::trimmedText(cbor)) << at;
        EXPECT_EQ(json::trimmedTextOrNone(wire), json::trimmedTextOrNone(cbor)) << at;
        EXPECT_EQ(json::textFormOrNone(wire), json::textFormOrNone(cbor)) << at;
        EXPECT_EQ(json::stringOrNone(wire), json::stringOrNone(cbor)) << at;
        EXPECT_EQ(json::stringTrimmedElseTextForm(wire), json::stringTrimmedElseTextForm(cbor)) << at;
        EXPECT_EQ(json::scalarText(wire), json::scalarText(cbor)) << at;
        EXPECT_EQ(json::truncatedInteger(wire), json::truncatedInteger(cbor)) << at;
        EXPECT_EQ(json::exactInteger(wire), json::exactInteger(cbor)) << at;
        EXPECT_EQ(json::realNumberOrNone(wire), json::realNumberOrNone(cbor)) << at;
        EXPECT_EQ(json::looseTruth(wire), json::looseTruth(cbor)) << at;
        EXPECT_EQ(json::isJsonTrue(wire), json::isJsonTrue(cbor)) << at;
        EXPECT_EQ(json::trimmedTextList(wire), json::trimmedTextList(cbor)) << at;
        EXPECT_EQ(json::flattenTexts(wire), json::flattenTexts(cbor)) << at;
    }
}

// Lookups by key give the same answers in objects of every size, small ones searched directly and
// large ones through their index: lookalike keys, keys outside ASCII, the empty key, absent keys, and
// several large objects in one tree, read by the fast reader and by the slower one alike.
TEST(WireTree, LookupsAgreeInObjectsOfEverySize)
{
    const auto objectText = [](int fields, int tag) {
        QByteArray text = "{";
        for (int i = 0; i < fields; ++i)
            text += (i ? "," : "") + QByteArray("\"k") + QByteArray::number(i) + "\":" + QByteArray::number(tag * 1000 + i);
        return text + R"(,"":-1,"键":"值","k1 ":-2})";
    };
    for (const int fields : {1, 5, 6, 7, 8, 9, 15, 16, 31, 200}) {
        for (const char *tail : {"", R"(,"cut \ud83d")"}) {
            const QByteArray text = "[" + objectText(fields, 1) + "," + objectText(fields, 2) + tail + "]";
            const Parsed parsed(text);
            const std::string at = std::to_string(fields) + " fields" + (*tail ? ", slower reader" : "");
            for (int tag = 1; tag <= 2; ++tag) {
                const WireValue object = parsed.root().at(tag - 1);
                for (int i = 0; i < fields; ++i) {
                    const QByteArray key = "k" + QByteArray::number(i);
                    EXPECT_EQ(object.value(QLatin1StringView(key)).toInteger(-9), tag * 1000 + i) << at << " " << key.constData();
                }
                EXPECT_EQ(object[QLatin1String("")].toInteger(), -1) << at;
                EXPECT_EQ(object.value(QStringLiteral("键")).toString(), QStringLiteral("值")) << at;
                EXPECT_EQ(object[QLatin1String("k1 ")].toInteger(), -2) << at;
                for (const char *absent : {"k", "K1", "k1  ", "missing", "键键"})
                    EXPECT_TRUE(object.value(QString::fromUtf8(absent)).isUndefined()) << at << " " << absent;
                EXPECT_TRUE(object.value(QStringLiteral("k%1").arg(fields)).isUndefined()) << at;
            }
        }
    }
}

// A lookup starts where the one before it in the same value left off: every order of lookups gives each
// key's last value and nothing for an absent key, in objects just below, at and just above the size that
// gets an index, with keys repeated at the start, in the middle and at the end, the cursor sitting on a
// superseded key, lookups through a copy made midway, and the fast reader and the slower one alike.
TEST(WireTree, LookupsInAnyOrderGiveEachKeysLastValue)
{
    constexpr int threshold = int(json::wire::kIndexedFields);
    // Keys k0..k(n-1) with values 0..n-1; each repeat writes key = value again later.
    struct Shape
    {
        const char *name;
        int fields;
        std::vector<std::pair<int, int>> repeats;
    };
    const std::vector<Shape> shapes{
        {"one field", 1, {}},
        {"two fields", 2, {}},
        {"below the index", threshold - 1, {}},
        {"at the index", threshold, {}},
        {"above the index", threshold + 1, {}},
        {"large", 40, {}},
        {"first key repeated", 3, {{0, -1}}},
        {"first and middle repeated twice", 6, {{0, -1}, {3, -3}, {0, -2}}},
        {"last key repeated right after", 4, {{3, -4}}},
        {"repeats reaching the index", threshold - 2, {{1, -1}, {5, -5}}},
        {"repeats above the index", threshold + 1, {{0, -1}, {threshold, -7}, {0, -2}}},
    };
    enum class Order { Forward, Backward, Strided, EachTwice, LastThenFirst };
    for (const Shape &shape : shapes) {
        QByteArray text = "{";
        std::map<int, int> last;
        for (int i = 0; i < shape.fields; ++i) {
            text += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
            last[i] = i;
        }
        for (const auto &[key, value] : shape.repeats) {
            text += ",\"k" + QByteArray::number(key) + "\":" + QByteArray::number(value);
            last[key] = value;
        }
        text += "}";
        for (const QByteArray &tail : {QByteArray(), QByteArray(R"(,"cut \ud83d")")}) {
            const Parsed parsed("[" + text + tail + "]");
            for (const Order order : {Order::Forward, Order::Backward, Order::Strided, Order::EachTwice, Order::LastThenFirst}) {
                std::vector<int> keys;
                for (int i = 0; i < shape.fields; ++i)
                    keys.push_back(i);
                switch (order) {
                case Order::Forward: break;
                case Order::Backward: std::reverse(keys.begin(), keys.end()); break;
                case Order::Strided:
                    std::stable_partition(keys.begin(), keys.end(), [](int key) { return key % 3 == 0; });
                    break;
                case Order::EachTwice: {
                    std::vector<int> twice;
                    for (const int key : keys)
                        twice.insert(twice.end(), {key, key});
                    keys = twice;
                    break;
                }
                case Order::LastThenFirst: keys = {shape.fields - 1, 0, shape.fields - 1, 0}; break;
                }
                const std::string at = std::string(shape.name) + ", order " + std::to_string(int(order))
                    + (tail.isEmpty() ? "" : ", slower reader");
                const WireValue object = parsed.root().at(0);
                std::optional<WireValue> copy;
                for (std::size_t step = 0; step < keys.size(); ++step) {
                    const QByteArray key = "k" + QByteArray::number(keys[step]);
                    EXPECT_EQ(object.value(QLatin1StringView(key)).toInteger(-99), last[keys[step]]) << at << " " << key.constData();
                    // An absent key between two lookups, which must not move the next one's start.
                    EXPECT_TRUE(object.value(QLatin1StringView("k" + QByteArray::number(shape.fields))).isUndefined()) << at;
                    if (step == keys.size() / 2)
                        copy = object;
                    if (copy) {
                        EXPECT_EQ(copy->value(QLatin1StringView(key)).toInteger(-99), last[keys[step]])
                            << at << " copy " << key.constData();
                    }
                }
            }
            // Every key once as a literal: its length and hash are the compiler's.
            const WireValue object = parsed.root().at(0);
            EXPECT_EQ(json::at(object, "k0").toInteger(-99), last[0]) << shape.name;
            EXPECT_TRUE(json::at(object, "k").isUndefined()) << shape.name;
            EXPECT_EQ(object.size(), shape.fields + qsizetype(shape.repeats.size())) << shape.name;
            EXPECT_EQ(wireKeysOf(object).size(), shape.fields) << shape.name;
        }
    }
}

// An object small enough to be searched directly marks a repeat wherever the two places stand, at every
// size from two fields to the largest without an index, and never marks two keys that only look alike:
// keys with the same length and first eight bytes (nothing short of the whole key tells them apart),
// keys apart only in length or only past their sixteenth byte, one-byte keys and keys outside ASCII.
TEST(WireTree, SmallObjectsMarkEveryRepeatAndNoLookalike)
{
    constexpr int threshold = int(json::wire::kIndexedFields);
    const struct
    {
        const char *name;
        QByteArray (*key)(int);
    } families[] = {
        {"short", [](int i) { return "k" + QByteArray::number(i); }},
        {"one byte", [](int i) { return QByteArray(1, char('a' + i)); }},
        {"same length and first eight bytes", [](int i) { return "abcdefgh" + QByteArray::number(10 + i); }},
        {"apart past the sixteenth byte", [](int i) { return "abcdefghijklmnop" + QByteArray(1, char('a' + i)); }},
        {"apart in length only", [](int i) { return QByteArray(i + 1, 'x'); }},
        {"outside ASCII", [](int i) { return QByteArray("键") + QByteArray::number(i); }},
    };
    for (const auto &family : families) {
        for (int fields = 2; fields <= threshold; ++fields) {
            // The key at first comes again at repeated; (-1, -1): every key differs.
            std::vector<std::pair<int, int>> places{{-1, -1}};
            for (int first = 0; first < fields; ++first) {
                for (int repeated = first + 1; repeated < fields; ++repeated)
                    places.emplace_back(first, repeated);
            }
            for (const auto &[first, repeated] : places) {
                QByteArray text = "{";
                QList<QByteArray> keys; // distinct, in the order of their first place
                std::map<QByteArray, int> last;
                for (int at = 0, distinct = 0; at < fields; ++at) {
                    const QByteArray key = at == repeated ? keys.at(first) : family.key(distinct++);
                    if (at != repeated)
                        keys << key;
                    last[key] = at;
                    text += (at ? ",\"" : "\"") + key + "\":" + QByteArray::number(at);
                }
                text += "}";
                for (const QByteArray &tail : {QByteArray(), QByteArray(R"(,"cut \ud83d")")}) {
                    const Parsed parsed("[" + text + tail + "]");
                    const WireValue object = parsed.root().at(0);
                    const std::string at = std::string(family.name) + ": " + text.toStdString()
                        + (tail.isEmpty() ? "" : ", slower reader");
                    QList<QByteArray> listed;
                    for (const WireValue::Fields::Field &field : object.fields()) {
                        listed << QByteArray(field.key.data(), field.key.size());
                        EXPECT_EQ(field.value.toInteger(-1), last[listed.last()]) << at;
                    }
                    EXPECT_EQ(listed, keys) << at;
                    for (auto key = keys.crbegin(); key != keys.crend(); ++key)
                        EXPECT_EQ(object.value(QUtf8StringView(*key)).toInteger(-1), last[*key]) << at;
                    for (const QByteArray &key : keys)
                        EXPECT_EQ(object.value(QUtf8StringView(key)).toInteger(-1), last[key]) << at;
                }
            }
        }
    }
}

// A key written as a literal is measured and hashed by the compiler, any other one at run time: both
// find the same field, for every length the word-wise hash and comparison tell apart.
TEST(WireTree, LiteralAndRuntimeKeysAreTheSame)
{
    const json::Key literals[] = {"", "a", "ab", "abc", "abcd", "abcde", "abcdefg", "abcdefgh", "abcdefghi",
                                  "scheduleRuleId", "abcdefghijklmnop", "abcdefghijklmnopq", "meetingBriefData"};
    QByteArray text = "{";
    for (int i = 0; i < 20; ++i)
        text += "\"pad" + QByteArray::number(i) + "\":0,";
    for (std::size_t i = 0; i < std::size(literals); ++i) {
        const std::string runtime(literals[i].data(), literals[i].size());
        const json::Key measured(runtime.c_str());
        EXPECT_EQ(measured.size(), literals[i].size()) << runtime;
        EXPECT_EQ(measured.hash(), literals[i].hash()) << runtime;
        text += (i ? ",\"" : "\"") + QByteArray::fromStdString(runtime) + "\":" + QByteArray::number(qsizetype(i));
    }
    text += "}";
    const Parsed parsed(text);
    ASSERT_GT(parsed.root().size(), qsizetype(json::wire::kIndexedFields));
    for (std::size_t i = 0; i < std::size(literals); ++i) {
        const std::string runtime(literals[i].data(), literals[i].size());
        EXPECT_EQ(parsed.root().value(literals[i]).toInteger(-1), qint64(i)) << runtime;
        EXPECT_EQ(parsed.root().value(json::Key(runtime.c_str())).toInteger(-1), qint64(i)) << runtime;
    }
    // Lookalikes in a small object: a shared first word, the same length with the last byte apart.
    const Parsed small(R"({"abcdefgh":1,"abcdefghi":2,"abcdefg":3,"abcdefgi":4,"abcdefghj":5})");
    EXPECT_EQ(json::at(small.root(), "abcdefghj").toInteger(), 5);
    EXPECT_EQ(json::at(small.root(), "abcdefgh").toInteger(), 1);
    EXPECT_EQ(json::at(small.root(), "abcdefgi").toInteger(), 4);
    EXPECT_EQ(json::at(small.root(), "abcdefghi").toInteger(), 2);
    EXPECT_EQ(json::at(small.root(), "abcdefg").toInteger(), 3);
    EXPECT_TRUE(json::at(small.root(), "abcdefgj").isUndefined());
    EXPECT_EQ(wireKeysOf(small.root()).size(), 5);
}

// Trees reuse the memory of trees that are gone: a later tree reads only its own keys, texts and index,
// whether it is smaller or larger than the one before, and whether it replaces another by assignment.
TEST(WireTree, ATreeInReusedMemoryReadsOnlyItsOwnContent)
{
    const auto objectText = [](const char *prefix, int fields, const QByteArray &filler) {
        QByteArray text = "{";
        for (int i = 0; i < fields; ++i)
            text += (i ? ",\"" : "\"") + QByteArray(prefix) + QByteArray::number(i) + "\":\"" + filler + QByteArray::number(i) + "\"";
        return text + "}";
    };
    for (const int fields : {200, 12, 3, 500, 9}) {
        const QByteArray filler = QByteArray(fields % 7 + 1, 'x');
        {
            const Parsed before(objectText("a", fields + 5, filler + "old"));
            ASSERT_EQ(before.root().size(), fields + 5);
        }
        WireTree tree = WireTree::parse(objectText("b", 4, "kept")).value();
        tree = WireTree::parse(objectText("a", fields, filler)).value();
        const WireValue root = tree.root();
        ASSERT_EQ(root.size(), fields) << fields;
        for (int i = 0; i < fields; ++i) {
            const QByteArray key = "a" + QByteArray::number(i);
            EXPECT_EQ(root.value(QLatin1StringView(key)).toString(), QString::fromLatin1(filler + QByteArray::number(i)))
                << fields << " " << key.constData();
        }
        for (const char *absent : {"b0", "b3"})
            EXPECT_TRUE(root.value(QLatin1StringView(absent)).isUndefined()) << fields << " " << absent;
        EXPECT_TRUE(root.value(QLatin1StringView("a" + QByteArray::number(fields))).isUndefined()) << fields;
    }
}

// Trimming reads the text's bytes to skip the trimmed copy: white space outside ASCII at either end
// (no-break, ideographic, em and line-separator spaces, next-line) is still trimmed, and a text that
// merely starts or ends with other non-ASCII characters is kept whole.
TEST(WireTree, TrimmingKnowsWhiteSpaceOutsideAscii)
{
    const struct
    {
        const char *json;
        const char16_t *trimmed;
    } cases[] = {
        {R"("\u3000x\u3000")", u"x"},
        {R"("\u00a0y")", u"y"},
        {R"("z\u2003")", u"z"},
        {R"("\u2028a b\u2029")", u"a b"},
        {R"("\u0085n\u0085")", u"n"},
        {R"("\u1680o\u202f")", u"o"},
        {R"("好。")", u"好。"},
        {R"(" 好 ")", u"好"},
        {R"("é")", u"é"},
        {R"("\ufeffw")", u"\uFEFFw"},
        {R"("\t\r\nq\u000b")", u"q"},
        {R"("")", u""},
        {R"("\u3000")", u""},
        {R"("a")", u"a"},
        {R"("x😀")", u"x\U0001F600"},
        {R"("😀 ")", u"\U0001F600"},
        {R"("\u2000a、")", u"a、"},
        {R"("、a\u205f")", u"、a"},
        {R"("中\u00a0")", u"中"},
        {R"("\u00e9\u00a9")", u"é©"},
    };
    for (const auto &c : cases) {
        const Parsed parsed(QByteArray("[") + c.json + "]");
        const WireValue wire = parsed.root().at(0);
        const QCborValue cbor = json::parseWire(QByteArray("[") + c.json + "]").value().toArray().at(0);
        const QString expected = QStringView(c.trimmed).toString(); // keeps a leading U+FEFF
        EXPECT_EQ(json::trimmedText(wire), expected) << c.json;
        EXPECT_EQ(json::trimmedText(cbor), expected) << c.json;
        EXPECT_EQ(json::scalarText(wire), expected) << c.json;
        EXPECT_EQ(json::stringTrimmedElseTextForm(wire).value_or(QString()), expected) << c.json;
        EXPECT_EQ(json::trimmedTextOrNone(wire), json::trimmedTextOrNone(cbor)) << c.json;
    }
}

namespace {
// The size of the static thread block of the module holding code: the part of every new thread's
// memory that the module's thread-local variables take before the thread runs a line of it.
std::size_t staticThreadBlockOf(const void *code)
{
    Dl_info info{};
    if (!dladdr(code, &info))
        return 0;
    struct Search
    {
        const void *base;
        std::size_t size = 0;
    } search{info.dli_fbase};
    dl_iterate_phdr(
        [](dl_phdr_info *module, std::size_t, void *data) {
            auto *found = static_cast<Search *>(data);
            for (int i = 0; i < module->dlpi_phnum; ++i) {
                const ElfW(Phdr) &header = module->dlpi_phdr[i];
                if (header.p_type == PT_LOAD && header.p_offset == 0
                    && reinterpret_cast<const void *>(module->dlpi_addr + header.p_vaddr) != found->base)
                    return 0;
            }
            for (int i = 0; i < module->dlpi_phnum; ++i) {
                if (module->dlpi_phdr[i].p_type == PT_TLS)
                    found->size = module->dlpi_phdr[i].p_memsz;
            }
            return 1;
        },
        &search);
    return search.size;
}
} // namespace

// Each thread the process starts gets its own copy of the static thread block; the table of recent
// texts once sat there, 24 KiB in every thread although only a few ever read an answer.
TEST(WireTreeThreads, ATextTableIsMadeOnlyOnThreadsThatReadTexts)
{
    const auto parse = &WireTree::parse;
    const void *code = reinterpret_cast<const void *>(parse);
    EXPECT_LT(staticThreadBlockOf(code), std::size_t(1024));

    // The table each thread makes on its first read gives that thread the same texts.
    const QByteArray text = R"({"kind":"meeting","title":"周会","kind2":"meeting"})";
    const auto read = [&text] {
        Parsed parsed(text);
        const WireValue root = parsed.root();
        return QStringList{root[QLatin1String("kind")].toString(), root[QLatin1String("title")].toString(),
                           root[QLatin1String("kind2")].toString()};
    };
    const QStringList expected{QStringLiteral("meeting"), QStringLiteral("周会"), QStringLiteral("meeting")};
    QStringList onOther;
    std::thread other([&] { onOther = read(); });
    other.join();
    EXPECT_EQ(onOther, expected);
    EXPECT_EQ(read(), expected);
}
