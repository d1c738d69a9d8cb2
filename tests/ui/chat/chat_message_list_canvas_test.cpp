#include "theme/vexo_theme_scope.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/chat/chat_streaming_cursor.h"
#include "widgets/chat/markdown/chat_markdown.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"
#include "widgets/chat/chat_message_scroll_area.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace vexo;

namespace {

ChatMessage canvasMessage(int i, const QString &text)
{
    ChatMessage message;
    message.id = QStringLiteral("c%1").arg(i);
    message.role = i % 2 == 0 ? MessageRole::user : MessageRole::assistant;
    message.createdAt = QDateTime(QDate(2026, 12, 15), QTime(9, 0)).addSecs(i * 30);
    message.text = text;
    if (message.role == MessageRole::assistant) {
        ChatContentBlock body;
        body.subType = QStringLiteral("body");
        body.text = text;
        message.blocks = {body};
    }
    return message;
}

QString canvasReply(int paragraphs)
{
    QString text;
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("Paragraph %1 of the answer, with **bold** words and `code`.\n\n").arg(i);
    return text;
}

// Every paint the watched widgets get, in the coordinates of the list's viewport.
class PaintedArea : public QObject
{
public:
    PaintedArea(QWidget *viewport, std::initializer_list<QWidget *> watched)
        : m_viewport(viewport)
    {
        for (QWidget *widget : watched)
            widget->installEventFilter(this);
    }
    QRegion painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = static_cast<QWidget *>(watched);
            const QPoint at = widget->mapTo(m_viewport->window(), QPoint()) - m_viewport->mapTo(m_viewport->window(), QPoint());
            painted += static_cast<QPaintEvent *>(event)->region().translated(at) & m_viewport->rect();
        }
        return false;
    }

private:
    QWidget *m_viewport;
};

// How two pictures of one size differ: the largest difference of a colour channel, how many pixels
// and where.
struct PictureDifference
{
    int largest = 0;
    int pixels = 0;
    QRect box;
};

PictureDifference pictureDifference(const QImage &a, const QImage &b)
{
    PictureDifference out;
    if (a.size() != b.size())
        return {255, -1, {}};
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (d == 0)
                continue;
            out.largest = std::max(out.largest, d);
            ++out.pixels;
            out.box |= QRect(x, y, 1, 1);
        }
    }
    return out;
}

std::string describe(const PictureDifference &d)
{
    return QStringLiteral("%1 pixels differ by up to %2 in %3,%4 %5x%6")
        .arg(d.pixels).arg(d.largest).arg(d.box.x()).arg(d.box.y()).arg(d.box.width()).arg(d.box.height()).toStdString();
}

template <typename... Notes>
void expectSame(const QImage &a, const QImage &b, const Notes &...notes)
{
    const PictureDifference d = pictureDifference(a, b);
    std::string where = describe(d);
    ((where += ' ', where += ::testing::PrintToString(notes)), ...);
    EXPECT_EQ(d.pixels, 0) << where;

}

// The list laid on a page's plain canvas, as the chat page lays it: the page fills the theme's
// canvas colour under the conversation.
class ChatListCanvas : public ::testing::Test
{
protected:
    void show(VexoBrightness brightness, bool paintsCanvas, int replyParagraphs)
    {
        list = nullptr;
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        page = new QWidget(window.get());
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, vexoColors(page).backgroundCanvas.toQColor());
        page->setPalette(palette);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        list = new ChatMessageList({}, page);
        list->scrollArea()->setPaintsCanvas(paintsCanvas);
        column->addWidget(list);
        page->setGeometry(window->rect());
        inputs = {};
        inputs.messages = {canvasMessage(0, QStringLiteral("How do I sort the minutes?")),
                           canvasMessage(1, canvasReply(2)), canvasMessage(2, QStringLiteral("And the tasks?")),
                           canvasMessage(3, canvasReply(replyParagraphs))};
        inputs.isGenerating = true;
        inputs.generatingMessageId = QStringLiteral("c3");
        list->setInputs(inputs);
        window->show();
        nextFrame();
        nextFrame();
    }

    // A chunk of the streaming reply.
    void grow(const QString &more)
    {
        ChatMessage &reply = inputs.messages.last();
        reply.text += more;
        reply.blocks[0].text = reply.text;
        list->setInputs(inputs);
        nextFrame();
    }

    // What the loop does after a change: layout passes, then the paint of what they left dirty.
    static void nextFrame()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }

    QImage onScreen() const
    {
        return withoutCursors(window->screen()->grabWindow(window->winId()).toImage());
    }

    QImage withoutReplyTexts(QImage picture) const
    {
        QPainter painter(&picture);
        for (const ChatMarkdownTextView *text : window->findChildren<ChatMarkdownTextView *>()) {
            if (text->isVisible())
                painter.fillRect(QRect(text->mapTo(window.get(), QPoint()), text->size()), Qt::magenta);
        }
        return picture;
    }

    // The screen once the whole window is painted again (what an incremental paint must match;
    // a fresh picture of the widgets blends text edges apart from the screen).
    QImage repaintedWhole() const
    {
        window->repaint();
        return onScreen();
    }

    // The streaming cursor fades in and out on its own clock: its box is left out of comparisons.
    QImage withoutCursors(const QImage &picture) const
    {
        QImage out = picture.convertToFormat(QImage::Format_RGB32);
        QPainter painter(&out);
        for (const ChatStreamingCursor *cursor : window->findChildren<ChatStreamingCursor *>()) {
            if (cursor->isVisible())
                painter.fillRect(QRect(cursor->mapTo(window.get(), QPoint()), cursor->size()), Qt::magenta);
        }
        return out;
    }

    QWidget *viewport() const { return list->scrollArea()->viewport(); }

    // The box of a message's row in the viewport.
    QRect rowBox(const QString &id) const
    {
        auto *row = list->findChild<QWidget *>(QStringLiteral("chat-message-item-") + id);
        return row ? QRect(row->mapTo(viewport(), QPoint()), row->size()) : QRect();
    }

    std::unique_ptr<QWidget> window;
    QWidget *page = nullptr;
    ChatMessageList *list = nullptr;
    ChatMessageListInputs inputs;
};

// With the canvas on, the window looks exactly as it does with the page's canvas showing through,
// in either brightness, before and after the reply grows; what the list following the reply's end
// moved and painted is what a whole repaint draws.
TEST_F(ChatListCanvas, ItsOwnCanvasLooksExactlyLikeThePageUnderIt)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        QImage shots[2][2];
        for (const bool own : {false, true}) {
            show(brightness, own, 7);
            ASSERT_EQ(list->scrollArea()->paintsOwnCanvas(), own);
            shots[own][0] = onScreen();
            expectSame(shots[own][0], repaintedWhole(), int(brightness), own);
            grow(QStringLiteral("A new sentence."));
            grow(QStringLiteral("\n\nAnd a new paragraph at the end of the answer."));
            ASSERT_GT(list->scrollArea()->verticalScrollBar()->maximum(), 0) << "the list does not scroll";
            expectSame(onScreen(), repaintedWhole(), int(brightness), own, "after the reply grew");
            // The reply's texts are left out here: a block drawn again unchanged is drawn from its
            // kept drawing, whose text edges blend a little apart from a first drawing's, and with
            // the canvas the finished blocks are not drawn again.
            shots[own][1] = withoutReplyTexts(onScreen());
        }
        expectSame(shots[1][0], shots[0][0], int(brightness), "with and without the canvas");
        expectSame(shots[1][1], shots[0][1], int(brightness), "with and without the canvas, after the reply grew");
    }
}

// A chunk of a reply under the other messages paints the reply's row and nothing else; when the
// list follows a reply taller than the window, the rows above move by their pixels and only the
// reply's row is painted.
TEST_F(ChatListCanvas, AChunkRepaintsOnlyTheGrowingRepliesRow)
{
    for (const int paragraphs : {1, 7}) {
        show(VexoBrightness::light, true, paragraphs);
        ASSERT_TRUE(list->scrollArea()->paintsOwnCanvas());
        const bool scrolls = list->scrollArea()->verticalScrollBar()->maximum() > 0;
        ASSERT_EQ(scrolls, paragraphs > 1);
        ASSERT_GT(rowBox(QStringLiteral("c2")).bottom(), 0) << "the question above the reply is not on screen";
        for (const QString &more : {QStringLiteral(" More words."), QStringLiteral("\n\nA new paragraph.")}) {
            PaintedArea area(viewport(), {window.get(), page, list->scrollArea()->viewport()});
            grow(more);
            const QRect reply = rowBox(QStringLiteral("c3"));
            // The reply's row, and the list's margin under it that a scroll uncovers.
            const QRect allowed(0, reply.top(), viewport()->width(), viewport()->height() - reply.top());
            ASSERT_FALSE(area.painted.isEmpty()) << paragraphs;
            std::string outside;
            for (const QRect &rect : area.painted.subtracted(allowed))
                outside += QStringLiteral(" %1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
            EXPECT_TRUE(outside.empty()) << paragraphs << qPrintable(more) << ": painted" << outside
                                         << " above the reply's row at " << reply.y();
            expectSame(onScreen(), repaintedWhole(), paragraphs, qPrintable(more));
        }
    }
}

// A long reply finishing at the list's end: its actions appear under it and the list follows its
// end by their height. What stood on screen moves by its pixels; only the reply's new foot and the
// strip the move uncovered are painted, and the screen is what a whole repaint draws.
TEST_F(ChatListCanvas, AFinishAtTheEndPaintsOnlyTheRepliesFootAndWhatTheMoveUncovers)
{
    show(VexoBrightness::light, true, 30);
    ASSERT_TRUE(list->scrollArea()->paintsOwnCanvas());
    const QScrollBar *bar = list->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), viewport()->height()) << "the reply is not taller than the window";
    ASSERT_EQ(bar->value(), bar->maximum()) << "the list is not at its end";
    const int before = bar->maximum();
    PaintedArea area(viewport(), {window.get(), page, list->scrollArea()->viewport()});
    inputs.isGenerating = false;
    inputs.generatingMessageId.reset();
    list->setInputs(inputs);
    nextFrame();
    const auto *actions = list->findChild<QWidget *>(QStringLiteral("assistant-actions-c3"));
    ASSERT_TRUE(actions && actions->isVisible()) << "the finished reply shows no actions";
    ASSERT_GT(bar->maximum(), before) << "the actions took no room";
    ASSERT_EQ(bar->value(), bar->maximum()) << "the list did not follow its end";
    // Under the reply's text: the gap above its foot, where the cursor stood, and the foot.
    const auto *bubble = list->findChild<QWidget *>(QStringLiteral("chat-bubble-c3"));
    ASSERT_TRUE(bubble);
    const auto *text = bubble->findChild<ChatMarkdown *>();
    ASSERT_TRUE(text);
    const int textEnd = text->mapTo(viewport(), QPoint(0, text->height())).y();
    ASSERT_GT(textEnd, viewport()->height() / 2) << "the reply's end is not near the bottom";
    const QRect allowed(0, textEnd, viewport()->width(), viewport()->height() - textEnd);
    std::string outside;
    for (const QRect &rect : area.painted.subtracted(allowed))
        outside += QStringLiteral(" %1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
    EXPECT_TRUE(outside.empty()) << "painted" << outside << " above the reply's end at " << textEnd;
    expectSame(onScreen(), repaintedWhole(), "after the finish");
}

// Over what is not one opaque colour (a style sheet draws the page) the list stays see-through.
TEST_F(ChatListCanvas, OverNoSingleOpaqueColourTheListStaysSeeThrough)
{
    show(VexoBrightness::dark, true, 2);
    ASSERT_TRUE(list->scrollArea()->paintsOwnCanvas());
    page->setObjectName(QStringLiteral("chat-canvas-page"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#chat-canvas-page { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #222, stop:1 #444); }"));
    nextFrame();
    EXPECT_FALSE(list->scrollArea()->paintsOwnCanvas());
    EXPECT_FALSE(list->scrollArea()->viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
    expectSame(onScreen(), repaintedWhole());
}

} // namespace
