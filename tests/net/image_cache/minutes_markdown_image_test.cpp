#include "network/extra_trust.h"
#include "tests/net/image_cache/image_cache_test_support.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_image_cache.h"
#include "widgets/minutes/meeting_minutes_markdown_images.h"
#include "widgets/minutes/meeting_minutes_markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// A minutes view in a shown, themed window whose image cache loads over the stand-in's https
// listener, which the window trusts as a local run does.
class MinutesMarkdownImageTest : public vexo::test::ImageCacheFixture
{
protected:
    void SetUp() override
    {
        ImageCacheFixture::SetUp();
        ASSERT_TRUE(gateway().listenLocalTls());
        const QString caFile = folder() + QStringLiteral("/loopback-ca.pem");
        QFile ca(caFile);
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly) && ca.write(gateway().certificatePem()) > 0);
        ca.close();
        qputenv(kExtraCaFileVariable, caFile.toLocal8Bit());
        window = std::make_unique<QWidget>();
        window->resize(520, 700);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setAlignment(Qt::AlignTop);
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new VexoImageCache(window.get(), &http(), diskCache()); // owned by the window
    }

    void TearDown() override
    {
        window.reset();
        qunsetenv(kExtraCaFileVariable);
        ImageCacheFixture::TearDown();
    }

    MeetingMinutesMarkdownView *show(const QString &markdown)
    {
        auto *view = new MeetingMinutesMarkdownView(markdown, window.get());
        window->layout()->addWidget(view);
        window->show();
        QCoreApplication::processEvents();
        return view;
    }

    // The laid-out box of the view's picture: the line it stands on, in the document.
    static QRectF pictureBox(MeetingMinutesMarkdownView *view)
    {
        QTextDocument *document = view->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().objectType() != MeetingMinutesMarkdownImages::kObjectType)
                    continue;
                (void)document->documentLayout()->blockBoundingRect(block); // laid out
                const QTextLine line = block.layout()->lineAt(0);
                const QPointF at = block.layout()->position() + line.position();
                return {at, QSizeF(line.naturalTextWidth(), line.height())};
            }
        }
        return {};
    }

    [[nodiscard]] QString https(const QString &path) { return gateway().tlsBaseUrl().toString() + path; }
    [[nodiscard]] double gap() const { return vexoSpace(window.get()).inlineTight(); }

    std::unique_ptr<QWidget> window;
};

} // namespace

// A picture from the network takes no room until it has loaded, then its own size (scaled into
// the text's width), and the view grows by as much.
TEST_F(MinutesMarkdownImageTest, ANetworkPictureTakesItsSizeOnceLoaded)
{
    MeetingMinutesMarkdownView *view =
        show(QStringLiteral("Before\n\n![](%1)\n\nAfter").arg(https(QStringLiteral("/media/images/chart.png"))));
    const int before = view->height();
    ASSERT_TRUE(waitUntil([&] { return pictureBox(view).height() > 100; }));
    QCoreApplication::processEvents();
    // The stand-in's pictures are 320 × 240, narrower than the view.
    EXPECT_NEAR(pictureBox(view).height(), 240 + 2 * gap(), 2);
    EXPECT_GE(view->height(), before + 240);
    EXPECT_GE(view->height(), int(pictureBox(view).bottom()));
    // In a narrower column it keeps its proportions.
    window->resize(160, 700);
    QCoreApplication::processEvents();
    EXPECT_NEAR(pictureBox(view).width(), view->viewport()->width(), 2);
    EXPECT_NEAR(pictureBox(view).height(), view->viewport()->width() * 0.75 + 2 * gap(), 3);
}

struct MinutesPictureCase
{
    const char *name;
    QString url;
    bool failure; // the "could not load" box instead of a picture
};

// A bundled asset shows at its own size at once; an address that fails or is refused shows the
// box with its text, which takes a line's room too.
TEST_F(MinutesMarkdownImageTest, AnAssetAndTheCouldNotLoadBoxTakeTheirSizes)
{
    const MinutesPictureCase cases[] = {
        {"bundled asset", QStringLiteral("/assets/icons/vexo/album.svg"), false},
        {"nothing at that address", QStringLiteral("https://127.0.0.1:1/missing.png"), true},
        {"plain http is refused", QStringLiteral("http://127.0.0.1:1/p.png"), true},
        {"a file is refused", QStringLiteral("file:///etc/hosts"), true},
    };
    for (const MinutesPictureCase &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingMinutesMarkdownView *view = show(QStringLiteral("![](%1)").arg(c.url));
        const QSize own = vexoSvgFromFile(QStringLiteral(":/assets/icons/vexo/album.svg"))->defaultSize();
        ASSERT_FALSE(own.isEmpty());
        const double line = QFontMetricsF(vexoText(view).bodySmall.toFont()).height();
        const double expected = c.failure ? line + 2 * vexoSpace(view).insetControl() + 2 * gap() : own.height() + 2 * gap();
        ASSERT_TRUE(waitUntil([&] { return std::abs(pictureBox(view).height() - expected) <= 2; }))
            << pictureBox(view).height() << " for " << expected;
        QCoreApplication::processEvents();
        const QRectF box = pictureBox(view);
        if (c.failure)
            EXPECT_NEAR(box.width(), view->viewport()->width(), 2);
        else
            EXPECT_NEAR(box.width(), own.width(), 2);
        EXPECT_GE(view->height(), int(box.bottom()));
        delete view;
    }
}

// A picture has no direction of its own: it stands at the window's start edge, the right in
// right-to-left, and moves there when the window's direction changes while it is shown.
TEST_F(MinutesMarkdownImageTest, APictureStandsAtTheStartEdgeInEitherDirection)
{
    window->setLayoutDirection(Qt::RightToLeft);
    MeetingMinutesMarkdownView *view = show(QStringLiteral("![](/assets/icons/vexo/album.svg)"));
    QCoreApplication::processEvents();
    // The picture's left and right edges in the view.
    const auto edges = [view] {
        QTextDocument *document = view->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.text() != QString(QChar::ObjectReplacementCharacter))
                continue;
            (void)document->documentLayout()->blockBoundingRect(block);
            const QTextLine line = block.layout()->lineAt(0);
            const double a = line.cursorToX(0);
            const double b = line.cursorToX(1);
            return std::pair(std::min(a, b), std::max(a, b));
        }
        return std::pair(-1.0, -1.0);
    };
    const double width = view->viewport()->width();
    ASSERT_GT(edges().second - edges().first, 10);
    EXPECT_NEAR(edges().second, width, 2) << edges().first << ".." << edges().second << " in " << width;
    window->setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::processEvents();
    EXPECT_NEAR(edges().first, 0, 2) << edges().first << ".." << edges().second;
}
