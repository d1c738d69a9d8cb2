// A painted label keeps its shaped lines: repainting it unchanged (a hover nearby, a scroll, a
// neighbour's update) shapes nothing, while a change of what the lines are made of shapes them
// again and draws exactly what a label made afresh in that state draws.

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace vexo {
namespace {

const QString kShapedSentence = QStringLiteral("Weekly sync with the product team every Monday at ten, with last week's figures.");
const QString kShapedArabic = QStringLiteral("اجتماع أسبوعي مع فريق المنتج كل يوم اثنين في العاشرة.");

VexoText::Options shapedTextOptions() { return {.variant = VexoTextVariant::body, .maxLines = 3, .ellipsis = true}; }

// A themed window holding one wrapping label at a given width.
struct ShapingWindow
{
    explicit ShapingWindow(const QString &text, VexoText::Options options = shapedTextOptions(),
                           Qt::LayoutDirection direction = Qt::LeftToRight, int width = 220)
    {
        new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        root.setLayoutDirection(direction);
        root.resize(400, 200);
        label = new VexoText(text, options, &root);
        label->setWordWrap(true);
        label->setGeometry(10, 10, width, 90);
        root.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
        label->repaint();
    }
    [[nodiscard]] QImage picture() const { return label->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    QWidget root;
    VexoText *label = nullptr;
};

TEST(PaintedTextShaping, ARepaintOfAnUnchangedLabelShapesNothing)
{
    ShapingWindow w(kShapedSentence);
    const int shaped = w.label->paintedLinesShaped();
    ASSERT_GT(shaped, 0);
    for (int i = 0; i < 3; ++i)
        w.label->repaint();
    w.label->repaint(QRect(0, 0, 40, 20)); // a small exposed part
    EXPECT_EQ(w.label->paintedLinesShaped(), shaped);
    // Its colour is not its shape: a tone change repaints with the lines it has.
    VexoText::Options toned = shapedTextOptions();
    toned.tone = VexoTextTone::accent;
    w.label->setOptions(toned);
    w.label->repaint();
    EXPECT_EQ(w.label->paintedLinesShaped(), shaped);
}

TEST(PaintedTextShaping, AChangeOfTextWidthFontLanguageOrDirectionShapesAgainAndDrawsTheNewState)
{
    struct Case
    {
        const char *name;
        std::function<void(ShapingWindow &)> change;
        // What a label made afresh in the changed state is given.
        QString text;
        VexoText::Options options;
        Qt::LayoutDirection direction;
        int width;
    };
    VexoText::Options bold = shapedTextOptions();
    bold.weight = VexoTextWeight::semibold;
    const std::vector<Case> cases{
        {"text", [](ShapingWindow &w) { w.label->setText(kShapedSentence + QStringLiteral(" Bring the risks.")); },
         kShapedSentence + QStringLiteral(" Bring the risks."), shapedTextOptions(), Qt::LeftToRight, 220},
        {"width", [](ShapingWindow &w) { w.label->resize(160, w.label->height()); }, kShapedSentence, shapedTextOptions(),
         Qt::LeftToRight, 160},
        {"font", [bold](ShapingWindow &w) { w.label->setOptions(bold); }, kShapedSentence, bold, Qt::LeftToRight, 220},
        {"direction", [](ShapingWindow &w) { w.root.setLayoutDirection(Qt::RightToLeft); }, kShapedSentence, shapedTextOptions(),
         Qt::RightToLeft, 220},
        // A live switch to Arabic: the window's text and its direction change together.
        {"language",
         [](ShapingWindow &w) {
             w.root.setLayoutDirection(Qt::RightToLeft);
             w.label->setText(kShapedArabic);
         },
         kShapedArabic, shapedTextOptions(), Qt::RightToLeft, 220},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShapingWindow w(kShapedSentence);
        const int shaped = w.label->paintedLinesShaped();
        c.change(w);
        QApplication::processEvents();
        w.label->repaint();
        EXPECT_GT(w.label->paintedLinesShaped(), shaped);
        ShapingWindow fresh(c.text, c.options, c.direction, c.width);
        EXPECT_TRUE(w.picture() == fresh.picture());
    }
}

} // namespace
} // namespace vexo
