#include "services/chat/render/chat_formula_engine.h"
#include "tests/support/left_button_drag.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/chat/markdown/chat_formula_images.h"
#include "widgets/chat/markdown/chat_markdown.h"
#include "widgets/chat/markdown/chat_markdown_formula.h"
#include "widgets/chat/markdown/chat_markdown_table.h"
#include "widgets/chat/markdown/chat_markdown_table_cells.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// The first formula loads MathJax (seconds on a busy machine); every wait allows for that.
constexpr int kFormulaWaitMs = 90000;

struct FormulaImageFound
{
    QImage image;
    QSizeF size; // as laid out in the text
};

// The images placed in a view's text, in order.
std::vector<FormulaImageFound> formulaImagesIn(const ChatMarkdownTextView &view)
{
    std::vector<FormulaImageFound> found;
    const QTextDocument &document = view.document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            found.push_back({document.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>(),
                             QSizeF(image.width(), image.height())});
        }
    }
    return found;
}

// How many pixels are visibly drawn, and how many of those are near colour (alpha ignored).
struct FormulaInk
{
    int drawn = 0;
    int inColour = 0;
};

FormulaInk formulaInkOf(const QImage &image, const QColor &colour)
{
    FormulaInk ink;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor pixel = pixels.pixelColor(x, y);
            if (pixel.alpha() < 128)
                continue;
            ++ink.drawn;
            if (std::abs(pixel.red() - colour.red()) < 24 && std::abs(pixel.green() - colour.green()) < 24
                && std::abs(pixel.blue() - colour.blue()) < 24)
                ++ink.inColour;
        }
    }
    return ink;
}

class ChatFormulaRenderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ChatFormulaEngine::bundleAvailable())
            GTEST_SKIP() << "this build has no MathJax bundle (node, esbuild or third_party/js/node_modules were "
                            "missing at configure time; run scripts/install-deps.sh and configure again)";
        scope = new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        images = new ChatFormulaImages(&root);
        // A loaded test machine can be many times slower than a desktop: only the time limit's
        // own case should meet the limit.
        images->engine().setTimeLimit(std::chrono::milliseconds(kFormulaWaitMs));
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        markdown = new ChatMarkdown(&root);
        layout->addWidget(markdown);
        layout->addStretch();
        root.resize(640, 900);
        root.show();
    }

    void show(const QString &text)
    {
        markdown->setData(text);
        QApplication::processEvents();
        root.layout()->activate();
        QApplication::processEvents();
    }

    ChatMarkdownTextView *textBlock(size_t index) const
    {
        return qobject_cast<ChatMarkdownTextView *>(markdown->blockWidget(index));
    }

    // Waits until the view shows no formula source any more.
    static bool waitForDrawn(const ChatMarkdownTextView *view)
    {
        return QTest::qWaitFor([view] { return view->formulasShownAsSource() == 0 && !formulaImagesIn(*view).empty(); },
                               kFormulaWaitMs);
    }

    QColor textColour() const { return vexoColors(&root).textPrimary.toQColor(); }

    // VEXO_CHAT_SNAPSHOT names a folder to keep a picture of the reply in, for looking at by eye.
    void snapshot(const QString &name)
    {
        const QByteArray folder = qgetenv("VEXO_CHAT_SNAPSHOT");
        if (!folder.isEmpty())
            root.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    QWidget root;
    VexoThemeScope *scope = nullptr;
    ChatFormulaImages *images = nullptr;
    ChatMarkdown *markdown = nullptr;
};

TEST_F(ChatFormulaRenderFixture, InlineAndDisplayFormulasBecomeImagesInTheTextColour)
{
    show(QStringLiteral("before \\(\\frac{a}{b}+x^2\\) after\n\n$$\\sum_{k=1}^{n} k^2 = \\frac{n(n+1)(2n+1)}{6}$$"));
    ChatMarkdownTextView *inlineView = textBlock(0);
    ASSERT_NE(inlineView, nullptr);
    auto *displayBlock = qobject_cast<ChatMarkdownFormulaBlock *>(markdown->blockWidget(1));
    ASSERT_NE(displayBlock, nullptr);
    ASSERT_TRUE(waitForDrawn(inlineView));
    ASSERT_TRUE(waitForDrawn(displayBlock->formulaView()));

    const double fontPx = QFontInfo(inlineView->document().defaultFont()).pixelSize();
    const std::vector<FormulaImageFound> inlineImages = formulaImagesIn(*inlineView);
    ASSERT_EQ(inlineImages.size(), 1u);
    // The text around the formula stays text; the formula is one image about a line high.
    EXPECT_EQ(inlineView->plainText().left(7), QStringLiteral("before "));
    EXPECT_TRUE(inlineView->plainText().endsWith(QStringLiteral(" after")));
    const FormulaImageFound &inlineFormula = inlineImages.front();
    EXPECT_GT(inlineFormula.size.height(), fontPx);
    EXPECT_LT(inlineFormula.size.height(), 4 * fontPx);
    EXPECT_GT(inlineFormula.size.width(), 2 * fontPx);
    EXPECT_LT(inlineFormula.size.width(), 12 * fontPx);

    const std::vector<FormulaImageFound> displayImages = formulaImagesIn(*displayBlock->formulaView());
    ASSERT_EQ(displayImages.size(), 1u);
    const FormulaImageFound &display = displayImages.front();
    // Display style: the sum's limits above and below make it taller than the inline fraction.
    EXPECT_GT(display.size.height(), inlineFormula.size.height());
    EXPECT_LT(display.size.width(), 640);
    // The block grew to hold the formula.
    EXPECT_GE(displayBlock->formulaView()->height(), int(display.size.height()));

    for (const FormulaImageFound *formula : {&inlineFormula, &display}) {
        const FormulaInk ink = formulaInkOf(formula->image, textColour());
        EXPECT_GT(ink.drawn, 10);
        EXPECT_GT(ink.inColour, ink.drawn * 9 / 10);
    }
    snapshot(QStringLiteral("formulas_light"));
}

// A selection over a typeset formula copies the source it replaced, delimiters and all, and the
// text around it; a selection inside the text leaves it out.
TEST_F(ChatFormulaRenderFixture, ASelectionCopiesATypesetFormulaAsItsSource)
{
    show(QStringLiteral("before \\(\\frac{a}{b}+x^2\\) after"));
    ChatMarkdownTextView *view = textBlock(0);
    ASSERT_NE(view, nullptr);
    const QString source = view->plainText();
    ASSERT_TRUE(waitForDrawn(view));
    ASSERT_NE(view->plainText(), source);
    view->selectTextUpTo(true, QPointF(view->width(), view->height() + 10));
    EXPECT_EQ(view->selectedText(), QStringLiteral("before \\(\\frac{a}{b}+x^2\\) after"));
    EXPECT_EQ(view->selectedText(), source);
    // From the start to just before the image: the text only.
    const QTextBlock block = view->document().firstBlock();
    const QTextLine line = block.layout()->lineAt(0);
    view->selectTextUpTo(true, QPointF(line.cursorToX(7), line.y() + line.height() / 2));
    EXPECT_EQ(view->selectedText(), QStringLiteral("before "));
}

// A display formula is a text of the reply's selection like the paragraphs around it.
TEST_F(ChatFormulaRenderFixture, ADisplayFormulaIsPartOfASelectionAcrossTheReply)
{
    show(QStringLiteral("before\n\n$$x^2 + y$$\n\nafter"));
    auto *display = qobject_cast<ChatMarkdownFormulaBlock *>(markdown->blockWidget(1));
    ASSERT_NE(display, nullptr);
    ChatMarkdownTextView *formula = display->formulaView();
    const QString source = formula->plainText();
    ASSERT_TRUE(waitForDrawn(formula));
    auto *area = new VexoSelectionArea(&root, QStringLiteral("reply"));
    area->selectAll();
    EXPECT_EQ(area->selectedText(), QStringLiteral("before\n") + source + QStringLiteral("\nafter"));
    {
        const QImage picture = formula->grab().toImage();
        const QRgb highlight = vexoColors(&root).backgroundSelection.toQColor().rgb();
        int shown = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                shown += picture.pixel(x, y) == highlight ? 1 : 0;
        }
        EXPECT_GT(shown, 50) << "the selected formula is not highlighted";
    }
    area->clearSelection();
    ChatMarkdownTextView *before = textBlock(0);
    ASSERT_NE(before, nullptr);
    const QPoint end = before->mapFrom(&root, markdown->blockWidget(2)->mapTo(&root, QPoint(1, 4)));
    vexo::test::dragWithLeftButton(before, QPoint(1, before->height() / 2), end);
    EXPECT_EQ(area->selectedText(), QStringLiteral("before\n") + source);
    // A drag that begins on the formula itself.
    area->clearSelection();
    ChatMarkdownTextView *after = textBlock(2);
    ASSERT_NE(after, nullptr);
    const QPoint afterEnd = formula->mapFrom(&root, after->mapTo(&root, QPoint(after->width() - 1, after->height() / 2)));
    vexo::test::dragWithLeftButton(formula, QPoint(2, formula->height() / 2), afterEnd);
    EXPECT_EQ(area->selectedText(), source + QStringLiteral("\nafter"));
}

TEST_F(ChatFormulaRenderFixture, FormulasThatCannotBeTypesetKeepTheirDimmedSource)
{
    ChatFormulaEngine &engine = images->engine();
    const QString longFormula = QStringLiteral("x+").repeated(ChatFormulaEngine::kMaxFormulaChars);
    const struct
    {
        const char *name;
        QString markdown;
        QString tex;
        QString error;
    } cases[] = {
        {"a brace left open", QStringLiteral("see \\(\\frac{a\\) here"), QStringLiteral("\\frac{a"), QStringLiteral("Missing close brace")},
        {"an unknown command", QStringLiteral("see \\(\\nosuchcommand{x}\\) here"), QStringLiteral("\\nosuchcommand{x}"),
         QStringLiteral("Undefined control sequence")},
        {"a formula past the length limit", QStringLiteral("see \\(") + longFormula + QStringLiteral("\\) here"), longFormula,
         QStringLiteral("longer than")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        show(c.markdown);
        ChatMarkdownTextView *view = textBlock(0);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.find(c.tex, false) != nullptr; }, kFormulaWaitMs));
        QApplication::processEvents();
        EXPECT_FALSE(engine.find(c.tex, false)->ok());
        EXPECT_TRUE(engine.find(c.tex, false)->error.contains(c.error)) << engine.find(c.tex, false)->error.toStdString();
        EXPECT_TRUE(formulaImagesIn(*view).empty());
        EXPECT_EQ(view->formulasShownAsSource(), 1);
        EXPECT_TRUE(view->plainText().contains(c.markdown.mid(4, 10)));
        // The source stays at 72 % of the text colour's opacity.
        const QTextBlock block = view->document().firstBlock();
        const int at = view->plainText().indexOf(QStringLiteral("\\("));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().position() == at) {
                EXPECT_NEAR(it.fragment().charFormat().foreground().color().alphaF(), textColour().alphaF() * 0.72, 0.01);
            }
        }
    }
    // The refused formula never reached the engine.
    EXPECT_EQ(engine.engineRuns(), 2);
}

TEST_F(ChatFormulaRenderFixture, AFormulaPastItsTimeLimitIsStoppedAndTheNextOneStillRenders)
{
    ChatFormulaEngine &engine = images->engine();
    // Load MathJax first, so the limit applies to a formula and not to the load.
    show(QStringLiteral("\\(a\\)"));
    ASSERT_TRUE(waitForDrawn(textBlock(0)));

    engine.setTimeLimit(std::chrono::milliseconds(1));
    QString matrix = QStringLiteral("\\begin{pmatrix}");
    for (int row = 0; row < 40; ++row)
        matrix += QStringLiteral("\\frac{x_%1}{y^%1} & \\sqrt{z_%1} & \\int_0^%1 t\\,dt \\\\ ").arg(row);
    matrix += QStringLiteral("\\end{pmatrix}");
    show(QStringLiteral("big \\(") + matrix + QStringLiteral("\\) end"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.find(matrix, false) != nullptr; }, kFormulaWaitMs));
    EXPECT_TRUE(engine.find(matrix, false)->error.contains(QStringLiteral("time limit")))
        << engine.find(matrix, false)->error.toStdString();
    EXPECT_EQ(textBlock(0)->formulasShownAsSource(), 1);

    engine.setTimeLimit(std::chrono::milliseconds(kFormulaWaitMs));
    show(QStringLiteral("then \\(\\sqrt{b}\\)"));
    EXPECT_TRUE(waitForDrawn(textBlock(0)));

    // The limit holds for every later formula too, not only the first one stopped.
    engine.setTimeLimit(std::chrono::milliseconds(1));
    const QString again = matrix + QStringLiteral(" + \\sum_{k=0}^{9} k");
    show(QStringLiteral("again \\(") + again + QStringLiteral("\\)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.find(again, false) != nullptr; }, kFormulaWaitMs));
    EXPECT_TRUE(engine.find(again, false)->error.contains(QStringLiteral("time limit")))
        << engine.find(again, false)->error.toStdString();
}

TEST_F(ChatFormulaRenderFixture, ImagesAreKeptPerFormulaSizeAndColourAndTheSvgIsMadeOnce)
{
    const QString tex = QStringLiteral("\\alpha^2+\\beta_1");
    const ChatFormulaLook dark{.fontPx = 16, .devicePixelRatio = 1, .color = QColor(20, 20, 20)};
    const auto drawnImage = [&](const ChatFormulaLook &look) {
        std::optional<QImage> result;
        images->request(tex, false, look, &root, [&](const QImage &image) { result = image; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kFormulaWaitMs));
        return result.value_or(QImage());
    };
    const QImage first = drawnImage(dark);
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(images->find(tex, false, dark).has_value());
    EXPECT_EQ(images->find(tex, false, dark)->cacheKey(), first.cacheKey());
    EXPECT_EQ(drawnImage(dark).cacheKey(), first.cacheKey());

    const ChatFormulaLook red{.fontPx = 16, .devicePixelRatio = 1, .color = QColor(220, 30, 30)};
    const ChatFormulaLook larger{.fontPx = 32, .devicePixelRatio = 1, .color = QColor(20, 20, 20)};
    const ChatFormulaLook sharper{.fontPx = 16, .devicePixelRatio = 2, .color = QColor(20, 20, 20)};
    EXPECT_FALSE(images->find(tex, false, red).has_value());
    const QImage redImage = drawnImage(red);
    EXPECT_NE(redImage.cacheKey(), first.cacheKey());
    EXPECT_GT(formulaInkOf(redImage, red.color).inColour, 30);
    EXPECT_EQ(formulaInkOf(redImage, dark.color).inColour, 0);
    const QImage largerImage = drawnImage(larger);
    EXPECT_NEAR(largerImage.width(), 2 * first.width(), 2);
    const QImage sharperImage = drawnImage(sharper);
    EXPECT_NEAR(sharperImage.deviceIndependentSize().width(), first.width(), 1);
    EXPECT_NEAR(sharperImage.width(), 2 * first.width(), 2);
    // Four looks of one formula, one run of MathJax; a display formula of the same text is another.
    EXPECT_EQ(images->engine().engineRuns(), 1);
    EXPECT_FALSE(images->find(tex, true, dark).has_value());
}

TEST_F(ChatFormulaRenderFixture, AStreamedReplyEndsWithItsFormulasDrawnAndReusesThemWhileGrowing)
{
    const QString reply = QStringLiteral("The area is \\(\\pi r^2\\) for a circle, and \\(a^2+b^2=c^2\\) holds.");
    for (qsizetype at = 5; at < reply.size(); at += 5)
        show(reply.left(at));
    show(reply);
    ChatMarkdownTextView *view = textBlock(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitForDrawn(view));
    EXPECT_EQ(formulaImagesIn(*view).size(), 2u);
    const int runs = images->engine().engineRuns();

    // The next chunk rebuilds the paragraph: its formulas are drawn at once, from the kept images.
    markdown->setData(reply + QStringLiteral(" More"));
    ChatMarkdownTextView *grown = textBlock(0);
    ASSERT_NE(grown, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(grown->formulasShownAsSource(), 0);
    EXPECT_EQ(formulaImagesIn(*grown).size(), 2u);
    EXPECT_EQ(images->engine().engineRuns(), runs);
}

// A typeset display formula's line is as tall as its picture: the paragraph's line height left a
// band of empty space under the formula, inside its box.
TEST_F(ChatFormulaRenderFixture, ATypesetDisplayFormulaIsAsTallAsItsPicture)
{
    show(QStringLiteral("$$\\sum_{k=1}^{n} k^2 = \\frac{n(n+1)(2n+1)}{6}$$"));
    auto *display = qobject_cast<ChatMarkdownFormulaBlock *>(markdown->blockWidget(0));
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(waitForDrawn(display->formulaView()));
    QApplication::processEvents();
    const std::vector<FormulaImageFound> drawn = formulaImagesIn(*display->formulaView());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_LE(display->formulaView()->height() - drawn.front().size.height(), 4.0)
        << display->formulaView()->height() << " px for a " << drawn.front().size.height() << " px formula";
}

// A display formula drawn at once from the kept images (the reply shown again, as a conversation
// opened from the history) gets the box it got the first time: its scroll fits the image instead of
// the source line it was built around, which cut the formula's lower part off.
TEST_F(ChatFormulaRenderFixture, ADisplayFormulaDrawnFromTheKeptImagesGetsItsWholeBox)
{
    const QString reply = QStringLiteral("$$\\sum_{k=1}^{n} k^2 = \\frac{n(n+1)(2n+1)}{6}$$");
    show(reply);
    auto *first = qobject_cast<ChatMarkdownFormulaBlock *>(markdown->blockWidget(0));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitForDrawn(first->formulaView()));
    QApplication::processEvents();
    const int firstHeight = first->sizeHint().height();

    show(QString());
    show(reply);
    auto *again = qobject_cast<ChatMarkdownFormulaBlock *>(markdown->blockWidget(0));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->formulaView()->formulasShownAsSource(), 0) << "not drawn from the kept images";
    auto *scroll = again->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GE(scroll->viewport()->height(), again->formulaView()->height());
    EXPECT_EQ(again->sizeHint().height(), firstHeight);
}

TEST_F(ChatFormulaRenderFixture, AnotherThemeDrawsTheFormulaAgainInItsTextColour)
{
    show(QStringLiteral("energy \\(E=mc^2\\)"));
    ASSERT_TRUE(waitForDrawn(textBlock(0)));
    const int runs = images->engine().engineRuns();

    scope->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    QApplication::processEvents();
    ChatMarkdownTextView *view = textBlock(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitForDrawn(view));
    const QColor darkText = textColour();
    const std::vector<FormulaImageFound> found = formulaImagesIn(*view);
    ASSERT_EQ(found.size(), 1u);
    const FormulaInk ink = formulaInkOf(found.front().image, darkText);
    EXPECT_GT(ink.inColour, ink.drawn * 9 / 10);
    EXPECT_GT(ink.drawn, 10);
    EXPECT_EQ(images->engine().engineRuns(), runs);
    snapshot(QStringLiteral("formulas_dark"));
}

} // namespace

TEST_F(ChatFormulaRenderFixture, TheIdleEngineEndsAndANewFormulaStartsItAgain)
{
    ChatFormulaEngine &engine = images->engine();
    engine.setIdleRelease(std::chrono::milliseconds(300));
    const auto typeset = [&](const QString &tex) {
        std::optional<ChatFormulaSvg> result;
        engine.typeset(tex, false, &root, [&](const ChatFormulaSvg &svg) { result = svg; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kFormulaWaitMs)) << tex.toStdString();
        return result.value_or(ChatFormulaSvg{});
    };
    ASSERT_TRUE(typeset(QStringLiteral("a^2+b^2")).ok());
    EXPECT_TRUE(engine.hasWorker());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine.hasWorker(); }, 10000)) << "the engine outlived its idle time";
    // Kept answers need no engine; a new formula starts one.
    EXPECT_NE(engine.find(QStringLiteral("a^2+b^2"), false), nullptr);
    EXPECT_FALSE(engine.hasWorker());
    EXPECT_TRUE(typeset(QStringLiteral("\\frac{1}{x}")).ok());
    EXPECT_EQ(engine.engineRuns(), 2);
}

TEST_F(ChatFormulaRenderFixture, FormulasWithinTheIdleTimeShareOneEngine)
{
    ChatFormulaEngine &engine = images->engine();
    engine.setIdleRelease(std::chrono::milliseconds(2000));
    for (int i = 0; i < 3; ++i) {
        std::optional<ChatFormulaSvg> result;
        engine.typeset(QStringLiteral("x_%1").arg(i), false, &root, [&](const ChatFormulaSvg &svg) { result = svg; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kFormulaWaitMs));
        EXPECT_TRUE(result->ok());
        EXPECT_TRUE(engine.hasWorker()) << "formula " << i;
    }
}

// Styles set around a part of a formula reach every node inside it, also the ones typeset after a
// node that changed its own: the SVG's height and its drawn paths show whether they did.
TEST_F(ChatFormulaRenderFixture, AStyleSetAroundAFormulaReachesEveryNodeInIt)
{
    ChatFormulaEngine &engine = images->engine();
    const auto typeset = [&](const QString &tex) {
        std::optional<ChatFormulaSvg> result;
        engine.typeset(tex, false, &root, [&](const ChatFormulaSvg &svg) { result = svg; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kFormulaWaitMs)) << tex.toStdString();
        EXPECT_TRUE(result && result->ok()) << tex.toStdString();
        return result.value_or(ChatFormulaSvg{}).svg;
    };
    // The height MathJax gives the picture, in ex.
    const auto heightEx = [](const QString &svg) {
        const qsizetype at = svg.indexOf(QLatin1String("height=\""));
        return at < 0 ? 0.0 : svg.mid(at + 8, svg.indexOf(QLatin1Char('"'), at + 8) - at - 8).chopped(2).toDouble();
    };
    struct Case
    {
        const char *name;
        const char *styled;
        const char *plain;
    };
    const Case taller[] = {
        {"display style puts limits above and below", "\\displaystyle\\sum_{k=1}^{n} k", "\\textstyle\\sum_{k=1}^{n} k"},
        {"display style inside a group", "x + {\\displaystyle\\frac{a}{b}}", "x + {\\textstyle\\frac{a}{b}}"},
        {"a nested fraction keeps the display size it inherits", "\\displaystyle\\frac{1}{\\frac{a}{b}}", "\\textstyle\\frac{1}{\\frac{a}{b}}"},
    };
    for (const Case &c : taller) {
        SCOPED_TRACE(c.name);
        EXPECT_GT(heightEx(typeset(QString::fromLatin1(c.styled))), heightEx(typeset(QString::fromLatin1(c.plain))) + 0.3);
    }
    // A colour set around a group colours every glyph in it, after a glyph of another colour too.
    const QString coloured = typeset(QStringLiteral("\\color{red}{a + \\color{blue}{b} + c + d}"));
    EXPECT_EQ(coloured.count(QLatin1String("fill=\"blue\"")), 1) << coloured.toStdString();
    EXPECT_GE(coloured.count(QLatin1String("fill=\"red\"")), 1) << coloured.toStdString();
}

// A table's formula cell copies its formula's source, as the cell showed it before, in its place once
// the image stands there.
TEST_F(ChatFormulaRenderFixture, ATypesetFormulaCellCopiesItsSourceInItsPlace)
{
    show(QStringLiteral("| a | b | c |\n|---|---|---|\n| plain | area \\(x^2\\) | after |"));
    auto *table = markdown->findChild<ChatMarkdownTable *>();
    ASSERT_NE(table, nullptr);
    ChatMarkdownTableCells *cells = table->chrome();
    const QList<ChatMarkdownTextView *> views = table->findChildren<ChatMarkdownTextView *>();
    ASSERT_EQ(views.size(), 1);
    ASSERT_TRUE(waitForDrawn(views.front()));
    cells->selectWholeText();
    EXPECT_EQ(cells->selectedText(), QStringLiteral("a\tb\tc\nplain\tarea \\(x^2\\)\tafter"));
}
