/*
 * Checks a single-choice list in a live window: how its rows are drawn, what a click reports and
 * how the selection follows the list's value. The fixture builds a list of three languages whose
 * callback appends to a record owned by the test, so a click travels from the row through the
 * callback into that record. The list does not move its own selection; it changes when the owner
 * calls setValue, which one test does from inside the callback. Colours are checked on rendered
 * pixels.
 */
#include "overlay_test_support.h"

#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_text.h"

#include <QImage>

#include <cmath>

using namespace vexo;

namespace {

class SingleSelectListTest : public test::OverlayWindowTest
{
protected:
    static QList<VexoSingleSelectOption> languages()
    {
        // The Japanese entry passes nullopt as its description only to reach the fourth field,
        // which disables the row. Tests rely on this order: index 0 plain, index 1 with a
        // description, index 2 disabled.
        return {{QStringLiteral("zh"), QStringLiteral("中文")},
                {QStringLiteral("en"), QStringLiteral("英文"), QStringLiteral("English")},
                {QStringLiteral("ja"), QStringLiteral("日文"), std::nullopt, true}};
    }
    VexoSingleSelectList *makeList(const QVariant &value, QList<QVariant> *taps)
    {
        // The window owns the list as its parent. The callback keeps the bare taps pointer, so the
        // caller's QList must outlive every click sent to the list.
        auto *list = new VexoSingleSelectList(
            languages(), value, [taps](const QVariant &v) { taps->append(v); }, QStringLiteral("翻译语言"),
            VexoSingleSelectDensity::compact, &window);
        // No layout manages the list, so it gets its geometry by hand. The width of 320 is the one
        // the row width is compared with later.
        list->setGeometry(0, 0, 320, list->sizeHint().height());
        list->show();
        settle();
        return list;
    }
    // The widget drawn over white, and a colour as it shows over white.
    static QColor pixel(QWidget *w, QPoint at)
    {
        QImage image(w->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        // Passing DrawChildren alone leaves out the window background that render() draws by
        // default, so transparent parts keep the white filled in above.
        w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(at);
    }
    static QRgb overWhite(const VexoColor &c)
    {
        const QColor q = c.toQColor();
        // Blends each channel onto white as v * a + 255 * (1 - a). A channel of 0 at alpha 0.2
        // becomes 204.
        const double a = q.alphaF();
        auto mix = [a](int v) { return int(std::lround(v * a + 255 * (1 - a))); };
        return qRgb(mix(q.red()), mix(q.green()), mix(q.blue()));
    }
};

TEST_F(SingleSelectListTest, RowsShowTheSelectionAndBordersBetweenThem)
{
    QList<QVariant> taps;
    auto *list = makeList(QStringLiteral("en"), &taps);
    EXPECT_EQ(list->accessibleName(), QStringLiteral("翻译语言"));
    const auto rows = list->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(list->selectedIndex(), 1);
    EXPECT_FALSE(rows[0]->isSelected());
    EXPECT_TRUE(rows[1]->isSelected());
    EXPECT_TRUE(rows[1]->mark()->isSelected());
    EXPECT_EQ(rows[1]->labelText()->options().weight, VexoTextWeight::medium);
    EXPECT_EQ(rows[0]->labelText()->options().weight, VexoTextWeight::regular);
    EXPECT_EQ(rows[2]->labelText()->options().tone, VexoTextTone::disabled);
    // Two borders for three rows: above the second and the third.
    EXPECT_FALSE(rows[0]->hasTopBorder());
    EXPECT_TRUE(rows[1]->hasTopBorder());
    EXPECT_TRUE(rows[2]->hasTopBorder());
    for (auto *row : rows)
        EXPECT_GE(row->height(), 44);
    const VexoColors &c = scope->theme().colors;
    // Samples near the right edge at mid height, which keeps clear of the border along the row's
    // top. The tolerance of 2 absorbs rounding differences between the painter and overWhite().
    const QRgb fill = pixel(rows[1], {rows[1]->width() - 2, rows[1]->height() / 2}).rgb();
    EXPECT_NEAR(qRed(fill), qRed(overWhite(c.actionAccentSoft)), 2);
    EXPECT_NEAR(qBlue(fill), qBlue(overWhite(c.actionAccentSoft)), 2);
    EXPECT_EQ(pixel(rows[0], {rows[0]->width() - 2, rows[0]->height() / 2}).rgb(), qRgb(255, 255, 255))
        << "unselected rows stay transparent";
    // The border is painted inside the row it belongs to, on its pixel line y = 0, so rows can
    // touch without a gap for it.
    const QRgb line = pixel(rows[1], {rows[1]->width() / 2, 0}).rgb();
    EXPECT_NEAR(qGreen(line), qGreen(overWhite(c.borderDefault)), 2);
    EXPECT_EQ(pixel(rows[0], {rows[0]->width() / 2, 0}).rgb(), qRgb(255, 255, 255)) << "no border above the first";
    // Rows stack without gaps and fill the list's width.
    EXPECT_EQ(rows[1]->geometry().top(), rows[0]->geometry().bottom() + 1);
    EXPECT_EQ(rows[0]->width(), 320);
}

TEST_F(SingleSelectListTest, TapsReportValuesAndDisabledRowsIgnoreThem)
{
    QList<QVariant> taps;
    auto *list = makeList(QStringLiteral("en"), &taps);
    const auto rows = list->rows();
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, rows[0]->rect().center());
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, rows[1]->rect().center()); // the selected row reports again
    QTest::mouseClick(rows[2], Qt::LeftButton, {}, rows[2]->rect().center());
    // Three clicks leave two entries, as the disabled row adds none. The size is asserted because
    // the next lines index into the record.
    ASSERT_EQ(taps.size(), 2);
    EXPECT_EQ(taps[0].toString(), QStringLiteral("zh"));
    EXPECT_EQ(taps[1].toString(), QStringLiteral("en"));
    EXPECT_EQ(list->selectedIndex(), 1) << "stateless: the owner decides";
    EXPECT_FALSE(rows[2]->isInteractive());
    EXPECT_EQ(rows[2]->cursor().shape(), Qt::ArrowCursor);
    EXPECT_DOUBLE_EQ(rows[2]->stateOpacity(), 0.42);
    EXPECT_EQ(rows[0]->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(SingleSelectListTest, OwnerMayRestyleFromInsideTheTap)
{
    // The callback captures this variable by reference because the list does not exist yet when
    // the lambda is made. It is assigned before any click can run the lambda.
    VexoSingleSelectList *list = nullptr;
    list = new VexoSingleSelectList(
        languages(), QStringLiteral("zh"), [&list](const QVariant &v) { list->setValue(v); },
        QStringLiteral("翻译语言"), VexoSingleSelectDensity::compact, &window);
    list->setGeometry(0, 0, 320, list->sizeHint().height());
    list->show();
    settle();
    // This pointer is taken before the click and read after it, so setValue must restyle the
    // existing rows. Replacing them would also destroy the row whose mouse event is still being
    // handled.
    auto *english = list->rows()[1];
    QTest::mouseClick(english, Qt::LeftButton, {}, english->rect().center());
    EXPECT_EQ(list->selectedIndex(), 1);
    EXPECT_TRUE(english->isSelected());
    EXPECT_FALSE(list->rows()[0]->isSelected());
    EXPECT_FALSE(list->rows()[0]->mark()->isSelected());
}

TEST_F(SingleSelectListTest, ValueMatchingNoOptionHighlightsNothing)
{
    QList<QVariant> taps;
    auto *list = makeList(QStringLiteral("fr"), &taps);
    EXPECT_EQ(list->selectedIndex(), -1);
    for (auto *row : list->rows())
        EXPECT_FALSE(row->isSelected());
    // Option values are variants, so integers serve as well as strings. This list lives on the
    // stack and leaves its parent window when the test ends, before the window is destroyed.
    VexoSingleSelectList one({{1, QStringLiteral("仅此一项")}}, 1, {}, QStringLiteral("单项"),
                             VexoSingleSelectDensity::compact, &window);
    EXPECT_FALSE(one.rows()[0]->hasTopBorder()) << "a list of one draws no border";
}

TEST(SingleSelectSemantics, LabelAndDescriptionJoinWithAMiddleDot)
{
    EXPECT_EQ(singleSelectSemanticLabel({1, QStringLiteral("英文"), QStringLiteral("English")}),
              QStringLiteral("英文 \u00B7 English"));
    EXPECT_EQ(singleSelectSemanticLabel({1, QStringLiteral("英文")}), QStringLiteral("英文"));
    // A description that is present but empty counts as none, so no dot is left dangling after the
    // label.
    EXPECT_EQ(singleSelectSemanticLabel({1, QStringLiteral("英文"), QString()}), QStringLiteral("英文"));
}

} // namespace
