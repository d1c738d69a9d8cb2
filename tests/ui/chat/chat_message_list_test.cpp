#include "services/chat/chat_bubble_format.h"
#include "tests/support/event_loop_gap_meter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/chat/chat_bubble.h"
#include "widgets/chat/chat_message_item.h"
#include "widgets/chat/chat_response_actions.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/chat/chat_message_scroll_area.h"
#include "widgets/chat/markdown/chat_markdown.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace vexo;

namespace {

ChatMessage listMessage(int i, const QDateTime &at)
{
    ChatMessage message;
    message.id = QStringLiteral("m%1").arg(i);
    message.role = i % 2 == 0 ? MessageRole::user : MessageRole::assistant;
    message.createdAt = at.addSecs(i * 30);
    message.text = message.role == MessageRole::user
        ? QStringLiteral("Question %1: how do I sort the minutes?").arg(i)
        : QStringLiteral("Answer %1. List the topics first, then the decisions and the tasks.\n\n- topics\n- decisions\n- tasks")
              .arg(i);
    if (message.role == MessageRole::assistant) {
        ChatContentBlock body;
        body.subType = QStringLiteral("body");
        body.text = message.text;
        message.blocks = {body};
    }
    return message;
}

// A long conversation in the list of a shown window, as the chat page holds it.
class ChatLongConversation : public ::testing::Test
{
protected:
    ChatLongConversation()
    {
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        window.resize(900, 700);
        list = new ChatMessageList({}, &window);
        list->setGeometry(window.rect());
        window.show();
        QApplication::processEvents();
        const QDateTime start = QDateTime::currentDateTime().addDays(-1);
        for (int i = 0; i < 500; ++i)
            inputs.messages.append(listMessage(i, start));
    }

    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    QScrollBar *bar() const { return list->scrollArea()->verticalScrollBar(); }

    // The messages whose rows the viewport shows.
    QStringList onScreen() const
    {
        QStringList ids;
        const QRect viewport = list->scrollArea()->viewport()->rect();
        for (const ChatMessage &message : inputs.messages) {
            auto *row = list->findChild<QWidget *>(QStringLiteral("chat-message-item-") + message.id);
            if (!row)
                continue;
            const QRect box(row->mapTo(list->scrollArea()->viewport(), QPoint(0, 0)), row->size());
            if (box.intersects(viewport))
                ids.append(message.id);
        }
        return ids;
    }

    QWidget window;
    ChatMessageList *list = nullptr;
    ChatMessageListInputs inputs;
};

// Only the rows on screen or within a screen of it have bubbles, whatever the loop does meanwhile;
// a reader who scrolls away takes the built rows along and the ones left far behind go.
TEST_F(ChatLongConversation, OpensAtItsEndBuildingOnlyTheRowsNearTheScreen)
{
    list->setInputs(inputs);
    ASSERT_NE(list->bubbleFor(QStringLiteral("m499")), nullptr);
    EXPECT_EQ(list->bubbleFor(QStringLiteral("m0")), nullptr);
    EXPECT_LT(list->bubbles().size(), 60) << "the whole conversation was built at once";
    QApplication::processEvents();
    EXPECT_EQ(bar()->value(), bar()->maximum()) << "the list opens at its newest end";
    const QStringList shown = onScreen();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.contains(QStringLiteral("m499")));
    for (const QString &id : shown)
        EXPECT_NE(list->bubbleFor(id), nullptr) << qPrintable(id) << " is on screen without its bubble";

    // The loop left idle builds nothing more.
    QTest::qWait(500);
    settle();
    EXPECT_LT(list->findChildren<ChatBubble *>().size(), 60) << "rows far from the screen were built while idle";
    EXPECT_EQ(bar()->value(), bar()->maximum()) << "the reader was moved";

    // Half way up: what is shown has its bubbles, the newest end lets its go.
    for (int i = 0; i < 20; ++i) {
        bar()->setValue(bar()->maximum() / 2);
        settle();
    }
    const QStringList middle = onScreen();
    ASSERT_FALSE(middle.isEmpty());
    for (const QString &id : middle)
        EXPECT_NE(list->bubbleFor(id), nullptr) << qPrintable(id) << " is on screen without its bubble";
    EXPECT_FALSE(middle.contains(QStringLiteral("m499")));
    EXPECT_EQ(list->bubbleFor(QStringLiteral("m499")), nullptr) << "the rows left far behind kept their bubbles";
    EXPECT_LT(list->findChildren<ChatBubble *>().size(), 60);
}

// Switching into a conversation builds the rows on screen in that step; each of their texts is laid
// out once, at the width it stands at, and its first paint reads that layout (laying every text out
// first at a row's first size and then at its own doubled what a row cost to build).
TEST_F(ChatLongConversation, ARowBuiltForTheScreenLaysEachTextOutOnceAtItsOwnWidth)
{
    window.resize(2560, 1440);
    list->setGeometry(window.rect());
    list->setInputs(inputs);
    settle();
    ChatMessageListInputs other;
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    for (int i = 1000; i < 1020; ++i)
        other.messages.append(listMessage(i, start));
    list->setInputs(other);
    const auto checkTexts = [&](const char *when) {
        int texts = 0;
        for (ChatBubble *bubble : list->bubbles()) {
            for (ChatMarkdownTextView *text : bubble->findChildren<ChatMarkdownTextView *>()) {
                ++texts;
                EXPECT_EQ(text->layoutCount(), 1)
                    << when << ": a text of " << qPrintable(bubble->inputs().message.id) << " laid out "
                    << text->layoutCount() << " times";
                EXPECT_EQ(text->document().textWidth(), text->width()) << when;
            }
        }
        return texts;
    };
    EXPECT_GE(checkTexts("built"), 8) << "the step built no replies";
    list->scrollArea()->viewport()->repaint();
    checkTexts("painted");
}

// A row places its time over its bubble itself, and a message that shows no time (most of a
// conversation) builds no time label at all. Table: two tall windows, the times a gap apart or not.
TEST_F(ChatLongConversation, ARowPlacesItsTimeAboveItsBubbleAndOnlyARowWithATimeHoldsALabel)
{
    struct Case
    {
        const char *name;
        QSize window;
        int gapSecs; // between one message and the next: long gaps show a time on every row
    };
    const Case cases[] = {{"close together, 2560x1440", {2560, 1440}, 30}, {"hours apart, 1280x800", {1280, 800}, 4 * 3600}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.resize(c.window);
        list->setGeometry(window.rect());
        ChatMessageListInputs other;
        const QDateTime start = QDateTime::currentDateTime().addDays(-3);
        for (int i = 0; i < 20; ++i) {
            ChatMessage message = listMessage(2000 + i, start);
            message.id = QStringLiteral("%1-%2").arg(c.gapSecs).arg(i);
            // Hours pass before the seventeenth: its row shows a time, also among close ones.
            message.createdAt = start.addSecs(qint64(i) * c.gapSecs + (i >= 16 ? 4 * 3600 : 0));
            other.messages.append(message);
        }
        list->setInputs(other);
        // The rows at the end, on screen, however many turns a loaded machine takes for them.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return list->bubbleFor(other.messages.at(12).id) && list->bubbleFor(other.messages.at(16).id)
                    && list->bubbleFor(other.messages.last().id);
            },
            10000));
        settle();
        int withTime = 0;
        int without = 0;
        for (int index = 0; index < other.messages.size(); ++index) {
            const ChatMessage &message = other.messages.at(index);
            auto *row = list->findChild<ChatMessageItem *>(QStringLiteral("chat-message-item-") + message.id);
            if (!row)
                continue;
            const bool shown = chatMessageTimeShown(message.createdAt, index == 0,
                index > 0 ? std::optional<QDateTime>(other.messages.at(index - 1).createdAt) : std::nullopt);
            ChatBubble *bubble = row->bubble();
            EXPECT_EQ(bubble->width(), row->width()) << qPrintable(message.id);
            EXPECT_EQ(bubble->geometry().bottom(), row->rect().bottom()) << qPrintable(message.id);
            EXPECT_EQ(row->height(), row->heightForWidth(row->width())) << qPrintable(message.id);
            if (!shown) {
                ++without;
                EXPECT_EQ(row->timeLabel(), nullptr) << qPrintable(message.id) << " built a label for a time it hides";
                EXPECT_EQ(bubble->y(), 0) << qPrintable(message.id);
                continue;
            }
            ++withTime;
            VexoText *time = row->timeLabel();
            ASSERT_NE(time, nullptr) << qPrintable(message.id);
            EXPECT_TRUE(time->isVisible()) << qPrintable(message.id);
            EXPECT_FALSE(time->text().isEmpty()) << qPrintable(message.id);
            EXPECT_TRUE(time->alignment() & Qt::AlignHCenter);
            EXPECT_EQ(time->geometry(), QRect(0, 0, row->width(), time->heightForWidth(row->width())));
            EXPECT_GT(bubble->y(), time->geometry().bottom()) << qPrintable(message.id) << ": the time overlaps its bubble";
        }
        EXPECT_GE(withTime, 1);
        if (c.gapSecs <= 60)
            EXPECT_GE(without, 5) << "the step built too few rows to tell";
        else
            EXPECT_EQ(without, 0);
    }
}

// A reply's row follows its bubble as it grows and when its action row comes; the action row's
// disclaimer is laid out whole at the row's width, also where it takes two lines.
TEST_F(ChatLongConversation, AGrowingReplysRowFollowsItsBubbleAndItsDisclaimerStandsWhole)
{
    for (const int width : {900, 100}) {
        SCOPED_TRACE(width);
        window.resize(width, 700);
        list->setGeometry(window.rect());
        ChatMessageListInputs growing;
        const QDateTime start = QDateTime::currentDateTime().addDays(-1);
        growing.messages = {listMessage(3000 + width, start), listMessage(3001 + width, start)};
        growing.isGenerating = true;
        growing.generatingMessageId = growing.messages.last().id;
        list->setInputs(growing);
        settle();
        auto *row = list->findChild<ChatMessageItem *>(QStringLiteral("chat-message-item-") + growing.messages.last().id);
        ASSERT_NE(row, nullptr);
        const int before = row->height();
        for (int chunk = 0; chunk < 3; ++chunk) {
            growing.messages.last().text += QStringLiteral("\n\nAnother paragraph of the answer, %1.").arg(chunk);
            growing.messages.last().blocks[0].text = growing.messages.last().text;
            list->setInputs(growing);
            settle();
        }
        EXPECT_GT(row->height(), before) << "the row kept its height while its reply grew";
        EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
        EXPECT_EQ(row->bubble()->geometry().bottom(), row->rect().bottom());
        growing.isGenerating = false;
        growing.generatingMessageId.reset();
        list->setInputs(growing);
        settle();
        ChatResponseActions *actions = row->bubble()->responseActions();
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(row->height(), row->heightForWidth(row->width())) << "the row did not make room for its actions";
        const QRect inRow(actions->mapTo(row, QPoint(0, 0)), actions->size());
        EXPECT_TRUE(row->rect().contains(inRow)) << "the action row stands outside its row";
        auto *disclaimer = actions->findChild<VexoText *>(QStringLiteral("assistant-ai-disclaimer-") + growing.messages.last().id);
        ASSERT_NE(disclaimer, nullptr);
        EXPECT_EQ(disclaimer->width(), actions->contentsRect().width());
        EXPECT_EQ(disclaimer->height(), disclaimer->heightForWidth(disclaimer->width()));
        EXPECT_EQ(actions->height(), actions->heightForWidth(actions->width()));
        EXPECT_LE(disclaimer->geometry().bottom(), actions->rect().bottom()) << "the disclaimer is cut off";
        if (width == 100) {
            EXPECT_GT(disclaimer->height(), std::ceil(disclaimer->lineHeight())) << "the narrow case does not wrap";
        }
    }
}

// A reply that grows below a reader who scrolled up leaves what they read where it is; rows built
// above the screen as the reader nears them do not move it either; a reader at the end stays there
// while the reply grows.
TEST_F(ChatLongConversation, TheReaderStaysWhereTheyAreWhileRowsAroundThemChangeHeight)
{
    inputs.isGenerating = true;
    inputs.generatingMessageId = QStringLiteral("m499");
    list->setInputs(inputs);
    settle();
    const auto grow = [&](int chunks) {
        for (int c = 0; c < chunks; ++c) {
            inputs.messages.last().text += QStringLiteral("\n\nAnother paragraph of the answer as it streams in, line %1.").arg(c);
            inputs.messages.last().blocks[0].text = inputs.messages.last().text;
            list->setInputs(inputs);
            settle();
        }
    };
    grow(5);
    EXPECT_EQ(bar()->value(), bar()->maximum()) << "a reader at the end was left behind by the reply";

    // Up by about two screens: a row in the middle of the screen keeps its place.
    for (int i = 0; i < 10; ++i) {
        bar()->setValue(bar()->maximum() - 1400);
        settle();
    }
    const QStringList shown = onScreen();
    ASSERT_GE(shown.size(), 3);
    const QString anchor = shown.at(shown.size() / 2);
    const auto anchorY = [&] {
        auto *row = list->findChild<QWidget *>(QStringLiteral("chat-message-item-") + anchor);
        return row ? row->mapTo(list->scrollArea()->viewport(), QPoint(0, 0)).y() : -100000;
    };
    const int before = anchorY();
    grow(10);
    EXPECT_EQ(anchorY(), before) << "the reply growing below moved what the reader sees";
    // Scrolling up builds rows above the screen; the anchor moves only by the scroll itself.
    for (int step = 0; step < 10; ++step) {
        const int y = anchorY();
        bar()->setValue(bar()->value() - 100);
        settle();
        EXPECT_EQ(anchorY(), y + 100) << "step " << step;
    }
}

TEST_F(ChatLongConversation, AJumpToTheOldestEndBuildsWhatComesOnScreenWithTheTextItHasNow)
{
    list->setInputs(inputs);
    // An update of a message far above while it has no bubble: the bubble built later shows it.
    inputs.messages[1].text = QStringLiteral("Answer 1, corrected.");
    inputs.messages[1].blocks[0].text = inputs.messages[1].text;
    list->setInputs(inputs);
    ASSERT_EQ(list->bubbleFor(QStringLiteral("m1")), nullptr);

    // Built rows above change the range, so the jump goes on until it holds.
    for (int i = 0; i < 50 && (bar()->value() != 0 || !list->bubbleFor(QStringLiteral("m0"))); ++i) {
        bar()->setValue(0);
        settle();
    }
    ASSERT_NE(list->bubbleFor(QStringLiteral("m0")), nullptr);
    EXPECT_TRUE(onScreen().contains(QStringLiteral("m0")));
    for (const QString &id : onScreen())
        EXPECT_NE(list->bubbleFor(id), nullptr) << qPrintable(id) << " is on screen without its bubble";
    ChatBubble *corrected = list->bubbleFor(QStringLiteral("m1"));
    ASSERT_NE(corrected, nullptr);
    EXPECT_EQ(corrected->inputs().message.text, QStringLiteral("Answer 1, corrected."));
}

// The keyboard in the list: a row holding the focus keeps its bubble however far the reader
// scrolls from it, and a Tab that takes the focus into a row off the screen brings that row in.
TEST_F(ChatLongConversation, TheFocusKeepsItsRowAndATabIntoARowOffTheScreenBringsItIn)
{
    delete list;
    ChatMessageListHandlers handlers;
    handlers.onFeedback = [](const ChatMessage &, AssistantMessageFeedback) {};
    handlers.onShare = [](const ChatMessage &) {};
    handlers.onRetry = [](const ChatMessage &) {};
    handlers.onDelete = [](const ChatMessage &) {};
    handlers.onEdit = [](const ChatMessage &) {};
    list = new ChatMessageList(handlers, &window);
    list->setGeometry(window.rect());
    list->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setInputs(inputs);
    settle();
    QWidget *viewport = list->scrollArea()->viewport();
    const auto rowOf = [&](QWidget *w) -> QWidget * {
        for (; w && w->parentWidget() != viewport; w = w->parentWidget()) {
        }
        return w;
    };
    const auto shownBox = [&](QWidget *w) { return QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()); };
    const auto takesTab = [](QWidget *w) { return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus); };

    // A focusable widget on screen whose next stop in the focus chain is in a row off the screen.
    QWidget *from = nullptr;
    QWidget *to = nullptr;
    for (QWidget *w : viewport->findChildren<QWidget *>()) {
        if (!takesTab(w) || !shownBox(w).intersects(viewport->rect()))
            continue;
        QWidget *next = w->nextInFocusChain();
        while (next && next != w && !takesTab(next))
            next = next->nextInFocusChain();
        if (next && viewport->isAncestorOf(next) && rowOf(next) != rowOf(w) && !shownBox(next).intersects(viewport->rect())) {
            from = w;
            to = next;
            break;
        }
    }
    ASSERT_TRUE(from && to) << "no row off the screen holds a widget the keyboard reaches";
    from->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), from);
    QTest::keyClick(from, Qt::Key_Tab);
    // A reply's action row paints its buttons: it takes a Tab for each before the focus leaves it.
    for (int i = 0; i < 8 && QApplication::focusWidget() == from; ++i)
        QTest::keyClick(from, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), to);
    EXPECT_TRUE(shownBox(to).intersects(viewport->rect())) << "the focused row stayed off the screen";

    // The reader goes to the other end: the focused row keeps its bubble and the focus.
    const QString id = rowOf(to)->objectName().mid(QStringLiteral("chat-message-item-").size());
    ASSERT_FALSE(id.isEmpty());
    for (int i = 0; i < 50 && bar()->value() != 0; ++i) {
        bar()->setValue(0);
        settle();
    }
    ASSERT_EQ(bar()->value(), 0);
    EXPECT_NE(list->bubbleFor(id), nullptr) << "the focused row let its bubble go";
    EXPECT_EQ(QApplication::focusWidget(), to);
    EXPECT_LT(list->findChildren<ChatBubble *>().size(), 60);
}

// A model's long answer, at least size characters: headings, paragraphs, lists, tables and code.
QString longReply(qsizetype size)
{
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("## Part %1\n\nA paragraph with **bold** words, `code` and a [link](https://example.com/%1).\n\n"
                               "- first point\n- second point\n\n| name | value |\n|---|---|\n| a | %1 |\n\n"
                               "```cpp\nint main() { return %1; }\n```\n\n")
                    .arg(i);
    return text;
}

// A conversation of 500 messages whose last answer is 50 KB of Markdown opens at that answer's
// end without the window waiting: the answer is parsed off the UI thread, the rows above wait,
// and each row's time label is the one its place gives it once it is built.
TEST_F(ChatLongConversation, ALongAnswerAtItsEndOpensWithoutTheWindowWaiting)
{
    constexpr qint64 kLongestStepMs = 250; // a freeze; the 50 ms budget is the benchmark's to hold
    const QString reply = longReply(50000);
    inputs.messages.last().text = reply;
    inputs.messages.last().blocks[0].text = reply;
    // Two hours pass before message 2: its row shows the time, the next does not.
    for (int i = 2; i < 500; ++i)
        inputs.messages[i].createdAt = inputs.messages[i].createdAt.addSecs(7200);
    test::EventLoopGapMeter meter;
    const qint64 opening = meter.measure([&] { list->setInputs(inputs); }, 300);
    EXPECT_LT(opening, kLongestStepMs) << "opening froze the window";

    ChatBubble *answer = list->bubbleFor(QStringLiteral("m499"));
    ASSERT_NE(answer, nullptr);
    ChatMarkdown *markdown = answer->findChild<ChatMarkdown *>();
    ASSERT_NE(markdown, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !markdown->isParsing(); }, 10000));
    settle();
    const size_t blocks = markdown->blocks().size();
    ASSERT_GT(blocks, 1000u);
    QWidget *last = markdown->blockWidget(blocks - 1);
    ASSERT_NE(last, nullptr) << "the end of the answer shows first";
    EXPECT_EQ(bar()->value(), bar()->maximum()) << "the list opens at its newest end";
    const QRect viewport = list->scrollArea()->viewport()->rect();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return QRect(last->mapTo(list->scrollArea()->viewport(), QPoint(0, 0)), last->size()).intersects(viewport);
        },
        2000))
        << "the answer's last block is not on screen";

    // At the oldest end each row's time label is the one its place gives it.
    for (int i = 0; i < 50 && (bar()->value() != 0 || !list->bubbleFor(QStringLiteral("m0")) || !list->bubbleFor(QStringLiteral("m3"))); ++i) {
        bar()->setValue(0);
        settle();
    }
    const struct
    {
        const char *id;
        bool shown;
    } times[] = {{"m0", true}, {"m1", false}, {"m2", true}, {"m3", false}};
    for (const auto &t : times) {
        auto *row = list->findChild<ChatMessageItem *>(QStringLiteral("chat-message-item-") + QString::fromLatin1(t.id));
        ASSERT_NE(row, nullptr) << t.id;
        // A row whose place gives no time may hold no label at all.
        VexoText *time = row->timeLabel();
        EXPECT_EQ(time && time->isVisible(), t.shown) << t.id;
        if (t.shown) {
            ASSERT_NE(time, nullptr) << t.id;
            EXPECT_FALSE(time->text().isEmpty()) << t.id;
        }
    }
}

// A retry's first chunk starts a long answer over: the thousand blocks it showed leave the screen
// at once, and are deleted a few dozen a turn of the loop rather than in the step that drops them.
TEST_F(ChatLongConversation, AnAnswerStartedOverOnALongOneDropsItsBlocksWhileTheLoopTurns)
{
    constexpr qint64 kLongestStepMs = 250; // a freeze; the 50 ms budget is the benchmark's to hold
    inputs.messages = {inputs.messages[0], inputs.messages[1]};
    const QString reply = longReply(50000);
    inputs.messages[1].text = reply;
    inputs.messages[1].blocks[0].text = reply;
    inputs.isGenerating = true;
    inputs.generatingMessageId = QStringLiteral("m1");
    list->setInputs(inputs);
    QPointer<ChatMarkdown> markdown = list->bubbleFor(QStringLiteral("m1"))->findChild<ChatMarkdown *>();
    ASSERT_NE(markdown, nullptr);
    markdown->buildPendingBlocks();
    settle();
    const auto sections = [&] { return markdown->findChildren<QWidget *>(QStringLiteral("chat-markdown-section")).size(); };
    const qsizetype before = sections();
    ASSERT_GT(before, 30);

    // The new answer opens as the old one did, so the reply's text view takes it in place.
    inputs.messages[1].text = QStringLiteral("## Starting over");
    inputs.messages[1].blocks[0].text = inputs.messages[1].text;
    test::EventLoopGapMeter meter;
    qsizetype rightAfter = 0;
    const qint64 longest = meter.measure(
        [&] {
            list->setInputs(inputs);
            rightAfter = sections();
        },
        300);
    EXPECT_LT(longest, kLongestStepMs) << "starting over froze the window";
    ASSERT_TRUE(markdown) << "the reply was built anew";
    EXPECT_GT(rightAfter, before / 2) << "the old blocks were deleted in the step that dropped them";
    ASSERT_EQ(markdown->blocks().size(), 1u);
    int shown = 0;
    for (const QWidget *section : markdown->findChildren<QWidget *>(QStringLiteral("chat-markdown-section")))
        shown += section->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1) << "the dropped blocks still show";
    QTRY_COMPARE_WITH_TIMEOUT(sections(), 1, 10000);
}

// A long answer just above the newest messages, opened with the reader at the end: while its
// blocks are laid out over the turns and correct its height above the screen, every frame shows
// the newest messages where they end up, and the window never waits long.
TEST_F(ChatLongConversation, ALongAnswerSettlingAboveAReaderAtTheEndMovesNothingTheyRead)
{
    constexpr qint64 kLongestStepMs = 250; // a freeze; the 50 ms budget is the benchmark's to hold
    const QString reply = longReply(50000);
    inputs.messages[497].text = reply;
    inputs.messages[497].blocks[0].text = reply;
    QWidget *viewport = list->scrollArea()->viewport();
    // Where the newest message stands in each frame the viewport paints.
    QList<int> painted;
    struct Watch : QObject
    {
        std::function<void()> onPaint;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                onPaint();
            return false;
        }
    } watch;
    // The content's heights in those frames.
    QSet<int> heights;
    watch.onPaint = [&] {
        if (auto *row = list->findChild<QWidget *>(QStringLiteral("chat-message-item-m499")))
            painted.append(row->mapTo(viewport, QPoint(0, row->height())).y());
        heights.insert(list->scrollArea()->contentHeight());
    };
    viewport->installEventFilter(&watch);
    test::EventLoopGapMeter meter;
    const qint64 longest = meter.measure([&] { list->setInputs(inputs); }, 1500);
    ChatBubble *answer = list->bubbleFor(QStringLiteral("m497"));
    ASSERT_NE(answer, nullptr) << "the long answer next to the screen has no bubble";
    ChatMarkdown *markdown = answer->findChild<ChatMarkdown *>();
    ASSERT_NE(markdown, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !markdown->isParsing(); }, 10000));
    // The turns go on until the answer's height stands still.
    int height = -1;
    for (int still = 0, turn = 0; still < 20 && turn < 2000; ++turn) {
        QTest::qWait(5);
        const int now = list->scrollArea()->contentHeight();
        still = now == height ? still + 1 : 0;
        height = now;
    }
    viewport->repaint();
    viewport->removeEventFilter(&watch);
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_EQ(bar()->value(), bar()->maximum()) << "the reader was taken from the end";
    const int end = painted.last();
    EXPECT_EQ(end, viewport->height() - ChatMessageScrollArea::kBottomMarginPx);
    int moved = 0;
    for (const int y : std::as_const(painted))
        moved += y != end ? 1 : 0;
    EXPECT_EQ(moved, 0) << moved << " of " << painted.size() << " frames showed the newest message elsewhere";
    // A frame at the estimate and one at a corrected height at the least; how many steps between
    // depends on how quickly the machine lays the blocks out and paints.
    EXPECT_GE(heights.size(), 2u) << "the answer's height was not corrected while the reader watched";
    EXPECT_LT(longest, kLongestStepMs) << "opening and settling froze the window";
    RecordProperty("frames", int(painted.size()));
    RecordProperty("heights", int(heights.size()));
    RecordProperty("longest_gap_ms", int(longest));
}

// A long answer deleted, or its conversation left: its row leaves the list and the screen in the
// same step, nothing of it under the pointer, and its widgets are deleted over the turns after.
TEST_F(ChatLongConversation, ALongAnswerDeletedOrLeftGoesAtOnceAndItsWidgetsOverTurns)
{
    const QString reply = longReply(50000);
    inputs.messages.last().text = reply;
    inputs.messages.last().blocks[0].text = reply;
    ChatMessageListInputs deleted = inputs;
    deleted.messages.removeLast();
    const struct
    {
        const char *name;
        ChatMessageListInputs next;
    } cases[] = {{"deleted", deleted}, {"left", ChatMessageListInputs{}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        list->setInputs(inputs);
        ChatBubble *answer = list->bubbleFor(QStringLiteral("m499"));
        ASSERT_NE(answer, nullptr);
        ChatMarkdown *markdown = answer->findChild<ChatMarkdown *>();
        ASSERT_NE(markdown, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !markdown->isParsing(); }, 10000));
        settle();
        ASSERT_GT(markdown->sectionCount(), 1u);
        QPointer<QWidget> row = list->findChild<QWidget *>(QStringLiteral("chat-message-item-m499"));
        QPointer<QWidget> lastBlock = markdown->blockWidget(markdown->blocks().size() - 1);
        ASSERT_TRUE(row && lastBlock);
        QWidget *viewport = list->scrollArea()->viewport();
        const auto blockBox = [&] { return QRect(lastBlock->mapTo(viewport, QPoint(0, 0)), lastBlock->size()); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return blockBox().intersects(viewport->rect()); }, 2000))
            << "the answer's end is not on screen";
        const QPoint where = viewport->mapTo(&window, blockBox().center());

        list->setInputs(c.next);
        EXPECT_EQ(list->bubbleFor(QStringLiteral("m499")), nullptr);
        ASSERT_TRUE(row) << "deleting the whole row at once waits on its thousand blocks";
        EXPECT_TRUE(row->visibleRegion().isEmpty()) << "the row is still on screen";
        EXPECT_TRUE(lastBlock->visibleRegion().isEmpty()) << "the answer's end is still on screen";
        QWidget *under = window.childAt(where);
        EXPECT_FALSE(under && (under == row || row->isAncestorOf(under))) << "the gone row is under the pointer";
        EXPECT_GT(list->retiringRowCount(), 0);

        EXPECT_TRUE(QTest::qWaitFor([&] { return !row && !lastBlock; }, 10000)) << "the row's widgets were never deleted";
        EXPECT_EQ(list->retiringRowCount(), 0);
    }
}


// A long answer deleted at the end of the largest window uncovers a screen of messages long let go:
// they are built over the turns after (newest first, a share a turn), and while they come nothing
// the reader sees moves — the reader stays at the end, the newest message at the bottom, each row
// where it first showed — until the screen is full.
TEST_F(ChatLongConversation, ALongAnswerDeletedUncoversAScreenThatFillsWithoutMovingWhatIsShown)
{
    window.resize(2560, 1440);
    list->setGeometry(window.rect());
    const QString reply = longReply(50000);
    inputs.messages.last().text = reply;
    inputs.messages.last().blocks[0].text = reply;
    list->setInputs(inputs);
    ChatBubble *answer = list->bubbleFor(QStringLiteral("m499"));
    ASSERT_NE(answer, nullptr);
    ChatMarkdown *markdown = answer->findChild<ChatMarkdown *>();
    ASSERT_NE(markdown, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !markdown->isParsing(); }, 10000));
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->value() == bar()->maximum() && list->bubbleFor(QStringLiteral("m480")) == nullptr; }, 5000))
        << "the messages above the long answer were kept";

    QWidget *viewport = list->scrollArea()->viewport();
    const auto rowOf = [&](int i) { return list->findChild<QWidget *>(QStringLiteral("chat-message-item-m%1").arg(i)); };
    QHash<int, int> firstTop; // message → where its row first stood in a painted frame
    int moved = 0, frames = 0, partFrames = 0;
    QList<int> bottoms;
    struct Watch : QObject
    {
        std::function<void()> onPaint;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                onPaint();
            return false;
        }
    } watch;
    watch.onPaint = [&] {
        ++frames;
        bool gap = false;
        for (int i = 498; i >= 0; --i) {
            QWidget *row = rowOf(i);
            if (!row) {
                gap = gap || i > 470;
                continue;
            }
            const int top = row->mapTo(viewport, QPoint(0, 0)).y();
            if (top + row->height() <= 0)
                break;
            if (i == 498)
                bottoms.append(top + row->height());
            const auto seen = firstTop.constFind(i);
            if (seen == firstTop.cend())
                firstTop.insert(i, top);
            else if (*seen != top)
                ++moved;
        }
        partFrames += gap ? 1 : 0;
    };
    viewport->installEventFilter(&watch);
    ChatMessageListInputs deleted = inputs;
    deleted.messages.removeLast();
    list->setInputs(deleted);
    // Until the screen is full: the rows on screen are one run from its top to the newest.
    const auto full = [&] {
        for (int i = 498; i >= 0; --i) {
            QWidget *row = rowOf(i);
            if (!row)
                return false;
            if (row->mapTo(viewport, QPoint(0, 0)).y() <= 0)
                return true;
        }
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(full, 10000)) << "the uncovered screen never filled";
    settle();
    viewport->repaint();
    viewport->removeEventFilter(&watch);
    EXPECT_EQ(bar()->value(), bar()->maximum()) << "the reader was taken from the end";
    ASSERT_FALSE(bottoms.isEmpty());
    for (const int bottom : std::as_const(bottoms))
        EXPECT_EQ(bottom, viewport->height() - ChatMessageScrollArea::kBottomMarginPx);
    EXPECT_EQ(moved, 0) << "rows moved in " << moved << " places over " << frames << " frames";
    EXPECT_GE(firstTop.size(), 8) << "the screen holds fewer messages than it shows";
    RecordProperty("frames", frames);
    RecordProperty("frames_with_rows_to_come", partFrames);
}

// A long streamed answer finishing, a retry asked for on it and the retry's first content, which
// opens differently: the status row and the action row come and go around the answer, which keeps
// its text view throughout; the old blocks leave the screen with the first content and are
// deleted while the loop turns.
TEST_F(ChatLongConversation, ARetryOnALongAnswerKeepsItsTextViewUntilTheNewAnswerTakesItsPlace)
{
    constexpr qint64 kLongestStepMs = 250; // a freeze; the 50 ms budget is the benchmark's to hold
    inputs.messages = {inputs.messages[0], inputs.messages[1]};
    const QString reply = longReply(50000);
    inputs.messages[1].text = reply;
    inputs.messages[1].blocks[0].text = reply;
    inputs.isGenerating = true;
    inputs.generatingMessageId = QStringLiteral("m1");
    list->setInputs(inputs);
    ChatBubble *bubble = list->bubbleFor(QStringLiteral("m1"));
    ASSERT_NE(bubble, nullptr);
    QPointer<ChatMarkdown> markdown = bubble->findChild<ChatMarkdown *>();
    ASSERT_NE(markdown, nullptr);
    markdown->buildPendingBlocks();
    settle();
    const auto shownSections = [&] {
        int shown = 0;
        for (const QWidget *section : bubble->findChildren<QWidget *>(QStringLiteral("chat-markdown-section")))
            shown += section->isVisible() ? 1 : 0;
        return shown;
    };
    ASSERT_GT(shownSections(), 30);

    test::EventLoopGapMeter meter;
    const auto step = [&](const char *what) {
        SCOPED_TRACE(what);
        EXPECT_LT(meter.measure([&] { list->setInputs(inputs); }, 300), kLongestStepMs) << "the window froze";
    };
    inputs.isGenerating = false;
    inputs.generatingMessageId.reset();
    step("finished");
    ASSERT_TRUE(bubble->responseActions());
    EXPECT_TRUE(markdown) << "the finished answer was built anew";

    inputs.isGenerating = true;
    inputs.generatingMessageId = QStringLiteral("m1");
    inputs.statusText = QStringLiteral("Thinking");
    step("retry asked for");
    ASSERT_TRUE(bubble->findChild<VexoText *>(QStringLiteral("chat-status-row")));
    EXPECT_FALSE(bubble->responseActions());
    EXPECT_TRUE(markdown) << "the answer was built anew under the status row";
    EXPECT_GT(shownSections(), 30) << "the answer left the screen before the new one came";

    inputs.statusText.reset();
    inputs.messages[1].text = QStringLiteral("Starting over, differently.");
    inputs.messages[1].blocks[0].text = inputs.messages[1].text;
    step("first content");
    EXPECT_FALSE(bubble->findChild<VexoText *>(QStringLiteral("chat-status-row")));
    ASSERT_TRUE(markdown) << "the answer was built anew for the new text";
    EXPECT_EQ(markdown->data(), inputs.messages[1].text);
    EXPECT_EQ(shownSections(), 1) << "the dropped blocks still show";
    QTRY_COMPARE_WITH_TIMEOUT(
        bubble->findChildren<QWidget *>(QStringLiteral("chat-markdown-section")).size(), 1, 10000);
}

// A retry whose first content has other blocks than the long answer it replaces (here no thought
// before the text): the long answer leaves the screen at once and its blocks are deleted while the
// loop turns, not in the step that brings the new answer.
TEST_F(ChatLongConversation, ANewAnswerOfOtherBlocksTakesALongOnesPlaceWithoutTheWindowWaiting)
{
    inputs.messages = {inputs.messages[0], inputs.messages[1]};
    ChatContentBlock thought;
    thought.subType = QStringLiteral("thought");
    thought.text = QStringLiteral("Weighing the parts.");
    const QString reply = longReply(50000);
    inputs.messages[1].text = reply;
    inputs.messages[1].blocks = {thought, inputs.messages[1].blocks[0]};
    inputs.messages[1].blocks[1].text = reply;
    list->setInputs(inputs);
    ChatBubble *bubble = list->bubbleFor(QStringLiteral("m1"));
    ASSERT_NE(bubble, nullptr);
    for (ChatMarkdown *markdown : bubble->findChildren<ChatMarkdown *>())
        markdown->buildPendingBlocks();
    settle();
    const auto sections = [&](bool shownOnly) {
        int count = 0;
        for (const QWidget *section : bubble->findChildren<QWidget *>(QStringLiteral("chat-markdown-section")))
            count += !shownOnly || section->isVisible() ? 1 : 0;
        return count;
    };
    const int before = sections(true);
    ASSERT_GT(before, 30);

    inputs.isGenerating = true;
    inputs.generatingMessageId = QStringLiteral("m1");
    inputs.messages[1].text = QStringLiteral("Starting over.");
    inputs.messages[1].blocks = {inputs.messages[1].blocks[1]};
    inputs.messages[1].blocks[0].text = inputs.messages[1].text;
    // What the step costs is the retry benchmark's to measure; here, that it leaves the deleting
    // to the turns after it.
    list->setInputs(inputs);
    const int rightAfter = sections(false);
    EXPECT_GT(rightAfter, before / 2) << "the old blocks were deleted in the step that dropped them";
    EXPECT_EQ(sections(true), 1) << "the old blocks still show";
    QStringList shown;
    for (const ChatMarkdown *markdown : bubble->findChildren<ChatMarkdown *>())
        if (markdown->isVisible())
            shown.append(markdown->data());
    EXPECT_EQ(shown, QStringList{inputs.messages[1].text});
    QTRY_COMPARE_WITH_TIMEOUT(sections(false), 1, 10000);
}

// A live theme switch on a long answer: the blocks on screen take the new theme in the step, the
// others near the screen are built again over the turns that follow, each standing in its old place
// meanwhile, and the ones far from it are let go until the reader comes near them.
TEST_F(ChatLongConversation, ALiveThemeSwitchRestylesALongAnswerOnScreenAtOnceAndTheRestOverTurns)
{
    inputs.messages = {inputs.messages[0], inputs.messages[1]};
    const QString reply = longReply(50000);
    inputs.messages[1].text = reply;
    inputs.messages[1].blocks[0].text = reply;
    list->setInputs(inputs);
    ChatBubble *bubble = list->bubbleFor(QStringLiteral("m1"));
    ASSERT_NE(bubble, nullptr);
    ChatMarkdown *markdown = bubble->findChild<ChatMarkdown *>();
    ASSERT_NE(markdown, nullptr);
    markdown->buildPendingBlocks();
    settle();
    const size_t blocks = markdown->blocks().size();
    ASSERT_GT(blocks, 1000u);
    std::vector<QWidget *> before(blocks);
    for (size_t i = 0; i < blocks; ++i)
        before[i] = markdown->blockWidget(i);
    const int contentHeight = markdown->height();

    VexoThemeScope::of(&window)->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    size_t kept = 0;
    for (size_t i = 0; i < blocks; ++i)
        kept += before[i] && markdown->blockWidget(i) == before[i] ? 1 : 0;
    const auto built = size_t(std::count_if(before.begin(), before.end(), [](const QWidget *w) { return w; }));
    EXPECT_NE(markdown->blockWidget(blocks - 1), before.back()) << "the block on screen kept the old theme";
    EXPECT_GT(kept, built / 2) << "every block was built again in the step of the switch";

    QTRY_VERIFY_WITH_TIMEOUT(!markdown->hasIdleWork(), 10000);
    size_t old = 0;
    for (size_t i = 0; i < blocks; ++i)
        old += before[i] && markdown->blockWidget(i) == before[i] ? 1 : 0;
    EXPECT_EQ(old, 0u) << "blocks were left in the old theme";
    settle();
    EXPECT_EQ(markdown->height(), contentHeight) << "the answer changed its height with its colours";
}

// Paragraphs of one more word each, so that many of them wrap just onto a second line at the
// width the reply is shown at.
QString wrappingParagraphs()
{
    QString text;
    for (int words = 6; words <= 40; ++words) {
        QStringList paragraph;
        for (int w = 0; w < words; ++w)
            paragraph.append(QStringLiteral("size%1").arg(w % 7 == 0 ? QStringLiteral("window") : QString::number(w)));
        text += paragraph.join(u' ') + QStringLiteral(" can have.\n\n");
    }
    return text;
}

// A reply finished after streaming, or opened from history, holds every line of its paragraphs:
// each text view is as tall as its text laid out at the width it is shown at.
TEST_F(ChatLongConversation, AFinishedOrOpenedReplyShowsEveryLineOfItsParagraphs)
{
    for (const bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "finished after streaming" : "opened from history");
        ChatMessageListInputs shown = inputs;
        shown.messages = {inputs.messages[0], inputs.messages[1]};
        const QString reply = wrappingParagraphs();
        if (streamed) {
            shown.isGenerating = true;
            shown.generatingMessageId = QStringLiteral("m1");
            for (qsizetype at = 0; at < reply.size(); at += 40) {
                shown.messages[1].text = reply.left(at + 40);
                shown.messages[1].blocks[0].text = shown.messages[1].text;
                list->setInputs(shown);
                QApplication::processEvents();
            }
            shown.isGenerating = false;
            shown.generatingMessageId.reset();
        } else {
            list->setInputs({});
            settle();
        }
        shown.messages[1].text = reply;
        shown.messages[1].blocks[0].text = reply;
        list->setInputs(shown);
        ChatBubble *bubble = list->bubbleFor(QStringLiteral("m1"));
        ASSERT_NE(bubble, nullptr);
        if (auto *markdown = bubble->findChild<ChatMarkdown *>())
            markdown->buildPendingBlocks();
        settle();

        int wrapped = 0;
        for (ChatMarkdownTextView *view : bubble->findChildren<ChatMarkdownTextView *>()) {
            if (!view->isVisible() || !view->plainText().endsWith(QStringLiteral("can have.")))
                continue;
            // Laid out again on a copy, so the view's own layout is not what is checked.
            std::unique_ptr<QTextDocument> copy(view->document().clone());
            copy->setTextWidth(view->width());
            const int height = int(std::ceil(copy->size().height()));
            const int lines = copy->lastBlock().layout()->lineCount();
            wrapped += lines > 1 ? 1 : 0;
            EXPECT_LE(height, view->height()) << "a paragraph of " << lines << " lines at " << view->width()
                                              << " px is cut: " << qPrintable(view->plainText().right(30));
            // Its last word lies inside the view.
            const QTextLine last = copy->lastBlock().layout()->lineAt(lines - 1);
            EXPECT_LE(int(std::ceil(last.y() + last.height())), view->height());
        }
        EXPECT_GT(wrapped, 3) << "no paragraph wraps at the shown width";
    }
}

} // namespace
