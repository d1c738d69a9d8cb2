/*
 * Serves the assistant chat from the server's ChatState, which holds conversations by user,
 * replies still streaming and feedback. A chat call finds or creates the conversation, stores the
 * question, lets replyTo fill a Script and hands it to play, which turns the frames into timed
 * writes. Script folds each content frame into keptBlocks as it is added, so the stream and the
 * stored history come from the same items. An answer enters the history only in the callback given
 * to the player, and a stop call finds the player through the streaming map by message id.
 */
#include "tools/gateway/chat_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/podcast_episodes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <functional>

namespace vexo::gateway {

namespace {

// Streams and both kinds of deletion live under the first prefix; lists, single messages, read
// marks, sharing and feedback under the second. Both end in a slash, so route names are appended
// bare.
const QString kAgent = QStringLiteral("/quarnasst-sysagent/v0/conversation/");
const QString kManagement = QStringLiteral("/quarnasst-management/api/v0/conversations/");

using Method = GatewayServer::Method;

// One server-sent event before encoding. data must hold no line break, because encode writes it
// behind a single "data: "; compact JSON meets this, as it escapes line breaks inside strings.
struct Frame
{
    QString event; // empty: a comment line (keep-alive)
    QByteArray data;
};

// The blank line is what ends an event for the client. A line that begins with a colon is a
// comment in this format, so a keep-alive keeps bytes flowing without raising an event.
QByteArray encode(const Frame &frame)
{
    if (frame.event.isEmpty())
        return ": keep-alive\n\n";
    return "event: " + frame.event.toUtf8() + "\ndata: " + frame.data + "\n\n";
}

// The block shape used both on the wire and in the history. An empty extra is left out, and
// callers add "contentId" or "url" to the result, or take "subType" away, before sending it.
QJsonObject item(const QString &subType, const QString &text, QJsonObject extra = {}, const QString &type = "text")
{
    QJsonObject json{{"type", type}, {"subType", subType}, {"text", text}};
    if (!extra.isEmpty())
        json.insert("extra", extra);
    return json;
}

// The kinds whose pieces keepItem joins into one text. Others, such as "card" or "graph", are
// stored as a block for each item.
bool isAppended(const QString &subType)
{
    static const QStringList kinds{"body", "bubble", "thought", "report", "abstract", "title", "command"};
    return kinds.contains(subType);
}

// Both kinds describe the same connector at different stages, which lets a later status take the
// place of an earlier sign-in request.
bool isConnector(const QJsonObject &block)
{
    const QString subType = block.value("subType").toString();
    return subType == QLatin1String("connector_status") || subType == QLatin1String("connector_authorization");
}

// Folds one streamed item into the blocks the reply is stored with, as the gateway keeps a message's
// content: appended texts grow one block each, sources are gathered into one, a connector's newer
// state replaces its older one, progress lines are not kept.
void keepItem(QJsonArray &blocks, const QJsonObject &item)
{
    const QString subType = item.value("subType").toString();
    const QString type = item.value("type").toString("text");
    const QString text = item.value("text").toString();
    const QJsonObject extra = item.value("extra").toObject();
    // Gives an index, or -1 for none, and not a reference, because reading a block as an object
    // makes a copy. A change is therefore made on the copy and assigned back at the index.
    const auto firstWhere = [&blocks](const auto &matches) -> qsizetype {
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            if (matches(blocks[i].toObject()))
                return i;
        }
        return -1;
    };
    if (isAppended(subType)) {
        // The search goes by subType over all blocks and not just the last one, so body, sources,
        // body is stored as one body followed by the sources.
        const qsizetype at = firstWhere([&](const QJsonObject &b) { return b.value("subType").toString() == subType; });
        if (at < 0) {
            // An empty first piece opens a block only when it carries a time. The "thought" of the
            // [all] reply starts this way, and without this test its startTime would be lost.
            if (!text.isEmpty() || extra.contains("startTime") || extra.contains("endTime"))
                blocks.append(item);
            return;
        }
        QJsonObject block = blocks[at].toObject();
        block.insert("text", block.value("text").toString() + text);
        // The first id seen stays; a later piece can only fill in a missing one.
        if (block.value("contentId").toString().isEmpty() && item.contains("contentId"))
            block.insert("contentId", item.value("contentId"));
        QJsonObject kept = block.value("extra").toObject();
        // Merging into the extra already kept is what lets an endTime arrive after the startTime
        // without erasing it. In the [all] reply three items, a start, a text and an end, become
        // one thought with the text and both times. Other extra fields of later pieces are not
        // taken over.
        for (const char *key : {"startTime", "endTime"}) {
            if (extra.contains(key))
                kept.insert(key, extra.value(key));
        }
        if (!kept.isEmpty())
            block.insert("extra", kept);
        blocks[at] = block;
        return;
    }
    // This drops content items of that subType. The "progress" event sent with Script::event does
    // not pass through here at all.
    if (subType == QLatin1String("progress"))
        return;
    if (type == QLatin1String("sources")) {
        const qsizetype at = firstWhere([](const QJsonObject &b) { return b.value("type").toString() == QLatin1String("sources"); });
        if (at < 0) {
            blocks.append(item);
            return;
        }
        // Later sources go behind the earlier ones. In the [all] reply the "web" item and then the
        // "kbsources" item, with one source each, end as one block of two sources, which carries
        // the newer subType "kbsources".
        QJsonArray sources = blocks[at].toObject().value("extra").toObject().value("sources").toArray();
        for (const QJsonValue &source : extra.value("sources").toArray())
            sources.append(source);
        blocks[at] = QJsonObject{{"type", "sources"}, {"subType", subType}, {"text", ""}, {"extra", QJsonObject{{"sources", sources}}}};
        return;
    }
    if (isConnector(item)) {
        const QString contentId = item.value("contentId").toString();
        // With a contentId only the connector block of the same id is replaced; without one the
        // first connector block is taken, whatever its id. The new item replaces the old one whole
        // and keeps its place in the order.
        const qsizetype at = firstWhere([&](const QJsonObject &b) {
            return isConnector(b) && (contentId.isEmpty() || b.value("contentId").toString() == contentId);
        });
        if (at < 0)
            blocks.append(item);
        else
            blocks[at] = item;
        return;
    }
    // Media blocks are kept even without text, as their content is in "url". For the remaining
    // kinds an empty text means there is nothing to store. Connector blocks have returned above,
    // so their text may be empty.
    const bool media = type == QLatin1String("image") || type == QLatin1String("file") || type == QLatin1String("audio");
    if (media || !text.isEmpty())
        blocks.append(item);
}

// One reply being scripted: its ids, the frames so far and the blocks it is stored with.
struct Script
{
    QString conversationId;
    QString messageId;
    // Stays empty for a rechat, which answers again without a new question.
    QString userMessageId;
    QList<Frame> frames;
    QJsonArray keptBlocks; // what the history holds of the reply once it finishes
    // When false, play's callback returns before storing the reply, so the history keeps the
    // question without an answer.
    bool finishes = true;
    // Makes play cut the encoded stream by byte count and not frame by frame.
    bool splitBytes = false;
    bool resets = false;

    // Adds one "message" frame and folds the same items into keptBlocks. This is the only way into
    // the kept blocks, so a frame added by other means is streamed but not stored.
    void content(QJsonArray items, QJsonObject more = {})
    {
        QJsonObject data{{"conversationId", conversationId},
                         {"messageId", messageId},
                         {"userMessageId", userMessageId},
                         {"timestamp", QDateTime::currentMSecsSinceEpoch()},
                         {"data", items}};
        // Inserted last, so these fields stand beside "data" at the top level, as "finished" and
        // "conversationMode" do, and win over a field of the same name.
        for (auto it = more.begin(); it != more.end(); ++it)
            data.insert(it.key(), it.value());
        frames.append({"message", QJsonDocument(data).toJson(QJsonDocument::Compact)});
        for (const QJsonValue &each : items)
            keepItem(keptBlocks, each.toObject());
    }
    // Cuts the text by UTF-16 units, so ten units at the default size go out as 4, 4 and 2. All
    // pieces share a contentId, which marks them as one body. An empty text sends no frame.
    void body(const QString &text, int pieceChars = 4)
    {
        for (qsizetype at = 0; at < text.size(); at += pieceChars) {
            QJsonObject piece = item("body", text.mid(at, pieceChars));
            piece.insert("contentId", "body-" + messageId);
            content({piece});
        }
    }
    // Writes data as it stands and leaves the history alone, which is also how [parse] gets broken
    // JSON onto the wire.
    void event(const QString &name, const QString &data) { frames.append({name, data.toUtf8()}); }
    // An empty item list with "finished" at the top level, so it adds no block. It should be the
    // last frame of a reply that ends well, and is separate from the finishes flag, which it does
    // not set.
    void finish() { content({}, {{"finished", true}}); }
};

// The deterministic reply to a question; markers in the question pick what the stream exercises.
// podcasts gives the episodes a podcast card lists.
Script replyTo(const QString &question, Script script, const QUrl &pictures,
               const std::function<QJsonArray()> &podcasts)
{
    // The markers are tried from top to bottom and the first one found wins, so a question with
    // both [all] and [error] gets the [all] reply. script comes by value with its ids already set,
    // and each branch returns its own filled copy.
    if (question.contains("[images]")) {
        // Markdown pictures of each kind, from the stand-in's own picture routes: a tall one, a small
        // one, a bundled asset and one that fails. Without an https listener there is nothing to show.
        const QString base = pictures.toString();
        // The piece size of 4096 is larger than the text, so it goes out in one frame and no
        // picture link is cut in two.
        script.body(QStringLiteral("图片如下：\n\n![高](%1/media/images/tall.png?w=480&h=600)\n\n"
                                   "![小](%1/media/images/small.png?w=120&h=60)\n\n![图标](/assets/icons/vexo/album.svg)\n\n"
                                   "![坏](%1/media/failing/gone.png)\n\n以上。")
                        .arg(base),
                    4096);
        script.finish();
        return script;
    }
    if (question.contains("[all]")) {
        script.event("progress", "正在检索资料");
        script.event("loading", "正在思考");
        script.event("agentType", "research");
        // The empty items only carry times. The two values are 3,000 ms apart, so the thought
        // lasts three seconds.
        script.content({item("thought", "", {{"startTime", qint64(1700000000000)}})}, {{"conversationMode", "deep"}});
        script.content({item("thought", "先分析问题。")});
        script.content({item("thought", "", {{"endTime", qint64(1700000003000)}})});
        script.body("这是正文。");
        script.content({item("bubble", "小提示")});
        script.content({item("report", "报告内容")});
        script.content({item("abstract", "摘要内容")});
        script.content({item("title", "标题")});
        script.content({item("command", "总结")});
        script.content({item("web", "", {{"sources", QJsonArray{QJsonObject{{"title", "来源一"}, {"link", "https://example.com/1"}}}}},
                             "sources")});
        script.content({item("kbsources", "", {{"sources", QJsonArray{QJsonObject{{"title", "知识库文档"}}}}}, "sources")});
        script.content({item("graph", "graph TD;A-->B")});
        // A card travels as JSON written into the text of a block, which is itself inside the
        // frame's JSON, so a client has to parse twice.
        script.content({item("card", QString::fromUtf8(QJsonDocument(QJsonObject{
                                                               {"name", "FocusCard"},
                                                               {"type", "card"},
                                                               {"data", QJsonObject{{"status", 5}, {"scheduleList", QJsonArray{}}}}})
                                                               .toJson(QJsonDocument::Compact)))});
        // This request and the status below share the id "conn-1". The stream shows both, while
        // the history keeps only the status, in the place of the request.
        QJsonObject auth = item("connector_authorization", R"({"connector":"mail"})");
        auth.insert("contentId", "conn-1");
        script.content({auth});
        QJsonObject status = item("connector_status", R"({"connector":"mail","state":"linked"})");
        status.insert("contentId", "conn-1");
        script.content({status});
        // The picture comes from the stand-in's own picture route, so the reply shows a real one.
        QJsonObject image = item("", "chart.png", {}, "image");
        // With no picture address to build on, a fixed one stands in so that the block still has a
        // "url".
        image.insert("url", pictures.isEmpty() ? QStringLiteral("https://cdn.example.com/chart.png")
                                               : pictures.toString() + QStringLiteral("/media/images/chart.png?w=640&h=360"));
        // Media blocks go out without a subType; keepItem then reads it as empty and keeps them by
        // their type.
        image.remove("subType");
        QJsonObject file = item("", "report.pdf", {}, "file");
        file.insert("url", "https://cdn.example.com/report.pdf");
        file.remove("subType");
        script.content({image, file});
        script.finish();
        return script;
    }
    if (question.contains("[quota]")) {
        // The answer stops at the user's points: the reply carries the notice card instead.
        script.body(QStringLiteral("本次回答需要更多积分。"));
        // The notice is known by its name alone, so its data is empty. The reply still finishes,
        // and is stored with the text before it.
        const QJsonObject card{{"name", "InsufficientPointsNotice"}, {"type", "card"}, {"data", QJsonObject{}}};
        script.content({item("card", QString::fromUtf8(QJsonDocument(card).toJson(QJsonDocument::Compact)))});
        script.finish();
        return script;
    }
    if (question.contains("[cards]")) {
        // A song card and a card of a kind the client knows only by its fields.
        script.body(QStringLiteral("找到这些："));
        const QJsonObject music{{"name", "MusicCard"},
                                {"type", "card"},
                                {"data", QJsonObject{{"songName", QStringLiteral("夜曲")},
                                                     {"artistName", QStringLiteral("周杰伦")},
                                                     {"recommendReason", QStringLiteral("适合专注")}}}};
        const QJsonObject room{{"name", QStringLiteral("会议室")},
                               {"type", "card"},
                               {"data", QJsonObject{{"floor", "3F"}, {"seats", 12}}}};
        script.content({item("card", QString::fromUtf8(QJsonDocument(music).toJson(QJsonDocument::Compact)))});
        script.content({item("card", QString::fromUtf8(QJsonDocument(room).toJson(QJsonDocument::Compact)))});
        script.finish();
        return script;
    }
    if (question.contains("[schedule]")) {
        // A proposed schedule for tomorrow at 10:00 local time, to be confirmed from its card.
        script.body(QStringLiteral("好的，我为你安排了明天的产品评审："));
        // The day is added to the date and the hour set afterwards, so the start is 10:00 local
        // time even when the clocks change overnight. The end is 3,600 seconds later.
        const QDateTime start(QDate::currentDate().addDays(1), QTime(10, 0));
        // The ids are built on the reply's id, which ties the row to this reply. The proposal
        // exists only in the card; nothing is written to a calendar here.
        const QJsonObject row{{"scheduleId", "proposed-" + script.messageId},
                              {"scheduleRuleId", "proposed-rule-" + script.messageId},
                              {"title", QStringLiteral("产品评审")},
                              {"type", 1},
                              {"icon", "![icon](Meeting)"},
                              {"startTime", double(start.toMSecsSinceEpoch())},
                              {"endTime", double(start.addSecs(3600).toMSecsSinceEpoch())}};
        const QJsonObject card{{"name", "ScheduleCreateCard"},
                               {"type", "card"},
                               {"data", QJsonObject{{"status", 1}, {"scheduleList", QJsonArray{row}}}}};
        QJsonObject block = item("card", QString::fromUtf8(QJsonDocument(card).toJson(QJsonDocument::Compact)));
        block.insert("contentId", "card-" + script.messageId);
        script.content({block});
        script.finish();
        return script;
    }
    if (question.contains("[markdown]")) {
        // Right-to-left text mixed with a nested list, a table, code and formulas. Pieces of 12
        // units cut through marks, fences and formulas, so a client has to cope with Markdown that
        // is incomplete until later frames come.
        script.body(QStringLiteral("## ملخص الاجتماع\n\nهذه **النقاط** الرئيسية:\n\n"
                                   "- مراجعة الميزانية\n- خطة الإطلاق\n  1. التصميم\n  2. الاختبار\n\n"
                                   "| البند | الحالة |\n|---|---|\n| الميزانية | مكتمل |\n| الإطلاق | قيد التنفيذ |\n\n"
                                   "```python\ndef total(items):\n    return sum(items)\n```\n\n> ملاحظة: راجع الجدول.\n\n"
                                   "النمو \\(g = \\frac{b - a}{a}\\) شهريًا، والمجموع:\n\n"
                                   "$$\\sum_{k=1}^{n} k^2 = \\frac{n(n+1)(2n+1)}{6}$$\n"),
                    12);
        // The graph source is wrapped in a mermaid fence here, while the [all] reply sends it
        // bare, so the two together cover both forms.
        QJsonObject graph = item("graph", "```mermaid\ngraph TD\n  A[الميزانية] --> B{موافقة؟}\n  B -->|نعم| C[الإطلاق]\n"
                                          "  B -->|لا| A\n```");
        graph.insert("contentId", "graph-" + script.messageId);
        script.content({graph});
        script.finish();
        return script;
    }
    if (question.contains("[code]")) {
        script.body("## 示例\n\n下面是一段 **C++** 代码和一张表：\n\n```cpp\n// 求和\nint sum(int n) {\n    return n * (n + 1) / 2;\n}\n```\n\n"
                    "| 语言 | 用途 |\n|---|---|\n| C++ | 客户端 |\n| Python | 脚本 |\n", 12);
        script.finish();
        return script;
    }
    if (question.contains("[connector]")) {
        // The answer needs a service the user has not linked: it asks for the sign-in instead.
        script.body(QStringLiteral("需要先连接 Google Calendar。"));
        const QJsonArray connectors{QJsonObject{{"app", "google_calendar"},
                                                {"provider", "google"},
                                                {"displayName", "Google Calendar"},
                                                {"status", "disconnected"}}};
        // The connector details sit in extra and the text is empty, unlike in the [all] reply,
        // where they are JSON in the text. keepItem stores the block anyway, because connectors
        // are handled before its test for empty text.
        QJsonObject block = item("connector_authorization", "", {{"connectors", connectors}});
        block.insert("contentId", "conn-" + script.messageId);
        script.content({block});
        script.finish();
        return script;
    }
    if (question.contains("[podcast]")) {
        script.body(QStringLiteral("为你推荐两期播客："));
        // podcasts is called only in this branch, so other questions do not build the episode
        // list.
        const QJsonObject card{{"name", "PodcastRecommendationList"}, {"data", QJsonObject{{"list", podcasts()}}}};
        script.content({item("card", QString::fromUtf8(QJsonDocument(card).toJson(QJsonDocument::Compact)))});
        script.finish();
        return script;
    }
    if (question.contains("[error]")) {
        // The stream ends with an "error" event and no "finished" frame, and the reply is not
        // stored. The event names both messages so that a client can tie the failure to them.
        script.finishes = false;
        script.event("error", QString::fromUtf8(QJsonDocument(QJsonObject{{"error", "模型服务繁忙"},
                                                                         {"messageId", script.messageId},
                                                                         {"userMessageId", script.userMessageId}})
                                                     .toJson(QJsonDocument::Compact)));
        return script;
    }
    if (question.contains("[nofinish]")) {
        // The connection closes in the ordinary way but without a "finished" frame or an error, so
        // only the absence of that frame tells that the answer is incomplete.
        script.finishes = false;
        script.body("说到一半");
        return script;
    }
    if (question.contains("[long]")) {
        // A model's long answer (about 30,000 characters of Markdown) in 40-character pieces.
        QString text;
        // Whole parts are added until the length reaches 30,000, so the text ends somewhat above
        // that and gives at least 750 pieces of 40. The part number fills each %1, so the parts
        // differ from one another.
        for (int i = 1; text.size() < 30000; ++i)
            text += QStringLiteral("## Part %1\n\nA paragraph with **bold** words, *emphasis*, `code` and a "
                                   "[link](https://example.com/%1), long enough to wrap across the reply's width "
                                   "at every size the window can have.\n\n- first point\n- second point\n"
                                   "1. step one\n2. step two\n\n| name | value |\n|---|---|\n| a | %1 |\n| b | 2 |\n\n"
                                   "```cpp\nint main() { return %1; }\n```\n\n")
                        .arg(i);
        script.body(text, 40);
        script.finish();
        return script;
    }
    if (question.contains("[reset]")) {
        // The link drops mid-reply: the connection is reset after the first frames.
        script.finishes = false;
        script.resets = true;
        script.body("说到一半");
        return script;
    }
    if (question.contains("[utf8]")) {
        script.splitBytes = true;
        // With a size of 3 the emoji's two UTF-16 units stay together, as the pieces are 多字节, 😀文,
        // 本，分 and 块. The default of 4 would end the first piece between them. The cuts inside a
        // character come later, from play, at byte level.
        script.body("多字节😀文本，分块", 3);
        script.finish();
        return script;
    }
    if (question.contains("[keepalive]")) {
        // A Frame without an event name encodes as the keep-alive comment. Added straight to
        // frames, it leaves no trace in the history, where the two body texts join as 心跳之后.
        script.frames.append(Frame{});
        script.body("心跳");
        script.frames.append(Frame{});
        script.event("ping", "1");
        script.body("之后");
        script.finish();
        return script;
    }
    if (question.contains("[parse]")) {
        // The frame has the ordinary "message" name but cannot be parsed. A client has to skip it
        // and read on to show the text that follows, and the history holds only that text.
        script.event("message", "{not json");
        script.body("解析之后");
        script.finish();
        return script;
    }
    // Without a marker the reply echoes at most the first 40 characters of the question.
    script.body(QStringLiteral("收到：") + question.left(40));
    script.finish();
    return script;
}

// The timestamp is in seconds, while the stream frames and updatedAtMs count milliseconds. content
// is stored as given: the posted contents for a question, the kept blocks for an answer.
QJsonObject storedMessage(const QString &id, const QString &role, const QJsonArray &content)
{
    return {{"messageId", id},
            {"role", role},
            {"contentJson", content},
            {"timestamp", QDateTime::currentSecsSinceEpoch()}};
}

// Streams the script as the real gateway answers a chat request: an event stream on a kept-open
// connection, closed after the last frame.
void play(GatewayServer &server, const QString &userId, const Script &script, QHttpServerResponder &&responder)
{
    ChatState &state = server.areaState<ChatState>();
    // Taken now because the responder is moved away below and must not be asked for its socket
    // after that.
    QTcpSocket *socket = responder.socket();
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    responder.writeHeader("Content-Type", "text/event-stream");
    responder.writeHeader("Cache-Control", "no-cache");
    // Outside the reset case neither a length nor chunks are declared, so the closing of the
    // connection is what marks the end of the body.
    responder.writeHeader("Connection", "close");
    // A reset reply is chunked, as the gateway sends its streams, so the cut shows as a body cut short.
    if (script.resets)
        responder.writeHeader("Transfer-Encoding", "chunked");
    // Each step copies the delay in force now, so a change through the settings control affects
    // later replies and not one that is already playing.
    QList<ChatReplyPlayer::Step> steps;
    if (script.splitBytes) {
        // The frames are joined first so that a piece can run across their borders. The line
        // "event: message" with its line end, for example, goes out as "event", ": mes" and "sage"
        // plus the line end.
        QByteArray all;
        for (const Frame &frame : script.frames)
            all += encode(frame);
        // Five-byte pieces cut through multi-byte characters and line ends alike.
        for (qsizetype at = 0; at < all.size(); at += 5)
            steps.append({all.mid(at, 5), state.frameDelayMs});
    } else {
        for (const Frame &frame : script.frames)
            steps.append({encode(frame), state.frameDelayMs});
    }
    // Wraps each step as one HTTP chunk: the size in hexadecimal, a line end, the bytes and a line
    // end, so 26 bytes are announced as 1a. The zero-size chunk that would end the body properly
    // is not among the steps.
    if (script.resets) {
        for (ChatReplyPlayer::Step &step : steps)
            step.bytes = QByteArray::number(step.bytes.size(), 16) + "\r\n" + step.bytes + "\r\n";
    }
    // Copied out of script because the callback can run after play has returned, when the
    // reference to the script may no longer be valid.
    const QString conversationId = script.conversationId;
    const QString messageId = script.messageId;
    const QJsonArray keptBlocks = script.keptBlocks;
    const bool finishes = script.finishes;
    const bool resets = script.resets;
    // The responder moves into shared ownership so that it can live on after this call, for as
    // long as the reply is being written.
    auto player = std::make_shared<ChatReplyPlayer>(
        std::make_shared<QHttpServerResponder>(std::move(responder)), socket, steps,
        [&server, userId, conversationId, messageId, keptBlocks, finishes] {
            ChatState &state = server.areaState<ChatState>();
            // Done before the tests below, so that an unfinished reply leaves the map too and a
            // later stop call reports it as ended.
            state.streaming.remove(messageId);
            // Looked up again by id, since the conversation may have been deleted or moved in its
            // list while the reply was streaming. If it is gone, the answer is dropped.
            ChatState::Conversation *conversation = state.find(userId, conversationId);
            if (!conversation || !finishes)
                return;
            conversation->messages.append(storedMessage(messageId, "assistant", keptBlocks));
            // The new time moves the conversation to the front of the list, which sorts by it, and
            // the new answer makes it unread again.
            conversation->updatedAtMs = QDateTime::currentMSecsSinceEpoch();
            conversation->isRead = false;
        });
    if (resets)
        player->resetAtEnd();
    // Entered before the start, so that a callback that runs early finds the entry to remove. The
    // other way round, a reply that had already ended could stay listed as streaming.
    state.streaming.insert(messageId, player);
    player->start();
}

// The first text block is what replyTo searches for markers. A question without one gives an empty
// string, which leads to the default reply and an empty title for a new conversation.
QString questionText(const QJsonArray &contents)
{
    for (const QJsonValue &content : contents) {
        if (content.toObject().value("type").toString() == QLatin1String("text"))
            return content.toObject().value("text").toString();
    }
    return {};
}

// Runs the handler only with a valid session, so the user id it gets comes from the token and not
// from the body. The responder is moved on, because a stream keeps it longer than the call lasts.
template<class Handler>
GatewayServer::RouteHandler chatSignedIn(GatewayServer &server, Handler handler)
{
    return [&server, handler](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const std::optional<QString> userId = requireSession(server, request, responder);
        if (!userId)
            return;
        handler(server.areaState<ChatState>(), *userId, request.bodyObject(), request, std::move(responder));
    };
}

// A summary without messages, used by the list and by the state control, which adds the messages
// itself.
QJsonObject conversationJson(const ChatState::Conversation &c)
{
    const QString at = QDateTime::fromMSecsSinceEpoch(c.updatedAtMs).toString("yyyy-MM-dd HH:mm:ss");
    return {{"conversationId", c.conversationId}, {"title", c.title}, {"isRead", c.isRead},
            {"createdAt", at}, {"updatedAt", c.updatedAtMs}};
}

void registerStreams(GatewayServer &server)
{
    server.addRoute(Method::Post, kAgent + "chat",
                    chatSignedIn(server, [&server](ChatState &state, const QString &userId, const QJsonObject &body,
                                               const GatewayRequest &, QHttpServerResponder &&responder) {
                        const QJsonArray contents = body.value("contents").toArray();
                        const QString question = questionText(contents);
                        QString conversationId = body.value("conversationId").toString();
                        // An empty id asks for a new conversation. An id that is given but not
                        // found is a failure and does not quietly start another one.
                        ChatState::Conversation *conversation = conversationId.isEmpty() ? nullptr
                                                                                          : state.find(userId, conversationId);
                        if (!conversationId.isEmpty() && !conversation) {
                            writeFailure(responder, "CONVERSATION_NOT_FOUND", "conversation not found");
                            return;
                        }
                        // The pointer is good for this call only, as conversations are held by
                        // value in a list that can move its elements when it grows.
                        if (!conversation)
                            conversation = &state.create(userId, question.left(20));
                        const QString original = body.value("originalMessageId").toString();
                        if (!original.isEmpty()) {
                            // An edited question replaces itself and its answer.
                            QList<QJsonObject> &messages = conversation->messages;
                            for (qsizetype i = 0; i < messages.size(); ++i) {
                                if (messages[i].value("messageId").toString() != original)
                                    continue;
                                // The next message is removed only if it is an answer. A reply
                                // that failed was not stored, so the message after the question
                                // may be the user's next question, which has to stay.
                                const bool answered = i + 1 < messages.size()
                                    && messages[i + 1].value("role").toString() == QLatin1String("assistant");
                                messages.remove(i, answered ? 2 : 1);
                                // The index no longer fits after the removal, so the loop stops
                                // here. If no message has the id, the list is unchanged and the
                                // new question is simply added at the end.
                                break;
                            }
                        }
                        Script script;
                        script.conversationId = conversation->conversationId;
                        script.userMessageId = state.nextId("um");
                        script.messageId = state.nextId("am");
                        // Stored before the stream starts, so the question is in the history even
                        // if its reply fails or is stopped, and chat/recover can find it. The
                        // whole contents are kept, not just the text searched for markers.
                        conversation->messages.append(storedMessage(script.userMessageId, "user", contents));
                        play(server, userId, replyTo(question, script, server.tlsBaseUrl(), [&server] { return podcastEpisodeList(server); }), std::move(responder));
                    }));

    server.addRoute(Method::Post, kAgent + "rechat",
                    chatSignedIn(server, [&server](ChatState &state, const QString &userId, const QJsonObject &body,
                                               const GatewayRequest &, QHttpServerResponder &&responder) {
                        ChatState::Conversation *conversation =
                            state.find(userId, body.value("conversationId").toString());
                        if (!conversation) {
                            writeFailure(responder, "CONVERSATION_NOT_FOUND", "conversation not found");
                            return;
                        }
                        // The answer being replaced, when the server kept it (a failed one it did not).
                        const QString replaced = body.value("messageId").toString();
                        // With no match nothing is removed and the call goes on, so a failed
                        // answer can be asked for again.
                        conversation->messages.removeIf(
                            [&replaced](const QJsonObject &m) { return m.value("messageId").toString() == replaced; });
                        // No question is stored and userMessageId stays empty. The new answer gets
                        // an id of its own and is added at the end of the conversation.
                        Script script;
                        script.conversationId = conversation->conversationId;
                        script.messageId = state.nextId("am");
                        script.body(QStringLiteral("重新回答一遍。"));
                        script.finish();
                        play(server, userId, script, std::move(responder));
                    }));

    server.addRoute(Method::Post, kAgent + "chat/recover",
                    chatSignedIn(server, [&server](ChatState &state, const QString &userId, const QJsonObject &body,
                                               const GatewayRequest &, QHttpServerResponder &&responder) {
                        const QString userMessageId = body.value("userMessageId").toString();
                        // The question's id is enough to find the conversation, so the body needs
                        // no conversationId. The pair holds the conversation and the message's
                        // index in it.
                        const auto found = state.findMessage(userId, userMessageId);
                        if (!found) {
                            writeFailure(responder, "MESSAGE_NOT_FOUND", "message not found");
                            return;
                        }
                        Script script;
                        script.conversationId = found->first->conversationId;
                        script.userMessageId = userMessageId;
                        // The continuation is an answer with a new id, not an addition to the one
                        // that broke off.
                        script.messageId = state.nextId("am");
                        script.body(QStringLiteral("接着说完。"));
                        script.finish();
                        play(server, userId, script, std::move(responder));
                    }));

    server.addRoute(Method::Post, kAgent + "chat/stop",
                    chatSignedIn(server, [](ChatState &state, const QString &, const QJsonObject &body,
                                        const GatewayRequest &, QHttpServerResponder &&responder) {
                        // take removes the entry and hands over the player, so a second stop for
                        // the same id fails. A reply that has ended was removed by its callback
                        // and fails the same way. The local pointer keeps the player alive while
                        // stop runs.
                        const auto player = state.streaming.take(body.value("messageId").toString());
                        if (!player) {
                            writeFailure(responder, "MESSAGE_NOT_GENERATING", "停止失败：回复已结束");
                            return;
                        }
                        player->stop();
                        writeOk(responder);
                    }));
}

void registerHistory(GatewayServer &server)
{
    server.addRoute(Method::Post, kManagement + "list",
                    chatSignedIn(server, [](ChatState &state, const QString &userId, const QJsonObject &body,
                                        const GatewayRequest &, QHttpServerResponder &&responder) {
                        // Works on a copy, so sorting does not disturb the stored order, and a
                        // user without conversations gets an empty page.
                        QList<ChatState::Conversation> list = state.byUser.value(userId);
                        // The stable sort keeps conversations with equal times in their stored
                        // order, so they do not change places between pages.
                        std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
                            return a.updatedAtMs > b.updatedAtMs;
                        });
                        // Pages count from 1, and zero or less is read as 1. With a size of 20,
                        // page 2 starts at index 20, and a page past the end is empty.
                        const int pageId = std::max(1, body.value("pageId").toInt(1));
                        const int pageSize = std::clamp(body.value("pageSize").toInt(20), 1, 100);
                        QJsonArray content;
                        // Widened before the multiplication, as a large page number times the page
                        // size could exceed an int.
                        for (qsizetype i = qsizetype(pageId - 1) * pageSize; i < list.size() && content.size() < pageSize; ++i)
                            content.append(conversationJson(list[i]));
                        writeOk(responder, QJsonObject{{"pageContent", content}, {"pageId", pageId},
                                                       {"pageSize", pageSize}, {"totalCount", int(list.size())}});
                    }));

    // Newest first; the cursor is the id of the oldest message of the previous page.
    server.addRoute(Method::Post, kManagement + "messages/list",
                    chatSignedIn(server, [](ChatState &state, const QString &userId, const QJsonObject &body,
                                        const GatewayRequest &, QHttpServerResponder &&responder) {
                        const ChatState::Conversation *conversation =
                            state.find(userId, body.value("conversationId").toString());
                        if (!conversation) {
                            writeFailure(responder, "CONVERSATION_NOT_FOUND", "conversation not found");
                            return;
                        }
                        const int pageSize = std::clamp(body.value("pageSize").toInt(20), 1, 100);
                        qsizetype end = conversation->messages.size();
                        if (const QString cursor = body.value("beforeCursor").toString(); !cursor.isEmpty()) {
                            // Starting from 0 makes an unknown cursor give an empty page and not
                            // the newest messages again.
                            end = 0;
                            for (qsizetype i = 0; i < conversation->messages.size(); ++i) {
                                if (conversation->messages[i].value("messageId").toString() == cursor)
                                    end = i;
                            }
                        }
                        // The page covers begin up to but not including end, and is read
                        // backwards. With five messages and a size of 2 the pages are indexes 4
                        // and 3, then 2 and 1, then 0.
                        const qsizetype begin = std::max<qsizetype>(0, end - pageSize);
                        QJsonArray content;
                        for (qsizetype i = end - 1; i >= begin; --i)
                            content.append(conversation->messages[i]);
                        QJsonObject page{{"pageContent", content}, {"pageSize", pageSize}, {"model", "vexo-pro"}};
                        // The cursor is the oldest message of this page, which the next page
                        // leaves out. It is missing once the first message has been sent, which is
                        // how a client knows to stop.
                        if (begin > 0)
                            page.insert("nextCursor", conversation->messages[begin].value("messageId").toString());
                        writeOk(responder, page);
                    }));

    server.addPrefixRoute(Method::Get, kManagement + "message/",
                          chatSignedIn(server, [](ChatState &state, const QString &userId, const QJsonObject &,
                                              const GatewayRequest &request, QHttpServerResponder &&responder) {
                              // Decoded first, so that an id with percent-encoded characters
                              // matches the stored one.
                              QString rest = request.url().path(QUrl::FullyDecoded).mid((kManagement + "message/").size());
                              if (!rest.endsWith("/info")) {
                                  writeFailure(responder, "NOT_FOUND", "no such route",
                                               QHttpServerResponder::StatusCode::NotFound);
                                  return;
                              }
                              // Takes off "/info", which is five characters, and leaves the id
                              // alone.
                              rest.chop(5);
                              const auto found = state.findMessage(userId, rest);
                              if (!found) {
                                  writeFailure(responder, "MESSAGE_NOT_FOUND", "message not found");
                                  return;
                              }
                              // second is the message's index within the conversation, and the
                              // message goes out as it is stored.
                              writeOk(responder, found->first->messages[found->second]);
                          }));

    server.addRoute(Method::Post, kManagement + "message/read-status",
                    chatSignedIn(server, [](ChatState &state, const QString &userId, const QJsonObject &body,
                                        const GatewayRequest &, QHttpServerResponder &&responder) {
                        const auto found = state.findMessage(userId, body.value("messageId").toString());
                        if (!found) {
                            writeFailure(responder, "MESSAGE_NOT_FOUND", "message not found");
                            return;
                        }
                        // The mark belongs to the whole conversation although the call names one
                        // message. The next stored answer clears it.
                        found->first->isRead = true;
                        writeOk(responder);
                    }));

    server.addRoute(Method::Post, kAgent + "message/delete-chat",
                    chatSignedIn(server, [](ChatState &state, const QString &userId, const QJsonObject &body,
                                        const GatewayRequest &, QHttpServerResponder &&responder) {
                        ChatState::Conversation *conversation = state.find(userId, body.value("conversationId").toString());
                        QStringList ids;
                        // A single id and a list may come together; both are put in one list and
                        // handled alike.
                        if (body.contains("messageId"))
                            ids.append(body.value("messageId").toString());
                        for (const QJsonValue &id : body.value("messageIds").toArray())
                            ids.append(id.toString());
                        // An unknown conversation and an empty choice get the same failure. Ids
                        // that match no message are passed over and the call still succeeds.
                        if (!conversation || ids.isEmpty()) {
                            writeFailure(responder, "PARAM_INVALID", "nothing to delete");
                            return;
                        }
                        conversation->messages.removeIf(
                            [&ids](const QJsonObject &m) { return ids.contains(m.value("messageId").toString()); });
                        writeOk(responder);
                    }));

    server.addRoute(Method::Post, kAgent + "delete-chat",
                    chatSignedIn(server, [](ChatState &state, const QString &userId, const QJsonObject &body,
                                        const GatewayRequest &, QHttpServerResponder &&responder) {
                        const QString id = body.value("conversationId").toString();
                        // The number removed tells an unknown id from a deleted conversation. If a
                        // reply is still streaming into it, play's callback no longer finds the
                        // conversation and drops the answer.
                        const qsizetype removed = state.byUser[userId].removeIf(
                            [&id](const ChatState::Conversation &c) { return c.conversationId == id; });
                        if (removed == 0)
                            writeFailure(responder, "CONVERSATION_NOT_FOUND", "conversation not found");
                        else
                            writeOk(responder);
                    }));

    server.addRoute(Method::Post, kManagement + "message/share",
                    chatSignedIn(server, [](ChatState &state, const QString &userId, const QJsonObject &body,
                                        const GatewayRequest &, QHttpServerResponder &&responder) {
                        const QJsonArray ids = body.value("messageIdList").toArray();
                        if (ids.isEmpty() || !state.findMessage(userId, ids.first().toString())) {
                            writeFailure(responder, "MESSAGE_NOT_FOUND", "分享的消息不存在");
                            return;
                        }
                        // The id is noted in the state and ends the shared address. The expiry is
                        // fixed text, so the reply does not depend on the clock.
                        const QString shareId = state.nextId("share");
                        state.sharedIds.append(shareId);
                        writeOk(responder, QJsonObject{{"shareId", shareId},
                                                       {"shareUrl", "https://share.vexo.example/c/" + shareId},
                                                       {"expiresAt", "2099-01-01 00:00:00"}});
                    }));

    server.addRoute(Method::Post, kManagement + "message/feedback",
                    chatSignedIn(server, [](ChatState &state, const QString &userId, const QJsonObject &body,
                                        const GatewayRequest &, QHttpServerResponder &&responder) {
                        const QString id = body.value("messageId").toString();
                        const QString type = body.value("type").toString();
                        // contentId must be present but is not stored, as feedback is kept for the
                        // whole message.
                        if (!state.findMessage(userId, id) || body.value("contentId").toString().isEmpty()
                            || !QStringList{"like", "dislike", "cancel"}.contains(type)) {
                            writeFailure(responder, "PARAM_INVALID", "bad feedback");
                            return;
                        }
                        // A newer choice replaces the older one. "cancel" is stored like the
                        // others and does not remove the entry, so the state control shows it.
                        state.feedback.insert(id, type);
                        writeOk(responder);
                    }));
}

void registerChatControls(GatewayServer &server)
{
    // {"userId", "title", "count", "answer"}: a conversation of count messages, questions and answers
    // in turn; with an answer (Markdown) every answer holds it after its number.
    server.addRoute(Method::Post, "/__control/chat/conversation",
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        ChatState &state = server.areaState<ChatState>();
                        const QJsonObject body = request.bodyObject();
                        ChatState::Conversation &c =
                            state.create(body.value("userId").toString(), body.value("title").toString("会话"));
                        const int count = body.value("count").toInt(0);
                        const QString answer = body.value("answer").toString();
                        // Messages are a minute apart and the last lies a minute back: a count of
                        // 3 gives times 180, 120 and 60 seconds before now.
                        const qint64 start = QDateTime::currentSecsSinceEpoch() - count * 60;
                        for (int i = 0; i < count; ++i) {
                            // Even indexes are questions, so a count of 3 gives question, answer,
                            // question and ends without an answer.
                            const bool question = i % 2 == 0;
                            QString text = QStringLiteral("消息 %1").arg(i + 1);
                            if (!question && !answer.isEmpty())
                                text += QStringLiteral("\n\n") + answer;
                            QJsonObject stored = storedMessage(state.nextId(question ? "um" : "am"),
                                                               question ? "user" : "assistant",
                                                               {item(question ? "" : "body", text)});
                            // Replaces the current time that storedMessage has set, so it has to
                            // come after that call.
                            stored.insert("timestamp", start + i * 60);
                            c.messages.append(stored);
                        }
                        writeOk(responder, QJsonObject{{"conversationId", c.conversationId}});
                    });
    server.addRoute(Method::Post, "/__control/chat/settings",
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        // A missing value sets the delay to 0. play reads it when it builds its
                        // steps.
                        server.areaState<ChatState>().frameDelayMs = request.bodyObject().value("frameDelayMs").toInt(0);
                        writeOk(responder);
                    });
    server.addRoute(Method::Post, "/__control/chat/state",
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        ChatState &state = server.areaState<ChatState>();
                        QJsonArray conversations;
                        // Shows the conversations in stored order with all their messages, oldest
                        // first and without pages. A reply still streaming is not among them until
                        // it has been stored.
                        for (const ChatState::Conversation &c : state.byUser.value(request.bodyObject().value("userId").toString())) {
                            QJsonObject json = conversationJson(c);
                            QJsonArray messages;
                            for (const QJsonObject &m : c.messages)
                                messages.append(m);
                            json.insert("messages", messages);
                            conversations.append(json);
                        }
                        QJsonObject feedback;
                        // The feedback is kept by message id without a user, so this holds the
                        // entries of all users and not just the one asked for.
                        for (auto it = state.feedback.cbegin(); it != state.feedback.cend(); ++it)
                            feedback.insert(it.key(), it.value());
                        writeOk(responder, QJsonObject{{"conversations", conversations}, {"feedback", feedback}});
                    });
}

} // namespace

// The assistant chat: reply streams (deterministic, by markers in the question), conversation
// history and message actions, with controls to seed conversations and slow the streams down.
void register_chat_routes(GatewayServer &server)
{
    // The three groups share nothing but ChatState and register different paths, so their order
    // here does not matter.
    registerStreams(server);
    registerHistory(server);
    registerChatControls(server);
}

} // namespace vexo::gateway
