/*
 * Pins the text and visibility rules behind chat bubbles: durations, message times, file and audio
 * rows, failure details, status lines, notices and sources. Small helpers build content blocks and
 * local times, the formatting functions turn them into labels or optional values, and the tests
 * compare the outcome. Localized expectations come from the same S object that is passed to the
 * function, so they follow the message texts. The current time is always an argument, which keeps
 * day-based labels independent of the machine's clock.
 */
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "services/chat/chat_bubble_format.h"

#include <QCborArray>
#include <QCborMap>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// An empty extra is not assigned, so the block keeps that member's default, as a block that
// arrived without extra fields would.
ChatContentBlock bubbleFormatBlock(
    const QString &type, const std::optional<QString> &subType, const QString &text, QCborMap extra = {})
{
    ChatContentBlock block;
    block.type = type;
    block.subType = subType;
    block.text = text;
    if (!extra.isEmpty())
        block.extra = extra;
    return block;
}

// Without an explicit zone QDateTime uses local time, so the day borders in these tests are those
// of the machine's own zone and the labels hold wherever the tests run.
QDateTime bubbleFormatLocal(int y, int m, int d, int h, int min, int sec = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, sec));
}

} // namespace

TEST(ChatThoughtDuration, LabelsFollowTheRoundingRules)
{
    struct Case
    {
        std::optional<qint64> start;
        qint64 end;
        const char *label;
    };
    // Up to 60.0 s the label stays in seconds: 60040 ms rounds to 60.0 and reads "60s", while
    // 60060 ms rounds to 60.1 and moves to minutes. There the seconds are whole: 65200 ms gives
    // 1min 5s. 3599600 ms is 3600 s when rounded, which reads 60min 0s rather than 59min 60s, and
    // no hour unit takes over.
    const Case cases[] = {
        { std::nullopt, 5000, "0s" }, // no start: the end counts as the start
        { 1000, 1000, "0s" }, { 2000, 1000, "0s" }, // an end before the start
        { 0, 2500, "2.5s" }, { 0, 3000, "3s" }, { 0, 60000, "60s" }, { 0, 60040, "60s" }, { 0, 60060, "1min 0s" },
        { 0, 65200, "1min 5s" }, { 0, 3599600, "60min 0s" },
        { 0, 999, "1s" }, // 0.999 s reads 1.0 and loses its decimal
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatThoughtDurationMs(c.start, c.end), QString::fromUtf8(c.label)) << c.end;
}

TEST(ChatThoughtDuration, TimestampsReadFromIntegersNumbersAndTexts)
{
    // This value does not fit in 32 bits, so the whole path has to stay 64-bit.
    EXPECT_EQ(readThoughtTimestampMs(QCborValue(qint64(1700000000123))), 1700000000123);
    // Fractions are cut toward zero; rounding down would turn -12.9 into -13.
    EXPECT_EQ(readThoughtTimestampMs(QCborValue(12.9)), 12);
    EXPECT_EQ(readThoughtTimestampMs(QCborValue(-12.9)), -12);
    // Text is trimmed and must be a whole number. "4.2" is refused although a CBOR double with a
    // fraction is accepted, and booleans or an undefined value give no timestamp.
    EXPECT_EQ(readThoughtTimestampMs(QCborValue(QStringLiteral(" 42 "))), 42);
    EXPECT_FALSE(readThoughtTimestampMs(QCborValue(QStringLiteral("4.2"))).has_value());
    EXPECT_FALSE(readThoughtTimestampMs(QCborValue(true)).has_value());
    EXPECT_FALSE(readThoughtTimestampMs(QCborValue()).has_value());
}

TEST(ChatMessageTime, LabelsByDayInTheLocalZone)
{
    MessageFacility facility;
    const S s = S::of(facility);
    // Wednesday 17 December 2025, 15:00 local.
    const QDateTime now = bubbleFormatLocal(2025, 12, 17, 15, 0);
    struct Case
    {
        QDateTime time;
        QString label;
    };
    // Calendar days decide, not elapsed hours: 23:59 on the 16th is only about 15 hours back and
    // already reads as yesterday. Monday the 15th gets its weekday name, Sunday the 14th falls in
    // the week before and gets month and day, and a date in another year also shows the year, even
    // when it is only 17 days back.
    const Case cases[] = {
        { bubbleFormatLocal(2025, 12, 17, 9, 5), s.shellTodayTime(QStringLiteral("09:05")) },
        { bubbleFormatLocal(2025, 12, 18, 8, 0), s.shellTodayTime(QStringLiteral("08:00")) }, // ahead of this clock
        { bubbleFormatLocal(2025, 12, 16, 23, 59), s.shellYesterdayTime(QStringLiteral("23:59")) },
        { bubbleFormatLocal(2025, 12, 15, 7, 30),
            s.chatMessageDateWithTime(s.chatMessageWeekday1(), QStringLiteral("07:30")) },
        { bubbleFormatLocal(2025, 12, 14, 20, 0),
            s.chatMessageDateWithTime(QStringLiteral("12月14日"), QStringLiteral("20:00")) },
        { bubbleFormatLocal(2025, 1, 1, 0, 0),
            s.chatMessageDateWithTime(QStringLiteral("1月1日"), QStringLiteral("00:00")) },
        { bubbleFormatLocal(2024, 12, 31, 18, 0),
            s.chatMessageDateWithTime(QStringLiteral("2024年12月31日"), QStringLiteral("18:00")) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatChatTimestamp(s, c.time, QStringLiteral("zh_CN"), now), c.label)
            << c.time.toString().toStdString();
}

TEST(ChatMessageTime, ShownWhenForcedOrMoreThanFiveMinutesApart)
{
    MessageFacility facility;
    const S s = S::of(facility);
    const QDateTime now = bubbleFormatLocal(2025, 12, 17, 15, 0);
    const QDateTime above = bubbleFormatLocal(2025, 12, 17, 10, 0);
    struct Case
    {
        qint64 secondsAfterAbove;
        bool visible;
    };
    // The gap counts in full minutes and must exceed five: 359 s is still 5 minutes and stays
    // hidden, 360 s is 6 and shows. The sign is dropped, so a message ten minutes earlier than the
    // one above it shows its time too.
    const Case cases[] = {
        { 5 * 60, false },
        { 5 * 60 + 59, false },
        { 6 * 60, true },
        { -5 * 60, false },
        { -10 * 60, true },
        { 0, false },
    };
    for (const Case &c : cases) {
        const QDateTime time = above.addSecs(c.secondsAfterAbove);
        const ChatMessageTimeInfo info = formatChatMessageTime(s, time, false, QStringLiteral("zh_CN"), above, now);
        EXPECT_EQ(info.visible, c.visible) << c.secondsAfterAbove;
        // A hidden time must also have an empty label, so the two fields never contradict each
        // other in these rows.
        EXPECT_EQ(info.label.isEmpty(), !c.visible);
    }
    // With no message above there is no gap to measure, so the time stays hidden unless the third
    // argument forces it, as the next call does.
    EXPECT_FALSE(formatChatMessageTime(s, above, false, QStringLiteral("zh_CN"), std::nullopt, now).visible);
    const ChatMessageTimeInfo first = formatChatMessageTime(s, above, true, QStringLiteral("zh_CN"), std::nullopt, now);
    EXPECT_TRUE(first.visible);
    EXPECT_EQ(first.label, s.shellTodayTime(QStringLiteral("10:00")));
}

TEST(ChatBubbleRows, FileSizesAndAudioDurations)
{
    struct SizeCase
    {
        QCborValue value;
        const char *label;
    };
    // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in
    // KB and rounds up to 1024.0. Unreadable text counts as zero and still shows "0 B", whereas a
    // fractional number or a boolean gives an empty label.
    const SizeCase sizes[] = {
        { QCborValue(0), "0 B" },
        { QCborValue(1023), "1023 B" },
        { QCborValue(1024), "1.0 KB" },
        { QCborValue(1048575), "1024.0 KB" },
        { QCborValue(1048576), "1.0 MB" },
        { QCborValue(qint64(1073741824)), "1.0 GB" },
        { QCborValue(QStringLiteral("2048")), "2.0 KB" },
        { QCborValue(QStringLiteral("abc")), "0 B" },
        { QCborValue(12.5), "" },
        { QCborValue(true), "" },
    };
    for (const SizeCase &c : sizes)
        EXPECT_EQ(chatFileSizeLabel(c.value), QString::fromUtf8(c.label)) << c.label;

    struct DurationCase
    {
        QCborValue value;
        const char *label;
    };
    // Values are milliseconds, rounded to whole seconds before the split: 59600 becomes 60 s and
    // reads 01:00. Minutes run past 59 without an hour part, so 6000000 ms is 100:00. Zero and
    // unreadable text give an empty label instead of 00:00.
    const DurationCase durations[] = {
        { QCborValue(90000), "01:30" },
        { QCborValue(59600), "01:00" },
        { QCborValue(qint64(6000000)), "100:00" },
        { QCborValue(QStringLiteral("1000")), "00:01" },
        { QCborValue(0), "" },
        { QCborValue(QStringLiteral("x")), "" },
    };
    for (const DurationCase &c : durations)
        EXPECT_EQ(chatAudioDurationLabel(c.value), QString::fromUtf8(c.label)) << c.label;
}

TEST(ChatBubbleRows, DiagramFencesAreRemoved)
{
    // The opening fence goes together with its language word and line break, and so does the
    // closing one; line breaks inside the diagram stay.
    EXPECT_EQ(cleanChatDiagramText(QStringLiteral("```mermaid\ngraph TD\nA-->B\n```")), "graph TD\nA-->B");
    EXPECT_EQ(cleanChatDiagramText(QStringLiteral("```\nA-->B\n```")), "A-->B");
    // A fence with nothing inside leaves an empty text, even with spaces around it. Text without a
    // fence passes through unchanged.
    EXPECT_EQ(cleanChatDiagramText(QStringLiteral("  ```mermaid\n```  ")), "");
    EXPECT_EQ(cleanChatDiagramText(QStringLiteral("graph LR")), "graph LR");
}

TEST(ChatBubbleRows, FileRowsLeadOnlyToWebDownloads)
{
    struct Case
    {
        QCborMap extra;
        std::optional<QString> target;
    };
    // Only the url entry can yield a target, and only with http or https after trimming. Plain
    // http is accepted here. The app-like vexo scheme is refused along with file and javascript,
    // and a url that is not text, such as 42, counts as none.
    const Case cases[] = {
        { { { QStringLiteral("url"), QStringLiteral(" https://cdn.example.com/a.pdf ") } },
            QStringLiteral("https://cdn.example.com/a.pdf") },
        { { { QStringLiteral("url"), QStringLiteral("http://cdn.example.com/a.pdf") } },
            QStringLiteral("http://cdn.example.com/a.pdf") },
        // A path the server names is never opened, whatever the address says.
        { { { QStringLiteral("localPath"), QStringLiteral("/etc/passwd") } }, std::nullopt },
        { { { QStringLiteral("url"), QStringLiteral("file:///etc/passwd") },
              { QStringLiteral("localPath"), QStringLiteral("/etc/passwd") } },
            std::nullopt },
        { { { QStringLiteral("url"), QStringLiteral("javascript:alert(1)") } }, std::nullopt },
        { { { QStringLiteral("url"), QStringLiteral("vexo://open") } }, std::nullopt },
        { { { QStringLiteral("url"), 42 } }, std::nullopt },
    };
    for (const Case &c : cases) {
        const auto target = chatFileRowTarget(
            bubbleFormatBlock(QStringLiteral("file"), std::nullopt, QStringLiteral("a.pdf"), c.extra));
        // Presence is compared on its own first, so a row where just one side has a value fails
        // here without reading an empty optional below.
        EXPECT_EQ(target.has_value(), c.target.has_value())
            << c.extra.toCborValue().toDiagnosticNotation().toStdString();
        if (target && c.target) {
            EXPECT_EQ(target->toString(), *c.target);
        }
    }
}

TEST(ChatBubbleRows, ParseFailuresShowAsShortPlainText)
{
    // Well over the limit on purpose, with a line break and markup near the end, so that the cut
    // has to happen.
    const QString longData = QStringLiteral("Parse error: not JSON — data: ") + QString(300, QLatin1Char('x'))
        + QStringLiteral("\n**bold**");
    const auto detail
        = chatReplyFailureDetail(bubbleFormatBlock(QStringLiteral("text"), QStringLiteral("error"), longData));
    ASSERT_TRUE(detail.has_value());
    // The limit covers the kept text alone; the ellipsis comes on top, hence the extra character.
    EXPECT_EQ(detail->size(), kChatFailureDetailMaxChars + 1);
    EXPECT_TRUE(detail->endsWith(QChar(0x2026)));
    EXPECT_FALSE(detail->contains(QLatin1Char('\n')));
    // A cut that would fall inside an emoji leaves the whole emoji out instead of half of it.
    const QString prefix = QStringLiteral("Parse error: x — data: ");
    // Pads the text to one unit below the limit, so the emoji's two UTF-16 units lie on either
    // side of the cut. Cutting at the limit would keep the first half, so the result ends one unit
    // earlier and the ellipsis follows.
    const QString emojiAtCut = prefix + QString(kChatFailureDetailMaxChars - 1 - prefix.size(), QLatin1Char('y'))
        + QStringLiteral("😀 and more");
    const auto cut
        = chatReplyFailureDetail(bubbleFormatBlock(QStringLiteral("text"), QStringLiteral("error"), emojiAtCut));
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(*cut, emojiAtCut.left(kChatFailureDetailMaxChars - 1) + QChar(0x2026));
    // A line break and the space after it collapse into one space, which keeps the detail on one
    // line.
    EXPECT_EQ(*chatReplyFailureDetail(bubbleFormatBlock(
                  QStringLiteral("text"), QStringLiteral("error"), QStringLiteral("Parse error: x\n y"))),
        "Parse error: x y");
    // Both conditions are needed: an error block without the parse error wording has no detail,
    // and the wording in a body block has none either.
    EXPECT_FALSE(chatReplyFailureDetail(
        bubbleFormatBlock(QStringLiteral("text"), QStringLiteral("error"), QStringLiteral("模型服务繁忙"))));
    EXPECT_FALSE(chatReplyFailureDetail(
        bubbleFormatBlock(QStringLiteral("text"), QStringLiteral("body"), QStringLiteral("Parse error: x"))));
}

TEST(ChatBubbleLooks, StatusActionsAndNotices)
{
    // This reply passes the action check as it stands. The variants below are copies with one
    // change each, so a different result can only come from that change.
    ChatMessage reply;
    reply.role = MessageRole::assistant;
    reply.text = QStringLiteral("答案");
    // The second progress block is blank and comes later, so a lookup that did not skip blanks
    // would lose the status text.
    reply.blocks = { bubbleFormatBlock(QStringLiteral("text"), QStringLiteral("progress"), QStringLiteral(" 搜索中 ")),
        bubbleFormatBlock(QStringLiteral("text"), QStringLiteral("progress"), QStringLiteral("  ")),
        bubbleFormatBlock(QStringLiteral("text"), QStringLiteral("body"), QStringLiteral("答案")) };
    // With no text passed in, the status comes from the progress blocks. A non-blank third
    // argument wins over them, trimmed. With the second argument false and only blanks passed in,
    // there is no status although the progress block is still there.
    EXPECT_EQ(chatReplyStatusText(reply, true, std::nullopt), "搜索中");
    EXPECT_EQ(chatReplyStatusText(reply, true, QStringLiteral(" 思考 ")), "思考");
    EXPECT_FALSE(chatReplyStatusText(reply, false, QStringLiteral("  ")).has_value());
    EXPECT_TRUE(shouldShowChatResponseActions(reply, false));
    EXPECT_FALSE(shouldShowChatResponseActions(reply, true));

    ChatMessage waiting = reply;
    // Three dots count as a placeholder, not an answer. The blocks still hold the real answer, so
    // it is the message text that decides here.
    waiting.text = QStringLiteral("...");
    EXPECT_FALSE(shouldShowChatResponseActions(waiting, false));

    ChatMessage failed = reply;
    failed.blocks.append(bubbleFormatBlock(QStringLiteral("text"), QStringLiteral("error"), QStringLiteral("x")));
    EXPECT_FALSE(shouldShowChatResponseActions(failed, false));
    ChatMessage hinted = reply;
    // The same error block as above, but marked soft in its extra fields, so it no longer takes
    // the actions away.
    hinted.blocks.append(bubbleFormatBlock(
        QStringLiteral("text"), QStringLiteral("error"), QStringLiteral("x"), { { QStringLiteral("soft"), true } }));
    EXPECT_TRUE(shouldShowChatResponseActions(hinted, false));

    // A notice can arrive in two forms: a card whose JSON text names it, or a body block that
    // names it in the businessType field, where surrounding spaces are ignored.
    const ChatContentBlock noticeCard = bubbleFormatBlock(QStringLiteral("text"), QStringLiteral("card"),
        QStringLiteral(R"({"name":"InsufficientPointsNotice","data":{}})"));
    const ChatContentBlock noticeBody
        = bubbleFormatBlock(QStringLiteral("text"), QStringLiteral("body"), QStringLiteral("积分不足"),
            { { QStringLiteral("businessType"), QStringLiteral(" InsufficientPointsNotice ") } });
    EXPECT_TRUE(isInsufficientPointsNotice(noticeCard));
    EXPECT_TRUE(isInsufficientPointsNotice(noticeBody));
    // Broken card JSON is simply not a notice, with no error raised. The next check puts valid
    // notice JSON in a body block, where the text is not read as a card.
    EXPECT_FALSE(isInsufficientPointsNotice(
        bubbleFormatBlock(QStringLiteral("text"), QStringLiteral("card"), QStringLiteral("{not json"))));
    EXPECT_FALSE(isInsufficientPointsNotice(bubbleFormatBlock(
        QStringLiteral("text"), QStringLiteral("body"), QStringLiteral(R"({"name":"InsufficientPointsNotice"})"))));
    ChatMessage blocked = reply;
    // The notice removes the actions from a reply that would otherwise offer them.
    blocked.blocks.append(noticeCard);
    EXPECT_FALSE(shouldShowChatResponseActions(blocked, false));

    MessageFacility facility;
    const S s = S::of(facility);
    // Mode names match by exact case: lowercase "thinking" is not recognized and falls back to the
    // fast label.
    EXPECT_EQ(chatModeBadgeLabel(s, QStringLiteral("Thinking")), s.chatModeDeepThinking());
    EXPECT_EQ(chatModeBadgeLabel(s, QStringLiteral("Research")), s.chatModeResearch());
    EXPECT_EQ(chatModeBadgeLabel(s, QStringLiteral("thinking")), s.chatModeFast());
}

TEST(ChatBubbleLooks, SourcesComeFromTheFirstSourcesBlock)
{
    // One usable entry and two to drop: an object with a blank title and no link, and a plain
    // string where an object belongs.
    const QCborArray web { QCborMap { { QStringLiteral("title"), QStringLiteral("A") },
                               { QStringLiteral("link"), QStringLiteral("https://a") } },
        QCborMap { { QStringLiteral("title"), QStringLiteral("  ") } }, QStringLiteral("not an object") };
    // Both source blocks carry the same array. One resulting item shows that they are not added
    // together, and the knowledge base flag shows that the kbsources block, which comes first, was
    // the one used.
    const QList<ChatContentBlock> blocks {
        bubbleFormatBlock(QStringLiteral("text"), QStringLiteral("body"), QStringLiteral("x")),
        bubbleFormatBlock(
            QStringLiteral("sources"), QStringLiteral("kbsources"), QString(), { { QStringLiteral("sources"), web } }),
        bubbleFormatBlock(
            QStringLiteral("sources"), QStringLiteral("sources"), QString(), { { QStringLiteral("sources"), web } }),
    };
    const ChatReplySources sources = chatReplySources(blocks);
    ASSERT_EQ(sources.items.size(), 1);
    EXPECT_EQ(sources.items.front().title, "A");
    EXPECT_TRUE(sources.isKnowledgeBase);
    EXPECT_TRUE(chatReplySources({ blocks.front() }).items.isEmpty());
}
