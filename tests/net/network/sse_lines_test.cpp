#include "network/sse_lines.h"

#include "common/utf8_text.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace vexo;

namespace {

// Whole characters of every width, the malformed kinds, line ends and ASCII.
constexpr std::array<const char *, 24> kTextPieces{
    "a", "data: ", "\n", "\n", "é", "会", "😀", "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF",
    "\xFF", "\x80", "\xE4\xBC", "\xC0\xAF", "\xC1\xBF", "\xED\xA0\x80", "\xE0\x80\x80", "\xE0\x9F\xBF",
    "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF0\x9F\x98", "\xC3"};
// The first eleven are well-formed.
constexpr int kWellFormedTextPieces = 11;

// Every pass the processor has (one it lacks runs the next).
constexpr std::array<SseLinePass, 3> kCheckPasses{SseLinePass::fastest, SseLinePass::avx2, SseLinePass::portable};

} // namespace

// What the parser relies on: bytes up to any line end are well-formed exactly when the first fault
// found lies past that line end. Random texts of every kind, their line ends and sequences falling
// anywhere in the blocks the check reads, on each pass.
TEST(SseLinesUtf8Check, FirstFaultLiesOnTheFirstMalformedLine)
{
    std::mt19937 random(20261220);
    for (int round = 0; round < 400; ++round) {
        const bool malformed = round % 4 != 0;
        QByteArray text;
        while (text.size() < 200) {
            const int count = malformed ? int(kTextPieces.size()) : kWellFormedTextPieces;
            const auto piece = std::uniform_int_distribution<int>(0, count - 1)(random);
            // Malformed pieces are made rare, so that most texts hold long well-formed runs first.
            if (piece >= kWellFormedTextPieces && std::uniform_int_distribution<int>(0, 9)(random) != 0)
                continue;
            text += kTextPieces[size_t(piece)];
        }
        for (const SseLinePass pass : kCheckPasses) {
            const qsizetype fault = sse_lines::firstUtf8Fault(text, pass);
            SCOPED_TRACE(testing::Message() << "round " << round << ", pass " << int(pass) << ", fault at "
                                            << fault << ", text " << text.toHex().toStdString());
            ASSERT_GE(fault, 0);
            ASSERT_LE(fault, text.size());
            for (qsizetype end = 0; end < text.size(); ++end) {
                if (text[end] != '\n')
                    continue;
                ASSERT_EQ(fault > end, isWellFormedUtf8(QByteArrayView(text).first(end))) << "line end at " << end;
            }
        }
    }
}

// Each malformed kind, and each well-formed character, placed across the boundary of two blocks at
// every offset after a run of text that fills the first block.
TEST(SseLinesUtf8Check, SequencesAcrossBlocksAreCheckedWhole)
{
    struct Case
    {
        const char *bytes;
        bool wellFormed;
    };
    const Case cases[] = {
        {"é", true},
        {"会", true},
        {"😀", true},
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
        {"\xED\x9F\xBF", true},           // just below the surrogates
        {"\xEE\x80\x80", true},           // just above them
        {"\xC0\xAF", false},              // overlong
        {"\xE0\x9F\xBF", false},          // overlong
        {"\xF0\x8F\xBF\xBF", false},      // overlong
        {"\xED\xA0\x80", false},          // surrogate
        {"\xED\xBF\xBF", false},          // surrogate
        {"\xF4\x90\x80\x80", false},      // past U+10FFFF
        {"\xF5\x80\x80\x80", false},      // past U+10FFFF
        {"\xF0\x9F\x98", false},          // cut short
        {"\xE4\xBC", false},              // cut short
        {"\xC3", false},                  // cut short
        {"\x80", false},                  // stray continuation
        {"\xBF\xBF", false},              // stray continuations
        {"\xFF", false},                  // no lead at all
    };
    for (const QByteArray &filler : {QByteArray("x"), QByteArray("会")}) {
        for (const Case &test : cases) {
            for (int lead = 50; lead < 140; ++lead) {
                QByteArray text;
                while (text.size() < lead)
                    text += filler;
                text = text.first(lead - lead % filler.size());
                const qsizetype start = text.size();
                text += test.bytes;
                const qsizetype end = text.size();
                text += "\ndata: after\n";
                for (const SseLinePass pass : kCheckPasses) {
                    SCOPED_TRACE(testing::Message() << QByteArray(test.bytes).toHex().toStdString() << " at " << start
                                                    << ", pass " << int(pass));
                    const qsizetype fault = sse_lines::firstUtf8Fault(text, pass);
                    if (test.wellFormed) {
                        EXPECT_EQ(fault, text.size());
                    } else {
                        // On the sequence or on the line end that follows it.
                        EXPECT_GE(fault, start);
                        EXPECT_LE(fault, end);
                    }
                }
            }
        }
    }
}
