#include "common/engine_plugin.h"
#include "tests/support/descendant_processes.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/chat/chat_diagram_helper_page.h"
#include "widgets/chat/chat_diagram_renderer.h"
#include "widgets/chat/chat_diagram_view.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <signal.h>

using namespace vexo;

namespace {

// The first diagram starts the helper and its web engine: seconds on a busy machine.
constexpr int kDiagramWaitMs = 120000;

// The helper processes this test started (vexo-chat-renderer, by its program).
QStringList helperProcesses()
{
    QStringList helpers;
    for (const QString &pid : test::descendantProcesses())
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(QStringLiteral("/vexo-chat-renderer")))
            helpers << pid;
    return helpers;
}

// These tests link no web engine: diagrams are drawn in the helper process the renderer starts.
class ChatDiagramHelperFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ChatDiagramRenderer::bundleAvailable())
            GTEST_SKIP() << "this build has no Mermaid bundle";
        ASSERT_TRUE(ChatDiagramRenderer::pageAvailable()) << "vexo-chat-renderer is not beside the plug-ins";
        renderer = new ChatDiagramRenderer(&root); // owned by root
        renderer->setTimeLimit(std::chrono::milliseconds(kDiagramWaitMs));
    }
    void TearDown() override { chatDiagramPageFactory() = {}; }

    ChatDiagramDrawing draw(const QString &text)
    {
        std::optional<ChatDiagramDrawing> drawing;
        renderer->render(text, false, 1, &root, [&](const ChatDiagramDrawing &drawn) { drawing = drawn; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return drawing.has_value(); }, kDiagramWaitMs)) << text.toStdString();
        return drawing.value_or(ChatDiagramDrawing{});
    }

    QWidget root;
    ChatDiagramRenderer *renderer = nullptr;
};

// Whether none of the processes is alive (or a zombie) any more.
bool allEnded(const QStringList &pids)
{
    return std::none_of(pids.cbegin(), pids.cend(), [](const QString &pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
    });
}

} // namespace

TEST_F(ChatDiagramHelperFixture, TheFirstDiagramIsDrawnByTheHelperAndTheWebEngineStaysOutOfThisProcess)
{
    EXPECT_TRUE(helperProcesses().isEmpty());
    const ChatDiagramDrawing drawing = draw(QStringLiteral("graph LR\n  A --> B"));
    EXPECT_TRUE(drawing.ok()) << drawing.error.toStdString();
    EXPECT_GT(drawing.image.width(), 20);
    EXPECT_TRUE(drawing.svg.startsWith(QLatin1String("<svg"))) << drawing.svg.left(40).toStdString();
    EXPECT_EQ(helperProcesses().size(), 1);
    EXPECT_FALSE(engine_plugin::isLoaded("libQt6WebEngineCore.so.6")) << "the web engine loaded into the app";
    EXPECT_FALSE(engine_plugin::isLoaded(engine_plugin::kDiagramLibrary));
}

TEST_F(ChatDiagramHelperFixture, TheHelperEndsAfterTheIdleReleaseAndTheNextDiagramStartsAnother)
{
    renderer->setIdleRelease(std::chrono::milliseconds(300));
    ASSERT_TRUE(draw(QStringLiteral("graph LR\n  P --> Q")).ok());
    const QStringList first = helperProcesses();
    ASSERT_EQ(first.size(), 1);
    // The helper and the web engine's processes under it.
    const QStringList started = test::descendantProcesses();
    EXPECT_GT(started.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return allEnded(started); }, 20000))
        << test::descendantProcesses().join(u' ').toStdString() << " outlived the idle page";
    EXPECT_FALSE(renderer->hasPage());
    ASSERT_TRUE(draw(QStringLiteral("graph LR\n  Q --> R")).ok());
    const QStringList second = helperProcesses();
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(second, first);
}

// A helper killed while it draws fails that diagram at once (it shows as code); one killed while
// idle is noticed too. Either way the next diagram starts a fresh helper and is drawn.
TEST_F(ChatDiagramHelperFixture, AKilledHelperFailsItsDiagramAndTheNextDiagramIsDrawnByAFreshOne)
{
    ASSERT_TRUE(draw(QStringLiteral("graph LR\n  A --> B")).ok());
    for (const bool whileDrawing : {true, false}) {
        SCOPED_TRACE(whileDrawing ? "killed while drawing" : "killed while idle");
        const QStringList helpers = helperProcesses();
        ASSERT_EQ(helpers.size(), 1);
        const QStringList started = test::descendantProcesses();
        const QString text = QStringLiteral("graph TD\n  K%1 --> L%1").arg(whileDrawing);
        std::optional<ChatDiagramDrawing> drawing;
        if (whileDrawing) {
            renderer->render(text, false, 1, &root, [&](const ChatDiagramDrawing &drawn) { drawing = drawn; });
            QCoreApplication::processEvents(); // the diagram is handed to the helper
        }
        ASSERT_EQ(::kill(helpers.first().toInt(), SIGKILL), 0);
        if (whileDrawing) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return drawing.has_value(); }, 20000)) << "the diagram waited on a dead helper";
            EXPECT_FALSE(drawing->ok());
            EXPECT_TRUE(drawing->error.contains(QLatin1String("diagram process ended"))) << drawing->error.toStdString();
        } else {
            // Noticed without a diagram asking: the page is let go.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !renderer->hasPage(); }, 20000));
        }
        // The web engine's processes of the killed helper end too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return allEnded(started); }, 20000));
        const ChatDiagramDrawing next = draw(QStringLiteral("graph LR\n  M%1 --> N").arg(whileDrawing));
        EXPECT_TRUE(next.ok()) << next.error.toStdString();
        const QStringList fresh = helperProcesses();
        ASSERT_EQ(fresh.size(), 1);
        EXPECT_NE(fresh.first(), helpers.first());
    }
}

// Helpers that cannot serve (missing, ending at once, writing what is not a message) leave the
// diagram as its code without hanging, and each next diagram tries a helper again.
TEST_F(ChatDiagramHelperFixture, AHelperThatCannotServeLeavesTheDiagramAsCode)
{
    const struct
    {
        const char *name;
        QString program;
    } cases[] = {
        {"missing", QStringLiteral("/nonexistent/vexo-chat-renderer")},
        {"ends at once", QStringLiteral("/bin/false")},
        {"writes what is not a message", QStringLiteral("/usr/bin/yes")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int made = 0;
        chatDiagramPageFactory() = [&](const QString &html, const QUrl &url, const QString &nonce,
                                       ChatDiagramPage::Hooks hooks) -> std::unique_ptr<ChatDiagramPage> {
            ++made;
            return std::make_unique<ChatDiagramHelperPage>(c.program, html, url, nonce, std::move(hooks));
        };
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const ChatDiagramDrawing drawing = draw(QStringLiteral("graph LR\n  %1%2 --> B").arg(QLatin1String(c.name).size()).arg(attempt));
            EXPECT_FALSE(drawing.ok());
            EXPECT_EQ(drawing.error, QStringLiteral("the diagram page did not load"));
            EXPECT_EQ(made, attempt);
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return test::descendantProcesses().isEmpty(); }, 10000));
    }
}

// A drawn diagram is one text of the page's selection: it copies its text as its code block did
// before the drawing came, and shows itself selected.
TEST_F(ChatDiagramHelperFixture, ADrawnDiagramCopiesItsTextAsItsCodeBlockDid)
{
    const QString text = QStringLiteral("graph LR\n  A --> B");
    auto *view = new ChatDiagramView(text, &root); // owned by root
    EXPECT_EQ(ChatDiagramView::copiedTextOf(text), text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->showsDiagram(); }, kDiagramWaitMs)) << "the diagram was not drawn";
    EXPECT_FALSE(view->hasSelectedText());
    EXPECT_EQ(wholeTextOf(view), text);
    EXPECT_TRUE(view->hasSelectedText());
    view->clearSelectedText();
    EXPECT_FALSE(view->hasSelectedText());
    EXPECT_EQ(view->selectedText(), QString());
}
