/*
 * Checks icons, text widgets and shadows mostly by the pixels they produce and the styles they
 * resolve. Icon tests go from the path rules through VexoIconCache to the VexoIcon widget, whose
 * tint can come from the icon itself, a slot above it or the window's theme. Text tests compare
 * resolved styles with the theme in scope and look for the ellipsis in a drawn image. The cached
 * counts of the icon cache and the shadow painter show whether work was reused.
 */
#include "theme/vexo_foundation.h"
#include "theme/vexo_icon_cache.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_shaped_line.h"
#include "widgets/base/vexo_text.h"

#include <QDir>
#include <QFile>
#include <QLayout>
#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// The image is converted to a format without premultiplied alpha, so a partly covered edge pixel
// still reports the tint itself and not a darkened one.
QRgb centrePixelOf(const QPixmap &pm)
{
    // The most opaque pixel: where the glyph is drawn.
    const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts fully transparent, so a blank pixmap gives 0, which the callers read as nothing
    // drawn. The strict comparison keeps the first of several equally opaque pixels, row by row
    // from the top.
    QRgb best = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > qAlpha(best))
                best = img.pixel(x, y);
    return best;
}

TEST(IconRules, MirroringAndBrandListsCompareWholePaths)
{
    EXPECT_TRUE(VexoIcons::mirrorsInRtl("assets/icons/vexo/back.svg"));
    EXPECT_TRUE(VexoIcons::mirrorsInRtl("assets/icons/vexo/editor-outdent.svg"));
    // Paths are compared as text and never normalised, so a path with ".." does not match even
    // though it leads to the same file.
    EXPECT_FALSE(VexoIcons::mirrorsInRtl("assets/icons/vexo/../vexo/back.svg"));
    EXPECT_FALSE(VexoIcons::mirrorsInRtl("assets/icons/vexo/chevron-down.svg"));
    EXPECT_TRUE(VexoIcons::isBrandAsset("assets/icons/vexo/brand-slack.svg"));
    // The brand- prefix alone does not make a brand icon; the path has to be on the list.
    EXPECT_FALSE(VexoIcons::isBrandAsset("assets/icons/vexo/brand-unknown.svg"));
    EXPECT_FALSE(VexoIcons::isBrandAsset("assets/icons/vexo/wechat.svg"));
}

TEST(IconSet, EveryIconLoadsAndDrawsSomething)
{
    VexoIconCache cache;
    const QStringList files = QDir(":/assets/icons/vexo").entryList({"*.svg"});
    // Both totals in this test are exact, so adding or removing an icon means changing this
    // number, and the brand total below if it is a brand mark.
    EXPECT_EQ(files.size(), 156);
    int brands = 0;
    for (const QString &file : files) {
        const QString asset = "assets/icons/vexo/" + file;
        const QPixmap pm = cache.pixmap(asset, 24, std::nullopt, 1.0, false);
        // Stops the test at the first icon that does not load, naming its file.
        ASSERT_FALSE(pm.isNull()) << file.toStdString();
        EXPECT_GT(qAlpha(centrePixelOf(pm)), 0) << file.toStdString();
        brands += VexoIcons::isBrandAsset(asset) ? 1 : 0;
    }
    EXPECT_EQ(brands, 27);
}

// The skip icons' "15" at the size a control draws them: the "1" and the "5" stand apart, with a
// clear column between their strokes (run together they read as one "5").
TEST(IconSet, TheSkipIconsDigitsStandApartAtControlSize)
{
    VexoIconCache cache;
    for (const char *name : {"forward-15", "rewind-15"}) {
        // A gap that is clear at double resolution can vanish at ratio 1, where fewer pixels share
        // it, so both are checked.
        for (const double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(ratio));
            const double size = VexoIconMetrics{}.control();
            const QImage img = cache.pixmap(VexoIcons::assetPath(QString::fromLatin1(name)), size, QColor(Qt::black), ratio, false)
                                   .toImage()
                                   .convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(img.isNull());
            // In the icon's 24-unit grid the digits stand between rows 9.7 and 15 and columns 7 and
            // 18, inside the ring.
            const double unit = img.width() / 24.0;
            // Gives the strongest alpha in one pixel column, over rows slightly inside the digits
            // so that their blurred upper and lower edges do not count. In an image 40 pixels wide
            // the unit is 1.67, and rows 17 to 24 are read.
            const auto inkOfColumn = [&](int x) {
                int ink = 0;
                for (int y = int(10.5 * unit); y <= int(14.5 * unit); ++y)
                    ink = std::max(ink, qAlpha(img.pixel(x, y)));
                return ink;
            };
            // Walks from left to right through the expected sequence of stroke, gap, stroke. Alpha
            // above 160 counts as stroke and below 64 as gap; anything between changes nothing, so
            // a smoothed edge is taken for neither. Digits that touch never reach the gap, and the
            // walk ends in inOne.
            enum { beforeOne, inOne, inGap, inFive } at = beforeOne;
            // The range starts just left of the "1" and ends at the digits' right limit, which
            // keeps the ring out of the count.
            for (int x = int(6.5 * unit); x <= int(18 * unit) && at != inFive; ++x) {
                const int ink = inkOfColumn(x);
                if (at == beforeOne && ink > 160)
                    at = inOne;
                else if (at == inOne && ink < 64)
                    at = inGap;
                else if (at == inGap && ink > 160)
                    at = inFive;
            }
            EXPECT_EQ(at, inFive) << "the digits run together";
        }
    }
}

// A Latin title cut at the end of an Arabic line ("تعديل الملاحظات · Weekly … Platform Te…"): the
// ellipsis stays at the cut, beside the Latin words, and the line's far left shows the title's
// first word, not the ellipsis. The wrapping text and the painted one-line label alike.
TEST(TextWidget, ACutRunOfTheOtherDirectionKeepsItsEllipsisBesideIt)
{
    // In each case the long run goes against the window's direction, once for each direction. The
    // far end is where reading the line ends: left in a right-to-left window, right otherwise.
    const struct
    {
        Qt::LayoutDirection window;
        QString text;
        bool farEndIsLeft;
    } cases[] = {
        {Qt::RightToLeft,
         QStringLiteral("تعديل الملاحظات · Weekly Product Sync With The Design And Platform Teams About The Roadmap"), true},
        {Qt::LeftToRight,
         QStringLiteral("Edit notes · الاجتماع الأسبوعي الأول الأخير الأكبر الأصغر الأوسط الأعلى الأدنى الأقرب"), false},
    };
    // Too narrow for either text, so that a cut has to happen.
    const QSize box(360, 60);
    // Both drawers return an image of the same size, so one pixel check serves the widget and the
    // painted label.
    const struct
    {
        const char *name;
        std::function<QImage(Qt::LayoutDirection, const QString &)> draw;
    } drawers[] = {
        {"text widget",
         [box](Qt::LayoutDirection direction, const QString &line) {
             QWidget window;
             // Set on the parent before the text is created, so the text inherits the direction as
             // it would in a real window.
             window.setLayoutDirection(direction);
             VexoText::Options options{VexoTextVariant::title, VexoTextTone::primary, VexoTextWeight::semibold};
             options.maxLines = 1;
             options.ellipsis = true;
             auto *text = new VexoText(line, options, &window);
             window.resize(box);
             text->setGeometry(QRect(QPoint(0, 0), box));
             // Renders the widget into a pixmap without showing the window.
             return text->grab().toImage();
         }},
        {"elided line",
         [box](Qt::LayoutDirection direction, const QString &line) {
             QImage img(box, QImage::Format_ARGB32_Premultiplied);
             img.fill(Qt::transparent);
             QPainter painter(&img);
             painter.setPen(Qt::black);
             QFont font;
             font.setPixelSize(20);
             font.setWeight(QFont::DemiBold);
             VexoElidedLine label;
             // There is no widget here to take a direction from, so it is passed in.
             label.draw(painter, line, font, QRect(QPoint(0, 0), box), direction);
             return img;
         }},
    };
    for (const auto &drawer : drawers) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(drawer.name) + (c.farEndIsLeft ? ", Latin in Arabic" : ", Arabic in Latin"));
            const QImage img = drawer.draw(c.window, c.text).convertToFormat(QImage::Format_ARGB32);
            // A pixel has to be both opaque and dark. The alpha test rules out the transparent
            // backdrop of the painted label, and the grey test rules out a light widget
            // background.
            const auto ink = [&](int x, int y) {
                const QRgb p = img.pixel(x, y);
                return qAlpha(p) > 100 && qGray(p) < 120;
            };
            // The bounds start inside out, so the first ink pixel sets all four. With no ink at
            // all top stays 60 and bottom -1, and the ASSERT below stops the case.
            int top = img.height(), bottom = -1, first = img.width(), last = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (ink(x, y)) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            ASSERT_LT(top, bottom);
            // The far end of the line in reading order: an ellipsis there is only dots on the baseline.
            const int from = c.farEndIsLeft ? first : last - 4;
            // Looks for ink in the upper part of the five columns at the far end. Letters reach up
            // there, while the dots of an ellipsis stay near the baseline. With ink from row 20 to
            // row 40, rows 20 to 28 are searched.
            bool tall = false;
            for (int x = from; x <= from + 4; ++x)
                for (int y = top; y <= top + (bottom - top) * 4 / 10; ++y)
                    tall = tall || ink(x, y);
            EXPECT_TRUE(tall) << "the ellipsis went to the line's far end";
        }
    }
}

TEST(IconWidget, TintSizeAndMirroringFollowTheRules)
{
    QWidget slot;
    VexoIconTheme::set(&slot, {28.0, VexoColor::fromArgb(0xFFFF0000)});
    // Has no size or colour of its own, so it takes both from the slot.
    auto *plain = new VexoIcon(VexoIcons::assetPath("search"), &slot);
    EXPECT_EQ(plain->effectiveSize(), 28);
    EXPECT_EQ(qRgb(qRed(centrePixelOf(plain->renderedPixmap())), 0, 0), qRgb(255, 0, 0));

    auto *brand = new VexoIcon(VexoIcons::assetPath("brand-slack"), &slot);
    // A brand mark keeps its own colours: even a colour set directly on the icon gives no tint.
    brand->setColor(VexoColor::fromArgb(0xFF00FF00));
    EXPECT_FALSE(brand->effectiveTint().has_value());

    // Without a parent there is no slot to ask, and the size is the default of 20.
    VexoIcon loose(VexoIcons::assetPath("back"));
    EXPECT_EQ(loose.effectiveSize(), 20);
    EXPECT_EQ(loose.sizeHint(), QSize(20, 20));
    EXPECT_FALSE(loose.isMirrored());
    // Mirroring needs three things at once: an icon on the mirror list, a right-to-left layout,
    // and matching of the text direction left on. The lines below take them away one at a time.
    loose.setLayoutDirection(Qt::RightToLeft);
    EXPECT_TRUE(loose.isMirrored());
    loose.setMatchTextDirection(false);
    EXPECT_FALSE(loose.isMirrored());
    // Not on the mirror list, so the layout direction does not matter.
    VexoIcon plus(VexoIcons::assetPath("plus"));
    plus.setLayoutDirection(Qt::RightToLeft);
    EXPECT_FALSE(plus.isMirrored());
}

TEST(IconWidget, OutsideEverySlotTheWindowThemesTextColourTints)
{
    QWidget dark;
    // The scope is a child of the widget it themes, which also owns and deletes it.
    new VexoThemeScope(&dark, VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    auto *loose = new VexoIcon(VexoIcons::assetPath("warning"), &dark);
    // Has to be qualified: with the using directive above, plain vexo would be ambiguous between
    // the namespace and the function.
    const VexoColor primary = vexo::vexo(&dark).textPrimary;
    ASSERT_TRUE(loose->effectiveTint().has_value());
    EXPECT_EQ(loose->effectiveTint()->toQColor(), primary.toQColor());
    EXPECT_EQ(QColor(centrePixelOf(loose->renderedPixmap())).rgb(), primary.toQColor().rgb());
    // An own colour and a slot's colour still win over the window's.
    auto *slot = new QWidget(&dark);
    // Sets the colour only. Size and colour in a slot are independent, and an empty one leaves
    // that choice open.
    VexoIconTheme::set(slot, {std::nullopt, VexoColor::fromArgb(0xFFFF0000)});
    EXPECT_EQ(VexoIcon(VexoIcons::assetPath("warning"), slot).effectiveTint()->argb(), 0xFFFF0000u);
    loose->setColor(VexoColor::fromArgb(0xFF00FF00));
    EXPECT_EQ(loose->effectiveTint()->argb(), 0xFF00FF00u);
}

TEST(IconCache, ReusesRenderingsPerKey)
{
    VexoIconCache cache;
    const QString asset = VexoIcons::assetPath("mic");
    const QPixmap a = cache.pixmap(asset, 20, QColor(Qt::red), 1.0, false);
    const QPixmap b = cache.pixmap(asset, 20, QColor(Qt::red), 1.0, false);
    // Copies of a QPixmap share a cache key, so equal keys show that the second call returned the
    // first rendering.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(cache.size(), 1);
    (void)cache.pixmap(asset, 20, QColor(Qt::red), 2.0, false);
    (void)cache.pixmap(asset, 20, QColor(Qt::blue), 1.0, false);
    (void)cache.pixmap(asset, 20, QColor(Qt::red), 1.0, true);
    // One rendering from the two equal calls, plus one each for a different ratio, colour and
    // mirroring.
    EXPECT_EQ(cache.size(), 4);
    // A file that does not exist gives a null pixmap, which callers can test for.
    EXPECT_TRUE(cache.pixmap("assets/icons/vexo/missing.svg", 20, std::nullopt, 1.0, false).isNull());
}

TEST(TextWidget, ToneColourVariantAndWeight)
{
    QWidget root;
    new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::gold, nullptr));
    const VexoColors &c = vexo::vexo(&root);
    auto *danger = new VexoText("x", {VexoTextVariant::caption, VexoTextTone::danger}, &root);
    EXPECT_EQ(danger->resolvedStyle().color, c.statusDangerText);
    VexoText::Options custom{VexoTextVariant::body, VexoTextTone::danger, VexoTextWeight::semibold};
    // An explicit colour wins over the tone, although danger is also set; the weight still
    // applies.
    custom.color = VexoColor::fromArgb(0xFF123456);
    auto *coloured = new VexoText("x", custom, &root);
    EXPECT_EQ(coloured->resolvedStyle().color->argb(), 0xFF123456u);
    EXPECT_EQ(coloured->resolvedStyle().fontWeight, 600);
    auto *nav = new VexoText("x", {VexoTextVariant::nav}, &root);
    auto *body = new VexoText("x", {VexoTextVariant::body}, &root);
    EXPECT_EQ(nav->resolvedStyle(), body->resolvedStyle());
    auto *mono = new VexoMonoLabel("NEXT ACTION", VexoTextTone::meta, VexoTextWeight::medium, std::nullopt, &root);
    EXPECT_EQ(mono->resolvedStyle().fontFamily, QString("JetBrains Mono"));
    EXPECT_EQ(mono->text(), "NEXT ACTION");
    EXPECT_EQ(mono->resolvedStyle().color, c.textMeta);
    // On the stack yet a child of root. It is declared after root and so destroyed first, which
    // removes it from the parent before root deletes its children.
    VexoSectionLabel section("Group", 0.0, std::nullopt, &root);
    EXPECT_EQ(section.layout()->contentsMargins().top(), 0);
    // No value was given for this one, so the default of 8 applies, while the 0.0 passed above is
    // kept as the top margin.
    EXPECT_EQ(section.layout()->contentsMargins().bottom(), 8);
    EXPECT_EQ(section.label()->resolvedStyle().color, c.textSecondary);
}

} // namespace

#include "theme/vexo_shadow_painter.h"

#include <QPainter>

namespace {

TEST(ShadowPainter, BlursOnceAndSkipsTransparentShadows)
{
    QImage target(200, 200, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter p(&target);
    VexoShadowPainter painter;
    const VexoShadowList shadows = VexoEffects::builtIn(VexoBrightness::dark).floating;
    painter.paint(p, QRectF(40, 40, 100, 100), 12, shadows);
    painter.paint(p, QRectF(40, 40, 100, 100), 12, shadows);
    // Two identical paints leave a single entry, so the second one reused the blurred shadow.
    EXPECT_EQ(painter.cachedCount(), 1);
    // A shadow with the default, transparent colour is passed over before anything is blurred, so
    // the count stays at 1.
    painter.paint(p, QRectF(40, 40, 100, 100), 12, {VexoShadow{VexoColor{}, {0, 4}, 14, 0}});
    EXPECT_EQ(painter.cachedCount(), 1);
    // Painting must be finished before the image is read. The box covers 40 to 140 on both axes,
    // so the first pixel read lies 6 below its lower edge and the second 35 from its left and top
    // edges.
    p.end();
    // Below the box the shadow darkens the white backdrop; far away it does not.
    EXPECT_LT(qRed(target.pixel(90, 146)), 250);
    EXPECT_EQ(qRed(target.pixel(5, 5)), 255);
}

} // namespace
