/*
 * Checks how stored or received JSON becomes chat records and how those records are shown. Each
 * JSON fixture goes through map to a CBOR map. From there an item can become a block, a history
 * entry a message, and a user message is split into attachments, voice items and text. The tests
 * share no mutable state, so they may run in any order. Many of them fix what happens to blank,
 * missing or wrongly typed values.
 */
#include "models/chat_message.h"
#include "models/chat_user_message_content.h"

#include <QCborArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// The JSON passes through QJsonObject on its way to CBOR. Text that is not a JSON object,
// including text that does not parse, yields an empty map here, so a typo in a fixture shows up as
// missing fields and not as a parse failure.
QCborMap map(const char *json)
{
    return QCborValue::fromJsonValue(QJsonDocument::fromJson(json).object()).toMap();
}

ChatContentItem itemOf(const char *json)
{
    return ChatContentItem::fromJson(map(json));
}

// Equals 1700000000 seconds in milliseconds, the same instant that the history test gives as its
// timestamp.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1700000000000);

} // namespace

TEST(ChatRecords, MediaItemsCarryUrlAndNameInExtra)
{
    // The item's url and text are copied into extra as url and name, while text stays on the block
    // too. The content id is trimmed from " c1 " to "c1", and the numeric businessType 7 is read
    // as the text "7".
    const ChatContentBlock image = ChatContentBlock::fromChatContentItem(
        itemOf(R"({"type":"image","url":"u","text":"a.png","contentId":" c1 ","businessType":7})"));
    EXPECT_EQ(image.extraValue(QLatin1String("url")).toString(), "u");
    EXPECT_EQ(image.extraValue(QLatin1String("name")).toString(), "a.png");
    EXPECT_EQ(image.text, "a.png");
    EXPECT_EQ(image.contentId(), "c1");
    EXPECT_EQ(image.businessType(), "7");

    // An audio item's text is not taken for a file name, so name stays undefined even when the
    // text looks like one.
    const ChatContentBlock audio =
        ChatContentBlock::fromChatContentItem(itemOf(R"({"type":"audio","url":"u","text":"a.png"})"));
    EXPECT_TRUE(audio.extraValue(QLatin1String("name")).isUndefined());

    // A name already in extra wins over the item's text: "kept.pdf" stays and "b.pdf" does not
    // replace it.
    const ChatContentBlock named = ChatContentBlock::fromChatContentItem(
        itemOf(R"({"type":"file","url":"u","text":"b.pdf","extra":{"name":"kept.pdf"}})"));
    EXPECT_EQ(named.extraValue(QLatin1String("name")).toString(), "kept.pdf");
}

TEST(ChatRecords, StrictItemReadingRejectsValuesOfTheWrongKind)
{
    // A value of the wrong kind is neither converted nor skipped. The number 5 as text, a boolean
    // subType, an array as extra and an object as url must each throw.
    for (const char *json : {R"({"text":5})", R"({"subType":true})", R"({"extra":[1]})", R"({"url":{}})"})
        EXPECT_THROW(itemOf(json), ChatRecordTypeError) << json;
    // A missing type is no error and falls back to "text".
    EXPECT_EQ(itemOf(R"({"subType":"body"})").type, "text");
}

TEST(ChatRecords, HistoryEntriesBecomeMessages)
{
    // The sources entry and the empty body add no line to the text, which leaves "Hi" and "R"
    // joined as "Hi\nR". The timestamp counts seconds, so 1700000000 becomes 1700000000000 ms. The
    // sources entry still becomes a block, which is why the first body is at index 1.
    const ChatMessage reply = ChatMessage::fromHistoryJson(
        map(R"({"messageId":" m1 ","role":"assistant","timestamp":1700000000,
                "contentJson":[{"type":"sources","text":"ignored"},{"subType":"body","text":"Hi","contentId":" c "},
                               {"subType":"body","text":""},{"subType":"report","text":"R"}]})"),
        kNow);
    EXPECT_EQ(reply.id, "m1");
    EXPECT_EQ(reply.messageId, "m1");
    EXPECT_EQ(reply.role, MessageRole::assistant);
    EXPECT_EQ(reply.text, "Hi\nR");
    EXPECT_EQ(reply.createdAt.toMSecsSinceEpoch(), 1700000000000);
    // History keeps the content id as stored.
    EXPECT_EQ(reply.blocks[1].extraValue(QLatin1String("contentId")).toString(), " c ");

    // A role other than those known here, such as "system", reads as user. Without a messageId the
    // id is empty and messageId unset, and without a timestamp the passed time is used.
    const ChatMessage anonymous = ChatMessage::fromHistoryJson(map(R"({"role":"system"})"), kNow);
    EXPECT_EQ(anonymous.id, "");
    EXPECT_FALSE(anonymous.messageId.has_value());
    EXPECT_EQ(anonymous.role, MessageRole::user);
    EXPECT_EQ(anonymous.createdAt, kNow);

    // contentJson has to be an array whose entries are maps; an object in its place or a number
    // inside it throws.
    EXPECT_THROW(ChatMessage::fromHistoryJson(map(R"({"contentJson":{}})"), kNow), ChatRecordTypeError);
    EXPECT_THROW(ChatMessage::fromHistoryJson(map(R"({"contentJson":[1]})"), kNow), ChatRecordTypeError);
}

TEST(ChatRecords, BlockTestsAndAppending)
{
    // Only the boolean true marks an error as soft. The text "true" in the second block leaves it
    // a hard error.
    ChatContentBlock soft{QStringLiteral("text"), QStringLiteral("error"), {}, QCborMap{{QStringLiteral("soft"), true}}};
    ChatContentBlock textTrue{QStringLiteral("text"), QStringLiteral("error"), {},
                              QCborMap{{QStringLiteral("soft"), QStringLiteral("true")}}};
    EXPECT_TRUE(soft.isSoftNetworkError());
    EXPECT_FALSE(soft.isHardError());
    EXPECT_FALSE(textTrue.isSoftNetworkError());
    EXPECT_TRUE(textTrue.isHardError());
    ChatContentBlock kb{QStringLiteral("sources"), QStringLiteral("kbsources"), {}, {}};
    EXPECT_TRUE(kb.isKbSources());

    const ChatContentBlock body{QStringLiteral("text"), QStringLiteral("body"), QStringLiteral("He"), {}};
    // Appending an empty string must give an equal block, extra included.
    EXPECT_EQ(body.copyWithAppended(QString()), body);
    EXPECT_EQ(body.copyWithAppended(QStringLiteral("llo")).text, "Hello");
}

TEST(ChatRecords, MimeTypesAndSizeLabels)
{
    // The extension is what follows the last dot, compared without regard to case. "Report.PDF" is
    // therefore a PDF, while "a.tar.gz" is looked up as "gz" and gets the general binary type, as
    // does a name without a dot.
    const std::pair<const char *, const char *> mimes[] = {
        {"Report.PDF", "application/pdf"}, {"README", "application/octet-stream"},
        {"a.tar.gz", "application/octet-stream"}, {"x.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"v.m4a", "audio/x-m4a"}, {"i.svg", "image/svg+xml"}};
    for (const auto &[name, mime] : mimes)
        EXPECT_EQ(Attachment::detectMime(QString::fromUtf8(name)), mime) << name;

    // Units change at exactly 1024, and bytes are shown without a decimal. Attachment labels stop
    // at megabytes: 5 GiB is 5 × 1024 = 5120.0 MB.
    const std::pair<qint64, const char *> sizes[] = {
        {1023, "1023 B"}, {1024, "1.0 KB"}, {1048576, "1.0 MB"}, {5LL * 1073741824, "5120.0 MB"}};
    for (const auto &[bytes, label] : sizes) {
        Attachment a;
        a.size = bytes;
        EXPECT_EQ(a.sizeLabel(), label);
    }
    EXPECT_EQ(Attachment().sizeLabel(), "");
    // Unlike the attachment label above, this formatter does have a gigabyte step.
    EXPECT_EQ(UserAttachmentItem::formatSize(1073741824), "1.0 GB");
}

TEST(ChatRecords, UserMessageContentFromBlocks)
{
    ChatMessage message;
    message.text = QStringLiteral("ignored when blocks exist");
    // The two audio blocks differ on purpose: the one with a duration becomes a voice item, the
    // one with a name an attachment. The sources block ends up in neither list and adds no text.
    message.blocks = {
        ChatContentBlock::fromChatContentItem(itemOf(R"({"type":"image","url":"i","text":"p.png","extra":{"size":2.5,"thumbUrl":" t "}})")),
        ChatContentBlock::fromChatContentItem(itemOf(R"({"type":"audio","url":"v","text":" a ","extra":{"duration":"12"}})")),
        ChatContentBlock::fromChatContentItem(itemOf(R"({"type":"audio","url":"f","extra":{"name":"memo.m4a","size":"x"}})")),
        ChatContentBlock::fromChatContentItem(itemOf(R"({"subType":"command","text":"sum"})")),
        ChatContentBlock::fromChatContentItem(itemOf(R"({"type":"sources","text":"s"})")),
        ChatContentBlock::fromChatContentItem(itemOf(R"({"subType":"body","text":"b"})")),
    };
    const UserMessageContent content = UserMessageContent::fromMessage(message);
    ASSERT_EQ(content.attachmentItems.size(), 2);
    EXPECT_EQ(content.attachmentItems[0].kind, UserAttachmentKind::image);
    // The size 2.5 is rounded to 3; truncation would give 2.
    EXPECT_EQ(content.attachmentItems[0].size, 3);
    EXPECT_EQ(content.attachmentItems[0].thumbUrl, "t");
    EXPECT_EQ(content.attachmentItems[1].name, "memo.m4a");
    // A size that is no number is left unset and does not fail the item. The duration "12", though
    // also text, is read as 12.
    EXPECT_FALSE(content.attachmentItems[1].size.has_value());
    ASSERT_EQ(content.voiceItems.size(), 1);
    EXPECT_EQ(content.voiceItems[0].duration, 12);
    // A command gets a leading slash. Voice text is kept out of text but comes first, trimmed, in
    // editableText.
    EXPECT_EQ(content.text, "/sum\nb");
    EXPECT_EQ(content.editableText(), "a\n/sum\nb");

    // Items turned back into attachments count as already uploaded. The block for "memo.m4a"
    // carried no MIME type, yet the attachment has the one that belongs to its extension.
    const QList<Attachment> again = content.editableAttachments(QStringLiteral("附件"));
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[0].uploadStatus, UploadStatus::success);
    EXPECT_EQ(again[1].mimeType, "audio/x-m4a");

    // The message's own text is used when it has no blocks, the opposite of the case above.
    ChatMessage plain;
    plain.text = QStringLiteral("just text");
    EXPECT_EQ(UserMessageContent::fromMessage(plain).text, "just text");
}

TEST(ChatRecords, AttachmentSubtitles)
{
    // The leading dot of ".env" starts no extension, so the label comes from the part of the MIME
    // type after the slash.
    UserAttachmentItem env;
    env.name = QStringLiteral(".env");
    env.mimeType = QStringLiteral("text/plain");
    EXPECT_EQ(env.typeLabel(), "PLAIN");
    // Nothing follows the dot or the slash here, so the label is empty and the subtitle falls back
    // to "-".
    UserAttachmentItem bare;
    bare.name = QStringLiteral("name.");
    bare.mimeType = QStringLiteral("text/");
    EXPECT_EQ(bare.typeLabel(), "");
    EXPECT_EQ(bare.subtitle(), "-");
    UserAttachmentItem pdf;
    pdf.name = QStringLiteral("a.pdf");
    pdf.size = 2048;
    EXPECT_EQ(pdf.subtitle(), "PDF · 2.0 KB");
}

TEST(ChatRecords, SourcesListDropsUntitledAndNonMaps)
{
    // A blank title and an entry that is no map are dropped without failing the list, which leaves
    // one item of three.
    const QCborArray list{QCborMap{{QStringLiteral("title"), QStringLiteral(" ")}}, 5,
                          QCborMap{{QStringLiteral("title"), QStringLiteral("A")}, {QStringLiteral("link"), QStringLiteral("l")}}};
    const QList<ChatSourceItem> items = ChatSourceItem::fromJsonList(list);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].title, "A");
    EXPECT_TRUE(ChatSourceItem::fromJsonList(QCborValue()).isEmpty());
}

TEST(ChatRecords, FeedbackContentIdPrefersAnswerText)
{
    const auto block = [](const char *subType, const char *id) {
        return ChatContentBlock{QStringLiteral("text"), QString::fromUtf8(subType), QStringLiteral("t"),
                                QCborMap{{QStringLiteral("contentId"), QString::fromUtf8(id)}}};
    };
    // The body's id wins although it stands last, after a thought and a report. A thought's id is
    // used when nothing better exists, and a blank id counts as none.
    EXPECT_EQ(resolveMessageFeedbackContentId({block("thought", "t1"), block("report", "r1"), block("body", "b1")}), "b1");
    EXPECT_EQ(resolveMessageFeedbackContentId({block("thought", "t1")}), "t1");
    EXPECT_FALSE(resolveMessageFeedbackContentId({block("body", " ")}).has_value());
}
