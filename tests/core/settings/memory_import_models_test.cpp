/*
 * Checks how memory import answers are read from loosely typed JSON and how files and voice audio
 * are prepared for upload. The reading tests pass small JSON texts to the fromJson functions and
 * pin the fallbacks: an unknown word, a wrong type or a missing field gives a default and not an
 * error. The other tests call helpers that need no session object: the content type for a file
 * name, the WAV header around raw samples, and the append that stops at a size cap.
 */
#include "services/settings/memory_import_models.h"
#include "services/settings/memory_import_session.h"
#include "services/settings/memory_voice_take.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <gtest/gtest.h>

namespace vexo {
namespace {

QJsonObject importJson(const char *json)
{
    // Text that does not parse gives an empty object, so a typo in a test's JSON shows up as
    // default values and not as a parse error.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(MemoryImportModels, FiltersAndStatusesReadInAnyCaseAndDefaultToNewAndRunning)
{
    // Each word goes through both readers, so a word meant for one is an unknown word for the
    // other: "duplicate" gives the status processing and "success" the filter added. Case is
    // ignored but spaces are not, so " success" is unknown.
    const struct
    {
        const char *text;
        MemoryImportFilter filter;
        MemoryImportJobStatus status;
    } cases[] = {
        {"duplicate", MemoryImportFilter::duplicate, MemoryImportJobStatus::processing},
        {"DUPLICATE", MemoryImportFilter::duplicate, MemoryImportJobStatus::processing},
        {"Sensitive", MemoryImportFilter::sensitive, MemoryImportJobStatus::processing},
        {"added", MemoryImportFilter::added, MemoryImportJobStatus::processing},
        {"", MemoryImportFilter::added, MemoryImportJobStatus::processing},
        {"success", MemoryImportFilter::added, MemoryImportJobStatus::success},
        {"SUCCESS", MemoryImportFilter::added, MemoryImportJobStatus::success},
        {"Failed", MemoryImportFilter::added, MemoryImportJobStatus::failed},
        {"PROCESSING", MemoryImportFilter::added, MemoryImportJobStatus::processing},
        {"done", MemoryImportFilter::added, MemoryImportJobStatus::processing},
        {" success", MemoryImportFilter::added, MemoryImportJobStatus::processing},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(memoryImportFilterFrom(QString::fromUtf8(c.text)), c.filter) << c.text;
        EXPECT_EQ(memoryImportJobStatusFrom(QString::fromUtf8(c.text)), c.status) << c.text;
    }
}

TEST(MemoryImportModels, CountsAreReadAsIntegersAndFallBackToTheKeptItems)
{
    // Numbers are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. A string must hold a whole
    // number, with spaces around it allowed: " 7 " gives 7 while "2.5" is not accepted. Whatever
    // cannot be read falls back to 2, the number of new items kept below.
    const struct
    {
        const char *count; // JSON of "newCount"; empty: absent
        qint64 expected;
    } cases[] = {
        {"3", 3}, {"\"3\"", 3}, {"2.9", 2}, {"-2.9", -2}, {"0", 0}, {"\" 7 \"", 7},
        {"\"x\"", 2}, {"null", 2}, {"", 2}, {"true", 2}, {"\"2.5\"", 2},
    };
    for (const auto &c : cases) {
        const std::string count = *c.count ? std::string(R"("newCount":)") + c.count + "," : std::string();
        // Of the six entries three are kept: "a", "b", which has no filter and so counts as new,
        // and "c". The entry without an id, the plain string and the one with an empty id are
        // dropped.
        const std::string json = "{" + count + R"("sessionId":7,"status":"SUCCESS","items":[
            {"id":"a","filter":"added"},{"id":"b"},{"filter":"added","title":"no id"},
            {"id":"c","filter":"duplicate"},"not a map",{"id":"","filter":"sensitive"}]})";
        const MemoryImportProcessResult result = MemoryImportProcessResult::fromJson(importJson(json.c_str()));
        EXPECT_EQ(result.newCount, c.expected) << c.count;
        EXPECT_EQ(result.items.size(), 3) << c.count;
        EXPECT_EQ(result.duplicateCount, 1) << "counted from the kept items";
        EXPECT_EQ(result.sensitiveCount, 0) << "an item without id is not counted";
        // The numeric session id is turned into text.
        EXPECT_EQ(result.sessionId, "7");
    }
}

TEST(MemoryImportModels, AServerCountOfZeroStandsEvenWithItemsOfThatKind)
{
    const MemoryImportProcessResult result = MemoryImportProcessResult::fromJson(
        importJson(R"({"sessionId":"s","status":"SUCCESS","newCount":0,"items":[{"id":"a","filter":"added"}]})"));
    // Zero is a readable count, so it is not replaced by the one item in the list.
    EXPECT_EQ(result.newCount, 0);
    EXPECT_EQ(result.items.size(), 1);
}

TEST(MemoryImportModels, SelectedIsTheServersBooleanElseTrueOnlyForNewItems)
{
    // A real JSON boolean decides for both flags; "true" as a string and 1 as a number are
    // ignored. So the duplicate with "true" stays unselected, while a sensitive item with a
    // boolean true is selected. The sensitive flag is not derived from the filter: the fifth case
    // has that filter and still reads false.
    const struct
    {
        const char *item;
        bool selected;
        bool sensitive;
    } cases[] = {
        {R"({"id":"1","filter":"added"})", true, false},
        {R"({"id":"1"})", true, false},
        {R"({"id":"1","filter":"duplicate"})", false, false},
        {R"({"id":"1","filter":"sensitive","sensitive":true})", false, true},
        {R"({"id":"1","filter":"sensitive","selected":true})", true, false},
        {R"({"id":"1","filter":"added","selected":false})", false, false},
        {R"({"id":"1","filter":"duplicate","selected":"true"})", false, false},
        {R"({"id":"1","filter":"added","sensitive":"true"})", true, false},
        {R"({"id":"1","sensitive":1})", true, false},
    };
    for (const auto &c : cases) {
        const MemoryImportPreviewItem item = MemoryImportPreviewItem::fromJson(importJson(c.item));
        EXPECT_EQ(item.selected, c.selected) << c.item;
        EXPECT_EQ(item.sensitive, c.sensitive) << c.item;
    }
    const MemoryImportPreviewItem named =
        MemoryImportPreviewItem::fromJson(importJson(R"({"id":12,"title":"习惯","memoryFieldName":"habit","description":"早起"})"));
    EXPECT_EQ(named.id, "12");
    EXPECT_EQ(named.memoryFieldName, std::optional<QString>("habit"));
    // A missing field name stays unset and does not become an empty string.
    EXPECT_FALSE(MemoryImportPreviewItem::fromJson(importJson(R"({"id":"1"})")).memoryFieldName.has_value());
}

TEST(MemoryImportModels, AConfirmAnswerReadsItsCountOrZero)
{
    EXPECT_EQ(MemoryImportConfirmResult::fromJson(importJson(R"({"sessionId":"s","importedCount":"4"})")),
              (MemoryImportConfirmResult{"s", 4}));
    // An unreadable count gives 0 here, as there are no items to count instead.
    EXPECT_EQ(MemoryImportConfirmResult::fromJson(importJson(R"({"importedCount":"many"})")), (MemoryImportConfirmResult{"", 0}));
}

TEST(MemoryImportModels, TheContentTypeFollowsTheLowerCasedName)
{
    // The last extension decides, so "a.md.txt" is plain text and "a.txt.pdf" a PDF. Without a dot
    // "pdf" is just a name and gets the plain text default.
    const struct
    {
        const char *name;
        const char *type;
    } cases[] = {
        {"notes.md", "text/markdown"},   {"NOTES.MARKDOWN", "text/markdown"}, {"a.Markdown", "text/markdown"},
        {"report.PDF", "application/pdf"}, {"list.txt", "text/plain"},       {"pdf", "text/plain"},
        {"a.md.txt", "text/plain"},      {"a.txt.pdf", "application/pdf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MemoryImportSession::contentTypeOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.type)) << c.name;
}

TEST(MemoryImportModels, TheWavHeaderIsTheCanonical44BytesOf16kMono16Bit)
{
    // 3200 bytes are a tenth of a second at 32000 bytes per second.
    const QByteArray pcm(3200, '\x11');
    const QByteArray wav = MemoryImportSession::wavOf(pcm);
    ASSERT_EQ(wav.size(), 44 + pcm.size());
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes in all: 44 - 8 = 36 header
    // bytes plus 3200 of audio gives 3236.
    EXPECT_EQ(u32(4), quint32(pcm.size() + 36));
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1);
    EXPECT_EQ(u16(22), 1);
    EXPECT_EQ(u32(24), 16000u);
    // Bytes per second follow from the other fields: 16000 samples of 2 bytes on one channel. A
    // change to the rate, width or channels has to change this field and the block size below as
    // well.
    EXPECT_EQ(u32(28), 32000u);
    EXPECT_EQ(u16(32), 2);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(40), quint32(pcm.size()));
    EXPECT_EQ(wav.mid(44), pcm);
}

TEST(MemoryVoiceTake, TheCapHoldsExactlyFiveMinutesAndSkipsFramesThatDoNotDecode)
{
    QByteArray pcm;
    const QString frame = QString::fromLatin1(QByteArray(10240, '\x01').toBase64());
    // True means the take may go on, so a frame that does not decode is skipped without ending the
    // recording.
    EXPECT_TRUE(MemoryVoiceTake::appendCapped(pcm, QStringLiteral("not base64 !!"), 30000));
    EXPECT_TRUE(pcm.isEmpty());
    EXPECT_TRUE(MemoryVoiceTake::appendCapped(pcm, frame, 30000));
    EXPECT_TRUE(MemoryVoiceTake::appendCapped(pcm, frame, 30000));
    // Two frames of 10240 bytes make 20480. The third would reach 30720, so its first 9520 bytes
    // are kept and the rest is cut off.
    EXPECT_FALSE(MemoryVoiceTake::appendCapped(pcm, frame, 30000)) << "the third frame reaches the cap";
    EXPECT_EQ(pcm.size(), 30000);
    // A full buffer keeps refusing and does not grow.
    EXPECT_FALSE(MemoryVoiceTake::appendCapped(pcm, frame, 30000));
    EXPECT_EQ(pcm.size(), 30000);
    // 32000 bytes per second for 300 seconds, 9,600,000 bytes in all.
    EXPECT_EQ(MemoryVoiceTake::kMaxBytes, 32000LL * 300);
}

} // namespace
} // namespace vexo
