/*
 * Checks how the page controller passes commands on and how chat menus are placed. With a page
 * attached, commands go straight to it; without one, a chosen conversation waits until it is
 * taken, and detaching a page can leave its open conversation waiting in the same way. A recording
 * page stands in for the real one. The placement tests are pure arithmetic on window, title and
 * menu sizes.
 */
#include "services/chat/chat_menu_placement.h"
#include "services/chat/chat_page_controller.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Every command goes into one list, so a single comparison checks both which calls arrived and
// their order. The test sets active itself, to play a page with a conversation open.
class RecordingChatPageHandle : public ChatPageHandle
{
public:
    void startNewChat() override { calls.append(QStringLiteral("new")); }
    void selectConversation(const QString &id) override { calls.append(QStringLiteral("select:") + id); }
    void cancelActiveVoiceInput() override { calls.append(QStringLiteral("voice")); }
    void clearTextSelection() override { calls.append(QStringLiteral("selection")); }
    std::optional<QString> activeConversationId() const override { return active; }

    QStringList calls;
    std::optional<QString> active;
};

} // namespace

TEST(ChatPageControllerPending, HeldWhileNoPageExists)
{
    ChatPageController controller;
    controller.selectConversation(QStringLiteral("  c1 "));
    EXPECT_EQ(controller.takePendingConversationId(), "c1");
    EXPECT_FALSE(controller.takePendingConversationId().has_value()); // taken once

    // A blank id is not ignored: it clears the conversation that was waiting, as starting a new
    // chat does below.
    controller.selectConversation(QStringLiteral("c1"));
    controller.selectConversation(QStringLiteral("   "));
    EXPECT_FALSE(controller.takePendingConversationId().has_value());

    controller.selectConversation(QStringLiteral("c2"));
    controller.startNewChat();
    EXPECT_FALSE(controller.takePendingConversationId().has_value());
}

TEST(ChatPageControllerPending, ADisposedPageLeavesItsConversationPending)
{
    ChatPageController controller;
    RecordingChatPageHandle page;
    controller.attach(&page);
    controller.selectConversation(QStringLiteral("c3"));
    controller.startNewChat();
    controller.clearTextSelection();
    controller.cancelActiveVoiceInput();
    EXPECT_EQ(page.calls, (QStringList { "select:c3", "new", "selection", "voice" }));

    // Detach compares pointers, so a page that goes away late cannot remove the one attached
    // since.
    RecordingChatPageHandle other;
    controller.detach(&other); // not the attached page: nothing changes
    EXPECT_EQ(controller.page(), &page);

    // On detach the controller asks the page for its open conversation and keeps the trimmed id
    // for the next page.
    page.active = QStringLiteral(" c3 ");
    controller.detach(&page);
    EXPECT_EQ(controller.page(), nullptr);
    EXPECT_EQ(controller.takePendingConversationId(), "c3");

    // An empty open conversation keeps what was pending.
    controller.selectConversation(QStringLiteral("c4"));
    RecordingChatPageHandle fresh;
    // Attaching does not use up c4; it stays until someone takes it.
    controller.attach(&fresh);
    controller.detach(&fresh);
    EXPECT_EQ(controller.takePendingConversationId(), "c4");
}

TEST(ChatModelMenuPlacementRules, WidthStartAndHeight)
{
    // 300 wide from 328 px on, 28 px narrower than a smaller window.
    EXPECT_EQ(chatModelMenuPlacement({ 327, 800 }, std::nullopt, false, 0, 56, 0).width, 299);
    // The border case: 328 - 28 is exactly 300, the full width, while 327 gives 299.
    EXPECT_EQ(chatModelMenuPlacement({ 328, 800 }, std::nullopt, false, 0, 56, 0).width, 300);
    // Without a laid-out title it starts 20 from the edge; with one, at the title.
    EXPECT_EQ(chatModelMenuPlacement({ 1000, 800 }, std::nullopt, false, 0, 56, 0).start, 20);
    const QRectF title(240, 8, 160, 44);
    EXPECT_EQ(chatModelMenuPlacement({ 1000, 800 }, title, false, 0, 56, 0).start, 240);
    // With the third argument true the start is measured from the right edge: the title ends at
    // 240 + 160 = 400, and 1000 - 400 = 600.
    EXPECT_EQ(chatModelMenuPlacement({ 1000, 800 }, title, true, 0, 56, 0).start, 600);
    const ChatModelMenuPlacement tall = chatModelMenuPlacement({ 1000, 800 }, title, false, 10, 56, 20);
    // 10 + 56 plus a gap of 4.
    EXPECT_EQ(tall.top, 70);
    EXPECT_EQ(tall.maxHeight, 800 - 70 - 20 - 12);
    // The room left is 150 - 60 - 12 = 78, so the lower bound of 120 applies instead.
    EXPECT_EQ(chatModelMenuPlacement({ 1000, 150 }, title, false, 0, 56, 0).maxHeight, 120);
}

TEST(ChatModelMenuPlacementRules, ConversationMenusStayInsideTheWindow)
{
    const QSizeF room(1000, 700);
    const QSizeF menu(112, 52);
    // The menu opens at the pointer when it fits. Otherwise each axis is held inside the window on
    // its own: 1000 - 112 = 888 across and 700 - 52 = 648 down, and negative positions become 0.
    EXPECT_EQ(conversationTileMenuPosition({ 400, 300 }, room, menu), QPointF(400, 300));
    EXPECT_EQ(conversationTileMenuPosition({ 950, 300 }, room, menu), QPointF(888, 300)); // right edge on the window's
    EXPECT_EQ(conversationTileMenuPosition({ 400, 690 }, room, menu), QPointF(400, 648)); // above the pointer
    EXPECT_EQ(conversationTileMenuPosition({ -5, -5 }, room, menu), QPointF(0, 0));
}
