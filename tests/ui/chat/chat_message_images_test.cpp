/*
 * Builds chat messages by hand, shows them in a real window and checks how pictures and files come
 * out as tiles, text, cards, a viewer and open requests. Three small builders make the content
 * blocks and attachments. The fixture supplies a themed, shown window and turns blocks into an
 * assistant bubble, while the tests about the user's side build their own message widget or image
 * row. Checks search the widget tree by type or object name, and clicks go to the centre of a
 * found widget, so events must be processed between adding a widget and inspecting it.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/image_preview.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/chat/chat_bubble.h"
#include "widgets/chat/chat_image_tiles.h"
#include "widgets/chat/chat_user_message.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// The name goes in twice, as the block's text and as the extra map's "name", so a test can follow
// it both as fallback text and as the viewer's file name. Passing an empty QString overrides the
// default "p.png".
ChatContentBlock imageBlockOf(const QString &url, const QString &name = QStringLiteral("p.png"))
{
    ChatContentBlock block;
    block.type = QStringLiteral("image");
    block.text = name;
    block.extra = QCborMap{{QStringLiteral("url"), url}, {QStringLiteral("name"), name}};
    return block;
}

Attachment attachmentOf(AttachmentType type, const QString &name, const QString &url = {})
{
    Attachment attachment;
    attachment.type = type;
    attachment.name = name;
    // Without a url the field keeps its default, which is how "lost.txt" below ends up with
    // nothing to open.
    if (!url.isEmpty())
        attachment.url = url;
    return attachment;
}

ChatContentBlock textBlockOf(const QString &text)
{
    ChatContentBlock block;
    block.type = QStringLiteral("text");
    block.subType = QStringLiteral("body");
    block.text = text;
    return block;
}

// Gives each test a fresh light-themed window. The window is shown before any bubble is added,
// because isVisible() on a child holds only while its ancestors are visible too.
class ChatMessageImages : public ::testing::Test
{
protected:
    ChatMessageImages()
    {
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        layout = new QVBoxLayout(&window);
        window.resize(900, 700);
        window.show();
    }
    // Wraps the blocks in one assistant message and returns its bubble, already laid out. The
    // window owns the bubble; a caller may delete it earlier, as the failing-picture test does
    // between its cases.
    ChatBubble *reply(QList<ChatContentBlock> blocks, ChatBubbleActions actions = {})
    {
        ChatMessage message;
        message.id = QStringLiteral("ai_7");
        message.role = MessageRole::assistant;
        message.blocks = std::move(blocks);
        message.createdAt = QDateTime::currentDateTime();
        auto *bubble = new ChatBubble({message}, std::move(actions), &window);
        layout->addWidget(bubble);
        // A widget added to the layout of a shown window is shown and sized on a later turn of the
        // event loop; without this, sizes and click positions would be read too early.
        QCoreApplication::processEvents();
        return bubble;
    }

    // Held by value, so its destruction at the end of a test also deletes the layout and the
    // bubbles still parented to it.
    QWidget window;
    QVBoxLayout *layout = nullptr;
};

TEST_F(ChatMessageImages, ConsecutiveReplyImagesShareAStripAndUnsafeOnesStayText)
{
    ChatBubble *bubble = reply({imageBlockOf("https://img.example/1.png"), imageBlockOf("https://img.example/2.png"),
                                textBlockOf("中间的文字"), imageBlockOf("http://img.example/3.png", "plain.png"),
                                imageBlockOf("https://img.example/4.png")});
    const QList<ChatImageTile *> tiles = bubble->findChildren<ChatImageTile *>();
    // Five blocks give three tiles: the first two pictures, side by side, and the last one. The
    // text block and the plain-http picture give none.
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0]->size(), QSize(150, 200));
    EXPECT_EQ(tiles[1]->size(), QSize(150, 200));
    EXPECT_EQ(tiles[0]->image()->source().url, "https://img.example/1.png");
    ASSERT_NE(bubble->findChild<QWidget *>(QStringLiteral("chat-reply-image-strip")), nullptr);
    // The plain-http picture is never fetched: its text shows instead; so does the lone picture's,
    // which cannot load here.
    QStringList texts;
    for (const ChatMarkdown *markdown : bubble->findChildren<ChatMarkdown *>())
        texts.append(markdown->data());
    // The order follows the blocks. "p.png" is the builder's default name, so it stands for the
    // fourth picture, which was given no name of its own.
    EXPECT_EQ(texts, (QStringList{"中间的文字", "plain.png", "p.png"}));
}

// A lone picture that cannot be loaded gives its place to its text, as a body block; one without a
// text keeps its glyph box rather than leaving nothing.
TEST_F(ChatMessageImages, ALonePictureThatFailsShowsItsTextInItsPlace)
{
    struct Case
    {
        const char *name;
        QString text;
    };
    for (const Case &c : {Case{"named", QStringLiteral("季度图表.png")}, Case{"nameless", QString()}}) {
        SCOPED_TRACE(c.name);
        // A loopback address keeps the failure on this machine, so the outcome does not hang on an
        // outside server.
        ChatContentBlock picture = imageBlockOf(QStringLiteral("https://127.0.0.1:1/chart.png"), c.text);
        ChatBubble *bubble = reply({textBlockOf("上面"), picture});
        const QList<ChatImageTile *> tiles = bubble->findChildren<ChatImageTile *>();
        ASSERT_EQ(tiles.size(), 1);
        ChatImageTile *tile = tiles.first();
        using State = VexoMediaImage::State;
        // Loading is asynchronous: this runs the event loop until the tile reports either of the
        // two error states, or gives up after 10 seconds and prints the state it was stuck in.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const State state = tile->image()->state();
            return state == State::failed || state == State::defaultError;
        }, 10000)) << int(tile->image()->state());
        // One more turn lets the bubble act on the failure before its texts and visibility are
        // read.
        QCoreApplication::processEvents();
        QStringList texts;
        for (const ChatMarkdown *markdown : bubble->findChildren<ChatMarkdown *>())
            texts.append(markdown->data());
        if (c.text.isEmpty()) {
            EXPECT_TRUE(tile->isVisible());
            EXPECT_EQ(tile->height(), 300) << "the glyph box is the whole of a lone picture's bounds";
            EXPECT_EQ(texts, QStringList{"上面"});
        } else {
            EXPECT_FALSE(tile->isVisible());
            EXPECT_EQ(texts, (QStringList{"上面", c.text}));
            // The last markdown is the picture's, since its block comes after the "上面" block.
            const ChatMarkdown *shown = bubble->findChildren<ChatMarkdown *>().last();
            EXPECT_TRUE(shown->isVisible());
            const QWidget *place = shown->parentWidget();
            EXPECT_GT(place->sizeHint().height(), 0);
            EXPECT_LT(place->sizeHint().height(), 100) << "the text stands in a picture's 300 px box";
            EXPECT_TRUE(bubble->copiedText().contains(c.text));
        }
        // Removes the first case's bubble from the window, so the second is laid out alone rather
        // than sharing the height.
        delete bubble;
    }
}

TEST_F(ChatMessageImages, ATileOpensTheViewerOnItsRowAtItsPlace)
{
    ChatBubble *bubble = reply({imageBlockOf("https://img.example/1.png", "a.png"),
                                imageBlockOf("https://img.example/2.png", "b.png"),
                                imageBlockOf("https://img.example/3.png", "c.png")});
    const QList<ChatImageTile *> tiles = bubble->findChildren<ChatImageTile *>();
    ASSERT_EQ(tiles.size(), 3);
    QTest::mouseClick(tiles[1], Qt::LeftButton, {}, tiles[1]->rect().center());
    QCoreApplication::processEvents();
    // Searched from the window, not the bubble, as the viewer need not be a child of the bubble
    // that opened it.
    auto *viewer = window.findChild<ImagePreview *>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->count(), 3);
    // The middle tile was clicked, so index 1 of 3 must be current; a viewer that always opened at
    // the start would give 0.
    EXPECT_EQ(viewer->currentIndex(), 1);
    EXPECT_EQ(viewer->item(1).url, "https://img.example/2.png");
    EXPECT_EQ(viewer->item(1).fileName, "b.png");
}

TEST_F(ChatMessageImages, AReplyFileRowOpensThroughThePreviewWithoutTheServersLocalPath)
{
    ChatContentBlock file;
    file.type = QStringLiteral("file");
    file.text = QStringLiteral("报告.pdf");
    file.extra = QCborMap{{QStringLiteral("url"), QStringLiteral("https://files.example/r.pdf")},
                          {QStringLiteral("localPath"), QStringLiteral("/etc/passwd")},
                          {QStringLiteral("size"), 2048}};
    QList<FilePreviewRequest> requests;
    ChatBubbleActions actions;
    // The callback refers to the local list, while the bubble lives until the fixture's window
    // goes, so clicks must happen inside this test's body.
    actions.onOpenFile = [&requests](QWidget *, FilePreviewRequest request) { requests.append(request); };
    ChatBubble *bubble = reply({file}, actions);
    auto *row = bubble->findChild<VexoPressable *>(QStringLiteral("chat-file-row"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].url, "https://files.example/r.pdf");
    // A path inside a reply describes the server's disk, not the reader's, so it must be dropped
    // while url, name and size pass through.
    EXPECT_TRUE(requests[0].localPath.isEmpty());
    EXPECT_EQ(requests[0].fileName, "报告.pdf");
    EXPECT_EQ(requests[0].expectedSize, 2048);
}

TEST_F(ChatMessageImages, UserAttachmentsShowPicturesAndOpenFilesThroughTheOpener)
{
    ChatMessage question;
    question.id = QStringLiteral("u9");
    question.role = MessageRole::user;
    question.text = QStringLiteral("看看这些");
    Attachment picture = attachmentOf(AttachmentType::image, QStringLiteral("cat.png"), QStringLiteral("https://store.example/cat.png"));
    picture.thumbUrl = QStringLiteral("https://store.example/cat_t.png");
    Attachment document = attachmentOf(AttachmentType::file, QStringLiteral("plan.pdf"), QStringLiteral("https://store.example/plan.pdf"));
    document.localPath = QStringLiteral("/home/me/plan.pdf");
    document.size = 4096;
    // One picture and two files: the picture becomes a tile, the files become cards, and the last
    // file has neither a path nor a url.
    question.attachments = {picture, document, attachmentOf(AttachmentType::file, QStringLiteral("lost.txt"))};

    QList<FilePreviewRequest> requests;
    auto *message = new ChatUserMessage(
        question, {}, [] {}, 556, &window, [&requests](QWidget *, FilePreviewRequest r) { requests.append(r); });
    layout->addWidget(message);
    QCoreApplication::processEvents();

    const QList<ChatImageTile *> tiles = message->findChildren<ChatImageTile *>();
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles[0]->size(), QSize(64, 64));
    // The thumbnail is the source to load first and the full picture's url stands behind it as the
    // fallback.
    EXPECT_EQ(tiles[0]->image()->source().url, "https://store.example/cat_t.png");
    EXPECT_EQ(tiles[0]->image()->source().fallbackUrl, "https://store.example/cat.png");

    const QList<VexoPressable *> cards = message->findChildren<VexoPressable *>(QStringLiteral("user-message-attachment"));
    ASSERT_EQ(cards.size(), 2);
    QTest::mouseClick(cards[0], Qt::LeftButton, {}, cards[0]->rect().center());
    QTest::mouseClick(cards[1], Qt::LeftButton, {}, cards[1]->rect().center());
    ASSERT_EQ(requests.size(), 1) << "a file without path or address is inert";
    // Unlike in a reply, the user's own local path is kept, and the url travels with it.
    EXPECT_EQ(requests[0].localPath, "/home/me/plan.pdf");
    EXPECT_EQ(requests[0].url, "https://store.example/plan.pdf");
    EXPECT_EQ(requests[0].expectedSize, 4096);
}

TEST_F(ChatMessageImages, AUserImageRowWiderThanTheBubbleScrollsFromItsEnd)
{
    // At the 64 px tiles seen in the test above, eight pictures need at least 512 px and overflow
    // 300, while three need 192 plus gaps and fit. The object name tells which of the two forms
    // was built.
    QList<ChatImageItem> images;
    for (int i = 0; i < 8; ++i)
        images.append({QStringLiteral("https://store.example/%1.png").arg(i), std::nullopt, std::nullopt, {}, {}, {}});
    QWidget *narrow = createChatUserImageRow(images, 300, &window);
    EXPECT_EQ(narrow->objectName(), "user-message-image-strip");
    EXPECT_EQ(narrow->width(), 300);
    QWidget *fits = createChatUserImageRow(images.mid(0, 3), 300, &window);
    EXPECT_EQ(fits->objectName(), "user-message-images");
}

// The file glyph's own stroke is dark: on the dark surface it is only seen in the theme's colour.
TEST(ChatUserMessageAttachments, PicturesAreTilesAndFilesAreCardsWithAThemedGlyphInBothThemes)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(brightness == VexoBrightness::dark ? "dark" : "light");
        // A window per pass, since the theme is fixed by the scope created for it; it takes its
        // widgets along at the end of the pass.
        QWidget window;
        new VexoThemeScope(&window, VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        auto *layout = new QVBoxLayout(&window);
        ChatMessage question;
        question.id = QStringLiteral("u3");
        question.role = MessageRole::user;
        question.attachments = {
            attachmentOf(AttachmentType::image, QStringLiteral("cat.png"), QStringLiteral("https://store.example/cat.png")),
            attachmentOf(AttachmentType::file, QStringLiteral("plan.pdf"), QStringLiteral("https://store.example/plan.pdf"))};
        auto *message = new ChatUserMessage(question, {}, [] {}, 556, &window);
        layout->addWidget(message);
        window.resize(700, 400);
        window.show();
        QCoreApplication::processEvents();

        EXPECT_EQ(message->findChildren<ChatImageTile *>().size(), 1);
        const QList<VexoPressable *> cards = message->findChildren<VexoPressable *>(QStringLiteral("user-message-attachment"));
        ASSERT_EQ(cards.size(), 1);
        const QList<VexoIcon *> icons = cards[0]->findChildren<VexoIcon *>();
        ASSERT_EQ(icons.size(), 1);
        const QColor expected = vexo(message).textSecondary.toQColor();
        ASSERT_TRUE(icons[0]->effectiveTint().has_value());
        EXPECT_EQ(icons[0]->effectiveTint()->toQColor(), expected);
        // The tint checked above is just a setting, so the drawn pixels are examined as well.
        // Straight alpha lets their channels be compared directly with the theme colour.
        const QImage drawn = icons[0]->renderedPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        int inked = 0;
        int offColour = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // Skips the background and the faint antialiased edges, whose colours are too
                // imprecise to judge.
                if (pixel.alpha() < 200)
                    continue;
                ++inked;
                // Sums the three channel differences: 4, 4 and 4 make 12 and pass as rounding, 5,
                // 4 and 4 make 13 and count as off colour.
                if (std::abs(pixel.red() - expected.red()) + std::abs(pixel.green() - expected.green())
                        + std::abs(pixel.blue() - expected.blue())
                    > 12)
                    ++offColour;
            }
        }
        // Without this an empty drawing would pass, having no off-colour pixels either.
        EXPECT_GT(inked, 0);
        EXPECT_EQ(offColour, 0) << "of " << inked << " inked pixels";
    }
}

} // namespace
} // namespace vexo
