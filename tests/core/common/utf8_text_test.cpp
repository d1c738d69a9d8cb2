#include "common/utf8_text.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <array>
#include <random>

using vexo::textFromUtf8;

namespace {

// What Qt's own decoder makes of the bytes, with a leading U+FEFF kept as a character.
QString qtDecoded(const QByteArray &utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

QByteArray utf8Of(char32_t point)
{
    return QString::fromUcs4(&point, 1).toUtf8();
}

} // namespace

// Every code point a well-formed text can hold, in one text: each reads back as itself.
TEST(Utf8Text, EveryCodePointReadsBackAsItself)
{
    QByteArray all;
    QString expected;
    for (char32_t point = 0; point <= 0x10FFFF; ++point) {
        if (point >= 0xD800 && point <= 0xDFFF)
            continue;
        all += utf8Of(point);
        expected += QString::fromUcs4(&point, 1);
    }
    EXPECT_EQ(textFromUtf8(all), expected);
}

// ASCII is widened sixteen bytes at a time: runs that end just before, on and after a block's edge,
// with a character of every length there.
TEST(Utf8Text, AsciiRunsEndingAnywhereAroundABlockEdge)
{
    const std::array<QByteArray, 5> tails{"", "\xC3\xA9", "\xE4\xBC\x9A", "\xF0\x9F\x98\x80", "\xE2\x80"};
    for (int run = 0; run <= 40; ++run) {
        for (const QByteArray &tail : tails) {
            for (const QByteArray &after : {QByteArray(), QByteArray("ab"), QByteArray(20, 'z')}) {
                const QByteArray text = QByteArray(run, 'a') + tail + after;
                EXPECT_EQ(textFromUtf8(text), qtDecoded(text)) << run << ' ' << tail.toHex().constData();
            }
        }
    }
}

TEST(Utf8Text, MalformedBytesBecomeWhatQtsDecoderMakesOfThem)
{
    const char *cases[] = {
        "\x80",                     // a continuation byte alone
        "a\xBF" "b",
        "\xC0\x80",                 // overlong NUL
        "\xC1\xBF",                 // overlong pair
        "\xE0\x80\x80",             // overlong triple
        "\xE0\x9F\xBF",
        "\xED\xA0\x80",             // an encoded surrogate
        "\xED\xBF\xBF",
        "\xF0\x80\x80\x80",         // overlong quadruple
        "\xF4\x90\x80\x80",         // past U+10FFFF
        "\xF5\x80\x80\x80",
        "\xFF",
        "\xC3",                     // cut at the end
        "\xE4\xBC",
        "\xF0\x9F\x98",
        "\xE4\xBC" "abc",           // cut before more text
        "\xF0\x9F" "\xE4\xBC\x9A",
        "\xEF\xBB\xBF" "\xFF",      // a leading U+FEFF, then a bad byte
        "\xE4\xBC\x9A\xE8\xAE\xAE\x80\xE7\xBA\xAA",
    };
    for (const char *bytes : cases) {
        const QByteArray text(bytes);
        EXPECT_EQ(textFromUtf8(text), qtDecoded(text)) << text.toHex().constData();
    }
}

// Runs of three-byte characters are decoded four at a time: whatever else comes at any place in a run
// reads as Qt reads it.
TEST(Utf8Text, ARunOfChineseWithAnythingElseAnywhereInIt)
{
    const QByteArray character("\xE4\xBC\x9A"); // 会
    const char *others[] = {
        "\xED\xA0\x80", // an encoded surrogate
        "\xE0\x80\x80", // overlong
        "\xE4\xBC",      // cut short
        "\xE4\x41\x80", // a lead before ASCII
        "\xEF\xBF\xBD", // U+FFFD itself, well-formed
        "\xC3\xA9",      // a two-byte character
        "\xF0\x9F\x98\x80",
        "A",
    };
    for (const char *other : others) {
        for (int before = 0; before <= 9; ++before) {
            const QByteArray text = character.repeated(before) + other + character.repeated(9);
            EXPECT_EQ(textFromUtf8(text), qtDecoded(text)) << before << ' ' << QByteArray(other).toHex().constData();
        }
    }
}

TEST(Utf8Text, ALeadingByteOrderMarkStaysACharacter)
{
    EXPECT_EQ(textFromUtf8("\xEF\xBB\xBF" "x"), QString(QChar(0xFEFF)) + u'x');
    EXPECT_EQ(textFromUtf8("\xEF\xBB\xBF"), QString(QChar(0xFEFF)));
    EXPECT_TRUE(textFromUtf8(QByteArrayView()).isEmpty());
}

// Random texts of characters of every length, now and then with a stray byte or a character cut short,
// read as Qt reads them.
TEST(Utf8Text, RandomTextsReadAsQtReadsThem)
{
    const std::array<char32_t, 8> starts{0x20, 0x80, 0x800, 0x4E00, 0xE000, 0xFFF0, 0x10000, 0x10FFF0};
    const std::array<uchar, 6> strays{0x80, 0xBF, 0xC0, 0xED, 0xF5, 0xFF};
    std::mt19937 random(20261217);
    for (int round = 0; round < 20000; ++round) {
        QByteArray text;
        const int pieces = int(random() % 24);
        const bool spoiled = round % 2 == 1;
        for (int i = 0; i < pieces; ++i) {
            if (spoiled && random() % 8 == 0) {
                text += char(strays[random() % strays.size()]);
                continue;
            }
            const char32_t point = starts[random() % starts.size()] + random() % 16;
            QByteArray bytes = utf8Of(point);
            if (spoiled && bytes.size() > 1 && random() % 8 == 0)
                bytes.chop(1);
            text += bytes;
        }
        ASSERT_EQ(textFromUtf8(text), qtDecoded(text)) << text.toHex().constData();
    }
}
