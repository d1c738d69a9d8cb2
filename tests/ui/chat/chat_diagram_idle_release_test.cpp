/*
 * Checks when the diagram renderer lets go of its page and when it makes another, without a web
 * engine. The fixture installs a factory that gives the renderer a fake page and counts pages made
 * and pages alive. A diagram reaches the page as a script and returns through its hooks as a small
 * PNG, while draw() waits in the event loop for the result.
 */
#include "widgets/chat/chat_diagram_page.h"
#include "widgets/chat/chat_diagram_renderer.h"

#include <QBuffer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace vexo;

namespace {

// Stands in for the web page: loads at once and answers every diagram with a small picture.
class InstantDiagramPage final : public ChatDiagramPage
{
public:
    InstantDiagramPage(QString nonce, Hooks hooks, int &alive)
        : m_nonce(std::move(nonce))
        , m_hooks(std::move(hooks))
        , m_alive(alive)
    {
        ++m_alive;
        // Reported from the event loop, after the constructor has returned. With m_context as the
        // receiver, a page destroyed first drops its pending calls.
        QTimer::singleShot(0, &m_context, [this] { m_hooks.loaded(true); });
    }
    ~InstantDiagramPage() override { --m_alive; }

    void runJavaScript(const QString &script) override
    {
        // The job id follows the nonce in the script's argument list.
        const qsizetype at = script.indexOf(m_nonce) + m_nonce.size() + 2;
        // With "ab",7, in the script and ab as the nonce, the start is 1 + 2 + 2 = 5, past the
        // quote and comma, and the id read is 7.
        const int id = script.mid(at, script.indexOf(u',', at) - at).toInt();
        QTimer::singleShot(0, &m_context, [this, id] { m_hooks.answered(id, QStringLiteral("ok"), pictureBody()); });
    }
    void evaluate(const QString &, bool, std::function<void(const QString &)> done) override
    {
        QTimer::singleShot(0, &m_context, [done = std::move(done)] { done({}); });
    }
    [[nodiscard]] int refusedRequests() const override { return 0; }

private:
    static QString pictureBody()
    {
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The leading numbers repeat the image's width and height. Base64 has no commas, so the
        // fields stay separable.
        return QStringLiteral("4,3,") + QString::fromLatin1(png.toBase64()) + QStringLiteral(",<svg/>");
    }

    QString m_nonce;
    Hooks m_hooks;
    int &m_alive;
    QObject m_context;
};

class ChatDiagramIdleFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ChatDiagramRenderer::bundleAvailable())
            GTEST_SKIP() << "this build has no Mermaid bundle";
        chatDiagramPageFactory() = [this](const QString &, const QUrl &, const QString &nonce,
                                          ChatDiagramPage::Hooks hooks) -> std::unique_ptr<ChatDiagramPage> {
            ++made;
            return std::make_unique<InstantDiagramPage>(nonce, std::move(hooks), alive);
        };
        renderer = new ChatDiagramRenderer(&root);
    }
    void TearDown() override
    {
        // Left to root, the renderer would be destroyed after alive, which its page still counts
        // down, because root is declared before it.
        delete renderer;
        // The factory captures this fixture, so it must not outlast it.
        chatDiagramPageFactory() = {};
    }

    bool draw(const QString &text)
    {
        std::optional<bool> drawn;
        renderer->render(text, false, 1, &root, [&](const ChatDiagramDrawing &drawing) { drawn = drawing.ok(); });
        return QTest::qWaitFor([&] { return drawn.has_value(); }, 10000) && *drawn;
    }

    QWidget root;
    ChatDiagramRenderer *renderer = nullptr;
    int made = 0;
    int alive = 0;
};

} // namespace

TEST_F(ChatDiagramIdleFixture, TheIdlePageIsReleasedAndMadeAgainForTheNextDiagram)
{
    renderer->setIdleRelease(std::chrono::milliseconds(200));
    ASSERT_TRUE(draw(QStringLiteral("graph TD; A-->B")));
    EXPECT_EQ(alive, 1);
    EXPECT_TRUE(renderer->hasPage());
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive == 0; }, 5000)) << "the page outlived its idle time";
    EXPECT_FALSE(renderer->hasPage());
    // A kept drawing needs no page.
    EXPECT_NE(renderer->find(QStringLiteral("graph TD; A-->B"), false), nullptr);
    // A new text, because the first drawing is kept and could be found without a page.
    ASSERT_TRUE(draw(QStringLiteral("graph TD; B-->C")));
    EXPECT_EQ(made, 2);
}

TEST_F(ChatDiagramIdleFixture, DiagramsAskedWithinTheIdleTimeShareOnePage)
{
    renderer->setIdleRelease(std::chrono::milliseconds(400));
    // Four waits of 150 ms make 600 ms, past the 400 ms limit, so the page survives only if each
    // diagram restarts the idle time.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(draw(QStringLiteral("graph TD; A-->N%1").arg(i)));
        QTest::qWait(150); // each wait shorter than the idle time, together longer
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(alive, 1);
}

TEST_F(ChatDiagramIdleFixture, ByDefaultThePageOutlivesAShortPause)
{
    ASSERT_TRUE(draw(QStringLiteral("graph TD; A-->B")));
    QTest::qWait(300);
    EXPECT_EQ(alive, 1);
}
