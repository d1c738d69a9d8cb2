/*
 * Builds chat widgets from hand-made messages in a themed window and checks what a user would see,
 * click or copy: sources, the reply's action row, bubbles in their streaming, finished and failed
 * states, thoughts, user questions and conversation rows. Helpers make the blocks and replies, and
 * the fixture's add() puts a widget into the shown window and lets the layout settle before a test
 * looks at it. Outside effects such as opening links, retrying or deleting are replaced by lambdas
 * that record the call. Two tests use a window of their own, for a dark theme and for a narrow
 * sidebar.
 */
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/chat/chat_bubble.h"
#include "widgets/chat/chat_reply_notice_card.h"
#include "widgets/chat/chat_response_actions.h"
#include "widgets/chat/chat_sources_chip.h"
#include "widgets/chat/chat_thought_section.h"
#include "widgets/chat/chat_user_message.h"
#include "widgets/chat/conversation_tile.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// An empty map leaves the block's extra unset, so the block looks like one that came without extra
// data and not like one with an empty map.
ChatContentBlock replyWidgetBlock(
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

// The text is passed apart from the blocks and may differ from them, which lets a test tell which
// of the two a widget reads.
ChatMessage replyWidgetReply(QList<ChatContentBlock> blocks, const QString &text)
{
    ChatMessage message;
    message.id = QStringLiteral("ai_1");
    message.role = MessageRole::assistant;
    message.text = text;
    message.blocks = std::move(blocks);
    message.createdAt = QDateTime::currentDateTime();
    return message;
}

// A themed window the widgets under test go into.
class ChatReplyWidgets : public ::testing::Test
{
protected:
    // The theme scope is installed before anything is added, so a widget finds its theme as soon
    // as it lands in this window.
    ChatReplyWidgets()
    {
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        layout = new QVBoxLayout(&window);
        window.resize(900, 700);
        window.show();
    }
    // Most widgets arrive here without a parent; the layout gives them this window, and with it
    // the theme. As the window is already visible, Qt shows the new child through a queued call,
    // so the events must run before a test reads sizes or clicks.
    template <class W> W *add(W *widget)
    {
        layout->addWidget(widget);
        QCoreApplication::processEvents();
        return widget;
    }
    // Collects the source text of the Markdown views below root, at any depth, root itself
    // excluded.
    static QStringList markdownTexts(const QWidget *root)
    {
        QStringList texts;
        for (const ChatMarkdown *markdown : root->findChildren<ChatMarkdown *>())
            texts.append(markdown->data());
        return texts;
    }

    QWidget window;
    QVBoxLayout *layout = nullptr;
    MessageFacility facility;
    S s = S::of(facility);
};

} // namespace

TEST_F(ChatReplyWidgets, SourceLinksLeaveOnlyAsWebOrMail)
{
    struct Case
    {
        const char *link;
        const char *opened; // nullptr: nothing leaves the app
    };
    const Case cases[] = {
        { "https://example.com/a", "https://example.com/a" },
        { "  http://example.com/b  ", "http://example.com/b" },
        { "mailto:someone@example.com", "mailto:someone@example.com" },
        { "file:///etc/passwd", nullptr },
        { "javascript:alert(1)", nullptr },
        { "vexo://open?page=settings", nullptr },
        { "data:text/html,hi", nullptr },
        { "   ", nullptr },
    };
    for (const Case &c : cases) {
        QStringList opened;
        // This launcher reports success whenever it is called, so a false result below can come
        // just from the link being turned down before the launcher was reached.
        const ExternalUrlLauncher launcher = [&opened](const QUrl &url) {
            opened.append(url.toString());
            return true;
        };
        ChatSourceItem item;
        item.title = QStringLiteral("来源");
        item.link = QString::fromUtf8(c.link);
        const bool result = openChatSourceLink(launcher, item);
        EXPECT_EQ(result, c.opened != nullptr) << c.link;
        EXPECT_EQ(opened, c.opened ? QStringList { QString::fromUtf8(c.opened) } : QStringList {}) << c.link;
    }
}

TEST_F(ChatReplyWidgets, SourceRowsOpenTheirLinkOnClick)
{
    QStringList opened;
    const ExternalUrlLauncher launcher = [&opened](const QUrl &url) {
        opened.append(url.toString());
        return true;
    };
    ChatSourceItem web;
    web.title = QStringLiteral("网页");
    // The doubled backslash puts two characters, a backslash and an n, into the text, not a line
    // break. The row must show the pair as one space, as checked below.
    web.description = QStringLiteral("第一行\\n第二行");
    web.link = QStringLiteral(" https://example.com/x ");
    ChatSourceItem script;
    script.title = QStringLiteral("脚本");
    script.link = QStringLiteral("javascript:alert(1)");
    ChatSourceItem bare;
    bare.title = QStringLiteral("无链接");
    auto *body = add(new ChatSourcesPanelBody({ web, script, bare }, false, launcher));
    // Row names count from 1, so the three items are rows 1 to 3. The script row and the row
    // without a link are clicked too and must open nothing.
    for (int row = 1; row <= 3; ++row) {
        auto *widget = body->findChild<QWidget *>(QStringLiteral("chat-source-row-%1").arg(row));
        ASSERT_TRUE(widget) << row;
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    EXPECT_EQ(opened, QStringList { "https://example.com/x" });
    QStringList texts;
    for (const QLabel *label : body->findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("第一行 第二行"))) << texts.join('|').toStdString();
    // The flag picks the wording: false counts web sources, true counts knowledge base sources.
    EXPECT_EQ(chatSourcesPanelTitle(s, 1, false), s.chatWebSourcesCount(1));
    EXPECT_EQ(chatSourcesPanelTitle(s, 2, true), s.chatKbSourcesCount(2));
}

TEST_F(ChatReplyWidgets, FeedbackTogglesAndCopyTakesTheCleanText)
{
    QList<AssistantMessageFeedback> sent;
    ChatResponseActions::Handlers handlers;
    handlers.onFeedback = [&sent](AssistantMessageFeedback f) { sent.append(f); };
    handlers.onDelete = [] {};
    // The body carries markup and the command block a bare word, so the copy has to strip the tags
    // and write the command with its slash on a line of its own.
    const ChatMessage reply = replyWidgetReply(
        { replyWidgetBlock(QStringLiteral("text"), QStringLiteral("body"), QStringLiteral("答<strong>案</strong>")),
            replyWidgetBlock(QStringLiteral("text"), QStringLiteral("command"), QStringLiteral("总结")) },
        QStringLiteral("答案"));
    auto *row = add(new ChatResponseActions(reply, AssistantMessageFeedback::none, {}, handlers));
    // A second tap on the same choice takes it back and reports none: three likes send like, none,
    // like. The dislike then replaces the like directly, with no none sent in between.
    row->tapLike();
    row->tapLike();
    row->tapLike();
    row->tapDislike();
    EXPECT_EQ(sent,
        (QList<AssistantMessageFeedback> { AssistantMessageFeedback::like, AssistantMessageFeedback::none,
            AssistantMessageFeedback::like, AssistantMessageFeedback::dislike }));
    // The session's answer wins when it changes (a failed submit restores the old value).
    row->setReply(reply, AssistantMessageFeedback::like);
    // The last tap had left the row on dislike, so showing like proves that the value passed to
    // setReply replaced the local one.
    EXPECT_EQ(row->shownFeedback(), AssistantMessageFeedback::like);

    row->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "答案\n/总结");
    EXPECT_TRUE(row->copied());
    // The copied mark is taken back by a timer. qWaitFor keeps the event loop running so that it
    // can fire, with a second to spare beyond its delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !row->copied(); }, ChatResponseActions::kCopiedResetMs + 1000));

    // Regenerate is offered only with its action.
    EXPECT_EQ(row->menuLabels(), (QList<QString> { s.chatShare(), s.commonDelete() }));
    handlers.onRegenerate = [] {};
    // Handlers are given at construction, so the new action needs a new row. Regenerate has to
    // come first in its menu.
    auto *withRegenerate = add(new ChatResponseActions(reply, AssistantMessageFeedback::none, {}, handlers));
    EXPECT_EQ(withRegenerate->menuLabels().front(), s.chatRegenerate());
}

// A reply's title is text like its paragraphs: it joins a selection and copies in its place, the
// same whether the bubble is built or not.
TEST_F(ChatReplyWidgets, AReplysTitleSelectsAndCopiesWithItsText)
{
    // The message text holds just the first paragraph, so the title and the ending in the expected
    // copy can come from nowhere but the blocks.
    const ChatMessage reply = replyWidgetReply(
        { replyWidgetBlock(QStringLiteral("text"), QStringLiteral("body"), QStringLiteral("开头")),
            replyWidgetBlock(QStringLiteral("text"), QStringLiteral("title"), QStringLiteral("季度回顾")),
            replyWidgetBlock(QStringLiteral("text"), QStringLiteral("body"), QStringLiteral("结尾")) },
        QStringLiteral("开头"));
    auto *bubble = add(new ChatBubble({reply}, {}, &window));
    VexoText *title = nullptr;
    // The title has no object name to search for; it is recognised by its text among the bubble's
    // labels.
    for (VexoText *text : bubble->findChildren<VexoText *>())
        if (text->text() == QStringLiteral("季度回顾"))
            title = text;
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->selectsText());
    EXPECT_EQ(bubble->copiedText(), "开头\n季度回顾\n结尾");
    // The static path works from the message without a bubble on screen and must give the same
    // text, or a selection would copy differently depending on whether the bubble is built.
    EXPECT_EQ(ChatBubble::copiedTextOf({reply}, &window), bubble->copiedText());
}

TEST_F(ChatReplyWidgets, BubbleLooksFollowTheReply)
{
    // Waiting: a spinner only; progress alone shows the status row instead.
    ChatBubbleInputs waiting;
    // No blocks and a text of three dots stand for a reply that has not begun. The dots must not
    // count as content, or the waiting spinner would not appear.
    waiting.message = replyWidgetReply({}, QStringLiteral("..."));
    waiting.isStreaming = true;
    auto *bubble = add(new ChatBubble(waiting, {}));
    EXPECT_TRUE(bubble->findChild<QWidget *>(QStringLiteral("chat-reply-waiting")));
    EXPECT_FALSE(bubble->responseActions());

    ChatBubbleInputs progress = waiting;
    progress.message.blocks
        = { replyWidgetBlock(QStringLiteral("text"), QStringLiteral("progress"), QStringLiteral("正在搜索")) };
    // The same bubble takes every later state through setInputs, so the test covers the change
    // from one look to the next, including the removal of what the earlier look had put in.
    bubble->setInputs(progress);
    EXPECT_FALSE(bubble->findChild<QWidget *>(QStringLiteral("chat-reply-waiting")));
    auto *status = bubble->findChild<VexoText *>(QStringLiteral("chat-status-row"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), "正在搜索");

    // Streaming text updates its Markdown in place; the cursor blinks after it.
    ChatBubbleInputs streaming = waiting;
    // Starts again from the waiting inputs, so the progress block is gone and the body text is the
    // single block.
    streaming.message.blocks
        = { replyWidgetBlock(QStringLiteral("text"), QStringLiteral("body"), QStringLiteral("第一")) };
    streaming.message.text = QStringLiteral("第一");
    bubble->setInputs(streaming);
    ChatMarkdown *first = bubble->findChild<ChatMarkdown *>();
    ASSERT_TRUE(first);
    streaming.message.blocks.front().text = QStringLiteral("第一第二");
    bubble->setInputs(streaming);
    // The pointer is compared, not just the text: the view has to be the same object after the
    // update. Rebuilding it for each piece of a stream would throw away whatever state the view
    // holds.
    EXPECT_EQ(bubble->findChild<ChatMarkdown *>(), first);
    EXPECT_EQ(first->data(), "第一第二");
    EXPECT_TRUE(bubble->findChild<QWidget *>(QStringLiteral("chat-streaming-cursor")));

    // Finished: no cursor, the action row.
    ChatBubbleInputs finished = streaming;
    finished.isStreaming = false;
    finished.message.text = QStringLiteral("第一第二");
    bubble->setInputs(finished);
    EXPECT_FALSE(bubble->findChild<QWidget *>(QStringLiteral("chat-streaming-cursor")));
    EXPECT_TRUE(bubble->responseActions());
}

TEST_F(ChatReplyWidgets, FailuresAndCardsFallBackSafely)
{
    // Mixes JSON, an HTML tag and a long tail, so the card has to cope with markup and length at
    // once.
    const QString parseText
        = QStringLiteral("Parse error: not JSON — data: {\"a\":\"<b>x</b>") + QString(400, QLatin1Char('y'));
    ChatBubbleInputs failed;
    failed.message
        = replyWidgetReply({ replyWidgetBlock(QStringLiteral("text"), QStringLiteral("body"), QStringLiteral("部分")),
                               replyWidgetBlock(QStringLiteral("text"), QStringLiteral("error"), parseText) },
            QStringLiteral("部分"));
    int retries = 0;
    ChatBubbleActions actions;
    actions.onRetry = [&retries] { ++retries; };
    auto *bubble = add(new ChatBubble(failed, actions));
    auto *card = bubble->findChild<ChatReplyNoticeCard *>(QStringLiteral("chat-reply-failure-card"));
    ASSERT_TRUE(card);
    // The partial answer is kept in the bubble, but a failed reply gets no action row; the card's
    // retry stands in its place.
    EXPECT_FALSE(bubble->responseActions());
    auto *detail = card->findChild<VexoText *>(QStringLiteral("chat-reply-failure-detail"));
    ASSERT_TRUE(detail);
    // In plain text format the tag inside the error shows as typed characters and is not rendered
    // as bold.
    EXPECT_EQ(detail->textFormat(), Qt::PlainText);
    // The detail may be one character longer than the limit and no more, however long the error
    // is.
    EXPECT_LE(detail->text().size(), kChatFailureDetailMaxChars + 1);
    // The failure's data is never handed to the Markdown view.
    for (const QString &text : markdownTexts(bubble))
        EXPECT_FALSE(text.contains(QLatin1String("Parse error"))) << text.toStdString();
    auto *retry = card->findChild<QWidget *>(QStringLiteral("chat-reply-failure-retry"));
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    EXPECT_EQ(retries, 1);

    // A card text that is not an object shows as Markdown; a quota notice shows its card, no actions.
    ChatBubbleInputs cards;
    // The first card is valid JSON but an array, so there is no card name to look up and its raw
    // text must stay readable. The second is an object with a known name and becomes a card.
    cards.message
        = replyWidgetReply({ replyWidgetBlock(QStringLiteral("text"), QStringLiteral("card"), QStringLiteral("[1,2]")),
                               replyWidgetBlock(QStringLiteral("text"), QStringLiteral("card"),
                                   QStringLiteral(R"({"name":"InsufficientPointsNotice"})")) },
            QStringLiteral("x"));
    auto *cardBubble = add(new ChatBubble(cards, {}));
    EXPECT_TRUE(markdownTexts(cardBubble).contains(QStringLiteral("[1,2]")));
    auto *quota = cardBubble->findChild<QWidget *>(QStringLiteral("chat-quota-blocked-card"));
    ASSERT_TRUE(quota);
    EXPECT_FALSE(quota->findChild<QWidget *>(QStringLiteral("chat-quota-blocked-resolve"))); // no resolve action given
    EXPECT_FALSE(cardBubble->responseActions());
}

TEST_F(ChatReplyWidgets, InADarkWindowTheGlyphsOfAReplyStandOutFromTheCanvas)
{
    // The glyph files are drawn in near-black; outside a slot the window's theme tints them.
    QWidget dark;
    // The fixture's window is light, so the dark theme needs a window of its own; the bubble goes
    // into that one and not through add().
    new VexoThemeScope(&dark, VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    auto *column = new QVBoxLayout(&dark);
    // The file row and the failure card both draw glyphs, so one reply brings in icons from two
    // different parts of the bubble.
    ChatContentBlock file = replyWidgetBlock(QStringLiteral("file"), std::nullopt, QStringLiteral("report.pdf"),
        QCborMap{ { QStringLiteral("url"), QStringLiteral("https://files.example/r.pdf") } });
    ChatBubbleInputs failed;
    failed.message = replyWidgetReply(
        { file, replyWidgetBlock(QStringLiteral("text"), QStringLiteral("error"), QStringLiteral("busy")) },
        QString());
    auto *bubble = new ChatBubble(failed, {});
    column->addWidget(bubble);
    dark.resize(900, 500);
    dark.show();
    QCoreApplication::processEvents();

    const VexoColors &c = vexo::vexo(&dark);
    const QList<VexoIcon *> icons = bubble->findChildren<VexoIcon *>();
    ASSERT_TRUE(bubble->findChild<QWidget *>(QStringLiteral("chat-reply-failure-card")));
    ASSERT_TRUE(bubble->findChild<QWidget *>(QStringLiteral("chat-file-row")));
    // Guards the loop below, which would pass without checking anything if no icons were found.
    ASSERT_GE(icons.size(), 2);
    const double canvas = c.backgroundCanvas.toQColor().lightnessF();
    for (VexoIcon *icon : icons) {
        ASSERT_TRUE(icon->effectiveTint().has_value()) << icon->asset().toStdString();
        EXPECT_EQ(icon->effectiveTint()->toQColor(), c.textPrimary.toQColor()) << icon->asset().toStdString();
        // In this format colours are not multiplied by their alpha, so a half-covered pixel would
        // not read darker than its real colour.
        const QImage glyph = icon->renderedPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        // The brightest nearly opaque pixel speaks for the glyph. Soft edges with an alpha of 200
        // or less are left out, and a glyph with no solid pixel stays at 0 and fails.
        double brightest = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                if (qAlpha(glyph.pixel(x, y)) > 200)
                    brightest = std::max(brightest, double(QColor(glyph.pixel(x, y)).lightnessF()));
        // Lightness runs from 0 to 1. On a canvas of 0.1 the glyph needs a pixel above 0.6; one
        // left in near-black comes out around zero or below and fails.
        EXPECT_GT(brightest - canvas, 0.5) << icon->asset().toStdString();
    }
}

TEST_F(ChatReplyWidgets, ThoughtHeadersAndToggling)
{
    struct Case
    {
        QCborMap extra;
        bool thinking;
        QString header;
    };
    // Times are in milliseconds and may be numbers or strings: from "1000" to 3500 is 2500, shown
    // as 2.5s. An end without a start gives 0s, and with neither time the header has no duration
    // at all.
    const Case cases[] = {
        { {}, true, s.chatThinking() },
        { {}, false, s.chatThinkingDone() },
        { { { QStringLiteral("endTime"), 5000 } }, false, s.chatThinkingDone() + QStringLiteral(" · 0s") },
        { { { QStringLiteral("startTime"), QStringLiteral("1000") }, { QStringLiteral("endTime"), 3500 } }, false,
            s.chatThinkingDone() + QStringLiteral(" · 2.5s") },
    };
    for (const Case &c : cases) {
        ChatBubbleInputs in;
        in.message = replyWidgetReply(
            { replyWidgetBlock(QStringLiteral("text"), QStringLiteral("thought"), QStringLiteral("想一想"), c.extra) },
            QStringLiteral("想一想"));
        // The streaming flag alone makes the thought a running one; the block itself is the same
        // kind in each case.
        in.isStreaming = c.thinking;
        auto *bubble = add(new ChatBubble(in, {}));
        auto *section = bubble->findChild<ChatThoughtSection *>();
        ASSERT_TRUE(section);
        EXPECT_EQ(section->headerText(), c.header);
        // Checked before the click: a running thought begins open, a finished one closed.
        EXPECT_EQ(section->isExpanded(), c.thinking);
        QTest::mouseClick(section, Qt::LeftButton, {}, QPoint(10, 10));
        // A finished thought opens on a tap; a thinking one is not tappable and stays open.
        EXPECT_TRUE(section->isExpanded());
        // Deleting the bubble also takes it out of the layout, so the next case starts with an
        // empty window.
        delete bubble;
    }
}

TEST_F(ChatReplyWidgets, UserActionsAppearOnlyWhileHovered)
{
    ChatMessage question;
    question.id = QStringLiteral("u1");
    question.role = MessageRole::user;
    question.text = QStringLiteral("我的问题");
    int edits = 0;
    int deletes = 0;
    auto *message = add(new ChatUserMessage(
        question, [&edits] { ++edits; }, [&deletes] { ++deletes; }, 556));
    QWidget *actions = message->actionsRow();
    // The cast is unchecked, so the actions row must carry an opacity effect and no other kind.
    auto *fade = static_cast<QGraphicsOpacityEffect *>(actions->graphicsEffect());
    EXPECT_EQ(fade->opacity(), 0.0);
    // Opacity affects drawing but not input, so an invisible row would still take clicks without
    // this attribute.
    EXPECT_TRUE(actions->testAttribute(Qt::WA_TransparentForMouseEvents));
    const int heightBefore = actions->height();

    // The event is sent straight to the widget, so the result does not depend on where the real
    // pointer is. sendEvent returns after the handler has run, which is why full opacity can be
    // expected at once.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(message, &enter);
    EXPECT_EQ(fade->opacity(), 1.0);
    // The row keeps its height while hidden, so hovering does not push the messages below it
    // around.
    EXPECT_EQ(actions->height(), heightBefore);
    auto *edit = message->findChild<QWidget *>(QStringLiteral("user-message-edit"));
    auto *remove = message->findChild<QWidget *>(QStringLiteral("user-message-delete"));
    ASSERT_TRUE(edit && remove);
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(deletes, 1);

    // Without an edit action only delete is offered.
    auto *noEdit = add(new ChatUserMessage(
        question, {}, [] {}, 556));
    EXPECT_FALSE(noEdit->findChild<QWidget *>(QStringLiteral("user-message-edit")));
}

// Hovering a row shows its activity label whole: it is short and fits in the row's end.
TEST_F(ChatReplyWidgets, AHoveredConversationShowsItsWholeActivityLabel)
{
    QWidget sidebar;
    new VexoThemeScope(&sidebar, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    auto *column = new QVBoxLayout(&sidebar);
    // The tile gets this as its last value, and the label is later found by the same text.
    const QString meta = QStringLiteral("12 分钟前");
    auto *tile = new ConversationTile({QStringLiteral("长对话"), false, false, meta}, [] {}, [] {}, &sidebar);
    column->addWidget(tile);
    // Narrow on purpose, so that the title and the activity label compete for the width.
    sidebar.resize(220, 100);
    sidebar.show();
    QCoreApplication::processEvents();

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(tile, &enter);
    QCoreApplication::processEvents();
    const VexoText *label = nullptr;
    for (const VexoText *text : tile->findChildren<VexoText *>()) {
        if (text->text() == meta)
            label = text;
    }
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible());
    // Finding the label by its text does not prove that it is drawn whole, so its inner width is
    // measured against what the text needs in the label's own font.
    EXPECT_GE(label->contentsRect().width(), QFontMetrics(label->font()).horizontalAdvance(meta));
}

TEST_F(ChatReplyWidgets, ConversationMenusOneAtATimeAndInsideTheWindow)
{
    int taps = 0;
    int deletes = 0;
    // The third value marks the conversation as unread; the second tile has it off and shows no
    // dot.
    auto *first = add(new ConversationTile(
        { QStringLiteral("第一"), false, true, QStringLiteral("刚刚") }, [&taps] { ++taps; },
        [&deletes] { ++deletes; }));
    auto *second = add(new ConversationTile(
        { QStringLiteral("第二"), true, false, QString() }, [] {}, [] {}));
    EXPECT_TRUE(first->showsUnreadDot());
    EXPECT_FALSE(second->showsUnreadDot());

    // Fifty pixels from the right edge, where a menu growing to the right would leave the window.
    const QPoint nearRight = window.mapToGlobal(QPoint(window.width() - 50, 100));
    first->openMenuAt(nearRight);
    ASSERT_TRUE(first->isMenuOpen());
    const QWidget *panel = first->menu()->findChild<QWidget *>(QStringLiteral("conversation-tile-menu"));
    ASSERT_TRUE(panel);
    // QRect::right() is the last column inside the rectangle, one less than its true edge. In a
    // window 900 wide a panel flush with the edge reports 899, hence the added 1.
    EXPECT_EQ(panel->geometry().right() + 1, window.width());
    EXPECT_FALSE(first->showsUnreadDot()); // the open menu replaces the dot

    // Nothing here closes the first menu by hand; opening the second one has to do it.
    second->openMenuAt(window.mapToGlobal(QPoint(100, 100)));
    EXPECT_FALSE(first->isMenuOpen());
    EXPECT_TRUE(second->isMenuOpen());

    // A tap on a row with its menu open only closes the menu.
    second->removeMenu();
    first->openMenuAt(window.mapToGlobal(QPoint(100, 100)));
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    EXPECT_FALSE(first->isMenuOpen());
    EXPECT_EQ(taps, 0);
    // With the menu gone the same click is an ordinary tap again, which shows that the click
    // before was used up by closing and did not disable the row.
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    EXPECT_EQ(taps, 1);

    first->openMenuAt(window.mapToGlobal(QPoint(100, 100)));
    auto *entry = first->menu()->findChild<QWidget *>(QStringLiteral("conversation-tile-delete"));
    ASSERT_TRUE(entry);
    // Choosing delete must run the action once and close the menu as well, as the two checks below
    // require.
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    EXPECT_EQ(deletes, 1);
    EXPECT_FALSE(first->isMenuOpen());
}

// A question is as wide as its text up to the bubble's limit: a short one stays on one line, a
// long one fills the limit before it wraps.
TEST_F(ChatReplyWidgets, AUserQuestionWrapsOnlyAtTheWidthLimit)
{
    // Two short questions, one in Chinese and one in English, and a Chinese sentence repeated four
    // times so that it cannot fit on one line.
    const struct
    {
        QString text;
        bool fitsOnOneLine;
    } cases[] = {
        {QStringLiteral("你好，帮我总结一下本周的会议"), true},
        {QStringLiteral("What did we decide about the launch?"), true},
        {QString(QStringLiteral("请把上周三次会议的结论、待办和负责人整理成一张表格，")).repeated(4), false},
    };
    // The widest the bubble's box may get, in pixels.
    constexpr int limit = 556;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ChatMessage question;
        question.id = QStringLiteral("u1");
        question.role = MessageRole::user;
        question.text = c.text;
        auto *bubble = add(new ChatBubble({question}, {}, &window));
        auto *box = bubble->findChild<QWidget *>(QStringLiteral("user-message-text"));
        ASSERT_NE(box, nullptr);
        const VexoText *label = box->findChild<VexoText *>();
        ASSERT_NE(label, nullptr);
        const QFontMetrics metrics(label->font());
        const int lineHeight = metrics.lineSpacing();
        EXPECT_LE(box->width(), limit);
        if (c.fitsOnOneLine) {
            // The label must be at least as wide as its text measured in the label's font, so a
            // short question is neither wrapped nor cut.
            EXPECT_GE(label->contentsRect().width(), metrics.horizontalAdvance(c.text));
            // Less than two line spacings means a single line, while still leaving room for small
            // differences between the label's height and the bare font's.
            EXPECT_LT(label->heightForWidth(label->width()), 2 * lineHeight);
        } else {
            // Integer arithmetic: 556 * 9 / 10 is 500, so the box has to be 501 to 556 pixels
            // wide. It need not reach the limit exactly, since a line breaks between characters
            // and can end a little short.
            EXPECT_GT(box->width(), limit * 9 / 10);
            EXPECT_GE(label->heightForWidth(label->width()), 2 * lineHeight);
        }
        delete bubble;
    }
}
