#include "theme/vexo_svg_drawing.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// A 40×20 drawing whose left half is red and right half blue, on a 20×10 view box.
const QByteArray kHalves = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 20 10">
<rect x="0" y="0" width="10" height="10" fill="#ff0000"/><rect x="10" y="0" width="10" height="10" fill="#0000ff"/></svg>)";

QImage drawn(VexoSvgDrawing &drawing, QSize size, const QRectF &bounds)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing.render(&painter, bounds);
    return image;
}

} // namespace

// Drawings come from the SVG plug-in: markup, files and resources open with their own size and view
// box; what is no SVG gives no drawing.
TEST(SvgDrawing, OpensWhatIsAnSvgAndNothingElse)
{
    const std::unique_ptr<VexoSvgDrawing> drawing = vexoSvgFromData(kHalves);
    ASSERT_NE(drawing, nullptr) << "the SVG plug-in or its entry is missing";
    EXPECT_EQ(drawing->defaultSize(), QSize(40, 20));
    EXPECT_EQ(drawing->viewBox(), QRectF(0, 0, 20, 10));

    const std::unique_ptr<VexoSvgDrawing> icon = vexoSvgFromFile(QStringLiteral(":/assets/icons/vexo/album.svg"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->defaultSize().isEmpty());

    const struct
    {
        const char *name;
        QByteArray data;
    } notSvg[] = {{"empty", QByteArray()}, {"a PNG's signature", QByteArray("\x89PNG\r\n\x1a\n", 8)}, {"broken markup", "<svg"}};
    for (const auto &c : notSvg)
        EXPECT_EQ(vexoSvgFromData(c.data), nullptr) << c.name;
    EXPECT_EQ(vexoSvgFromFile(QStringLiteral(":/no/such/picture.svg")), nullptr);
}

// A drawing fills the bounds it is given, and the whole device when given none.
TEST(SvgDrawing, FillsTheBoundsOrTheWholeDevice)
{
    const std::unique_ptr<VexoSvgDrawing> drawing = vexoSvgFromData(kHalves);
    ASSERT_NE(drawing, nullptr);

    const QImage fitted = drawn(*drawing, QSize(80, 40), QRectF(0, 0, 40, 20));
    EXPECT_EQ(fitted.pixelColor(5, 10), QColor(Qt::red));
    EXPECT_EQ(fitted.pixelColor(35, 10), QColor(Qt::blue));
    EXPECT_EQ(fitted.pixelColor(60, 30).alpha(), 0) << "drawn beyond its bounds";

    const QImage whole = drawn(*drawing, QSize(80, 40), QRectF());
    EXPECT_EQ(whole.pixelColor(30, 20), QColor(Qt::red));
    EXPECT_EQ(whole.pixelColor(70, 30), QColor(Qt::blue));
}
