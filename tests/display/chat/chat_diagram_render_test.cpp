#include "tests/support/descendant_processes.h"
#include "theme/vexo_theme_scope.h"
#include "platform/process/helper_process.h"
#include "widgets/chat/chat_diagram_helper_page.h"
#include "widgets/chat/chat_diagram_renderer.h"
#include "widgets/chat/chat_diagram_view.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QApplication>
#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// The first diagram starts the web engine and loads Mermaid: seconds on a busy machine.
constexpr int kDiagramWaitMs = 120000;

// A local server that only counts who connects: nothing the diagram page does may reach it.
class DiagramTrapServer
{
public:
    DiagramTrapServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->deleteLater();
            }
        });
    }
    [[nodiscard]] QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }
    [[nodiscard]] int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

class ChatDiagramRenderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ChatDiagramRenderer::bundleAvailable())
            GTEST_SKIP() << "this build has no Mermaid bundle (third_party/js/node_modules was missing at configure "
                            "time; run scripts/install-deps.sh and configure again)";
        new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        renderer = new ChatDiagramRenderer(&root);
        // A loaded test machine can be many times slower than a desktop.
        renderer->setTimeLimit(std::chrono::milliseconds(kDiagramWaitMs));
        layout = new QVBoxLayout(&root);
        root.resize(800, 900);
        root.show();
    }

    ChatDiagramView *showDiagram(const QString &text)
    {
        auto *view = new ChatDiagramView(text, &root);
        layout->addWidget(view);
        bool settled = false;
        QObject::connect(view, &ChatDiagramView::settled, [&settled] { settled = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled; }, kDiagramWaitMs)) << text.toStdString();
        return view;
    }

    // The result of rendering text directly.
    ChatDiagramDrawing renderDirectly(const QString &text)
    {
        std::optional<ChatDiagramDrawing> result;
        renderer->render(text, false, 1, &root, [&](const ChatDiagramDrawing &drawing) { result = drawing; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kDiagramWaitMs));
        return result.value_or(ChatDiagramDrawing{});
    }

    QWidget root;
    QVBoxLayout *layout = nullptr;
    ChatDiagramRenderer *renderer = nullptr;
};

TEST_F(ChatDiagramRenderFixture, AFlowchartIsDrawnInPlaceOfItsCode)
{
    ChatDiagramView *view = showDiagram(QStringLiteral("graph TD\n  A[Start] --> B{Ready?}\n  B -->|yes| C[Ship]\n  B -->|no| A"));
    ASSERT_TRUE(view->showsDiagram());
    const QSize size = view->diagramSize();
    EXPECT_GT(size.width(), 40);
    EXPECT_GT(size.height(), 100); // three rows of nodes
    const QImage &image = view->diagramImage();
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    }
    EXPECT_GT(drawn, 500);
    // The code block is gone from view; the same text again is not rendered anew.
    EXPECT_TRUE(view->findChild<ChatMarkdown *>()->isHidden());
    ASSERT_NE(renderer->find(view->text(), false), nullptr);
    EXPECT_TRUE(renderer->find(view->text(), false)->ok());
}

TEST_F(ChatDiagramRenderFixture, DiagramsThatCannotBeDrawnStayCode)
{
    const struct
    {
        const char *name;
        QString text;
    } cases[] = {
        {"a syntax error", QStringLiteral("graph TD\n  A --> (((")},
        {"no diagram type", QStringLiteral("this is not a diagram")},
        {"past the length limit", QStringLiteral("graph TD\n") + QStringLiteral("A-->B\n").repeated(ChatDiagramRenderer::kMaxDiagramChars / 5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChatDiagramView *view = showDiagram(c.text);
        EXPECT_FALSE(view->showsDiagram());
        auto *code = view->findChild<ChatMarkdown *>();
        ASSERT_NE(code, nullptr);
        EXPECT_FALSE(code->isHidden());
        EXPECT_TRUE(code->data().contains(c.text.left(20)));
        ASSERT_NE(renderer->find(c.text, false), nullptr);
        EXPECT_FALSE(renderer->find(c.text, false)->error.isEmpty());
    }
    // A good diagram after the failures still renders.
    EXPECT_TRUE(showDiagram(QStringLiteral("graph LR\n  X --> Y"))->showsDiagram());
}

TEST_F(ChatDiagramRenderFixture, ADiagramReachesNoNetworkAndRunsNoScript)
{
    DiagramTrapServer trap;
    const QString hostile = QStringLiteral(
        "graph TD\n"
        "  A[\"<img src='%1' onerror='document.title=1'>\"] --> B[\"<script>document.title='ran'</script>\"]\n"
        "  click A \"javascript:document.title='clicked'\"\n"
        "  click B \"%2\"\n")
                                .arg(trap.url(QStringLiteral("img.png")), trap.url(QStringLiteral("link")));
    const ChatDiagramDrawing result = renderDirectly(hostile);
    // Whether drawn or refused, nothing of the markup or the script survives.
    for (const char *forbidden : {"<script", "onerror", "javascript:", "<img"})
        EXPECT_FALSE(result.svg.contains(QLatin1String(forbidden), Qt::CaseInsensitive)) << forbidden;
    // The page lives in the helper process; it is asked through the renderer's link to it.
    ChatDiagramPage *page = renderer->page();
    ASSERT_NE(page, nullptr);
    std::optional<QString> title;
    page->evaluate(QStringLiteral("document.title"), false, [&](const QString &value) { title = value; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return title.has_value(); }, kDiagramWaitMs));
    EXPECT_TRUE(title->isEmpty()) << title->toStdString();

    // Requests the page itself makes to reach out never arrive either.
    page->evaluate(QStringLiteral("fetch('%1').catch(function () {}); new Image().src = '%2'; 'sent';")
                       .arg(trap.url(QStringLiteral("fetch")), trap.url(QStringLiteral("pixel.png"))),
                   true, [](const QString &) {});
    page->runJavaScript(QStringLiteral("fetch('%1').catch(function () {});").arg(trap.url(QStringLiteral("main"))));
    QTest::qWait(2000);
    EXPECT_EQ(trap.connections(), 0);
}

TEST_F(ChatDiagramRenderFixture, ADiagramPastItsTimeLimitStaysCodeAndTheNextOneRenders)
{
    // Warm up, so the limit applies to a diagram and not to starting the web engine.
    ASSERT_TRUE(showDiagram(QStringLiteral("graph LR\n  P --> Q"))->showsDiagram());
    renderer->setTimeLimit(std::chrono::milliseconds(1));
    QString large = QStringLiteral("graph TD\n");
    for (int i = 0; i < 150; ++i)
        large += QStringLiteral("  N%1[Node %1] --> N%2[Node %2]\n").arg(i).arg(i + 1);
    EXPECT_FALSE(showDiagram(large)->showsDiagram());
    EXPECT_TRUE(renderer->find(large, false)->error.contains(QStringLiteral("time limit")));

    renderer->setTimeLimit(std::chrono::milliseconds(kDiagramWaitMs));
    EXPECT_TRUE(showDiagram(QStringLiteral("graph LR\n  R --> S"))->showsDiagram());
}

// Behind the diagram page's content policy, the helper's network guard refuses every request that
// is not the page's own content, and the app hears of each: a page of no policy of its own asks
// for a picture and a fetch from a server that counts who connects.
TEST(ChatDiagramHelperGuard, TheGuardRefusesAndCountsWhatAPageAsksOfTheNetwork)
{
    if (!ChatDiagramRenderer::pageAvailable())
        GTEST_SKIP() << "vexo-chat-renderer is not beside the plug-ins";
    DiagramTrapServer trap;
    std::optional<bool> loaded;
    int reported = 0;
    ChatDiagramPage::Hooks hooks;
    hooks.loaded = [&](bool ok) { loaded = ok; };
    hooks.refused = [&](int total) { reported = total; };
    const QString html = QStringLiteral("<!doctype html><html><body><img src='%1'>"
                                        "<script>fetch('%2').catch(function () {});</script></body></html>")
                             .arg(trap.url(QStringLiteral("img.png")), trap.url(QStringLiteral("fetch")));
    ChatDiagramHelperPage page(findHelperProgram(QString::fromLatin1(kChatRendererProgram)), html,
                               QUrl(QStringLiteral("qrc:/vexo/js/guard.html")), QStringLiteral("nonce"), std::move(hooks));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, kDiagramWaitMs));
    EXPECT_TRUE(*loaded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported >= 2; }, kDiagramWaitMs)) << reported << " refused";
    EXPECT_EQ(page.refusedRequests(), reported);
    QTest::qWait(1000);
    EXPECT_EQ(trap.connections(), 0);
}

} // namespace

namespace {

// The web engine's renderer processes below this one (a renderer runs the page's scripts).
int webRendererProcesses()
{
    int renderers = 0;
    for (const QString &pid : test::descendantProcesses()) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=renderer"))
            ++renderers;
    }
    return renderers;
}

} // namespace

TEST_F(ChatDiagramRenderFixture, AnIdlePageEndsItsRendererProcessAndTheNextDiagramStillRenders)
{
    renderer->setIdleRelease(std::chrono::milliseconds(500));
    ASSERT_TRUE(renderDirectly(QStringLiteral("graph LR\n  P --> Q")).ok());
    EXPECT_GE(webRendererProcesses(), 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return webRendererProcesses() == 0; }, 20000))
        << webRendererProcesses() << " renderer processes outlived the idle page";
    // The helper that held the page has ended too.
    EXPECT_TRUE(QTest::qWaitFor([] { return test::descendantProcesses().isEmpty(); }, 20000))
        << test::descendantProcesses().join(u' ').toStdString();
    EXPECT_FALSE(renderer->hasPage());
    EXPECT_TRUE(renderDirectly(QStringLiteral("graph LR\n  Q --> R")).ok());
}
