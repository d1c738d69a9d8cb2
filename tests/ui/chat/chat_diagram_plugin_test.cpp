#include "common/engine_plugin.h"
#include "widgets/chat/chat_diagram_renderer.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace vexo;

// These tests link no web engine: the first diagram opens the plug-in long after the application
// object exists, as in the app, and the engine still draws.
TEST(ChatDiagramPlugin, TheFirstDiagramOpensTheWebEngineAndIsDrawn)
{
    if (!ChatDiagramRenderer::bundleAvailable())
        GTEST_SKIP() << "this build has no Mermaid bundle";
    const bool openedBefore = engine_plugin::isLoaded(engine_plugin::kDiagramLibrary);
    QWidget root;
    auto *renderer = new ChatDiagramRenderer(&root); // owned by root
    renderer->setTimeLimit(std::chrono::milliseconds(90000));
    if (!openedBefore) {
        EXPECT_FALSE(engine_plugin::isLoaded("libQt6WebEngineCore.so.6")) << "the web engine came with the program";
    }
    std::optional<ChatDiagramDrawing> drawing;
    renderer->render(QStringLiteral("graph LR\n  A --> B"), false, 1, &root,
                     [&](const ChatDiagramDrawing &drawn) { drawing = drawn; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawing.has_value(); }, 90000));
    EXPECT_TRUE(drawing->ok()) << drawing->error.toStdString();
    EXPECT_GT(drawing->image.width(), 20);
    EXPECT_TRUE(engine_plugin::isLoaded(engine_plugin::kDiagramLibrary));
}
