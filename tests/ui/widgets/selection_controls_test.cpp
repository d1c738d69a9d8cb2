/*
 * Works the check box, switch, segmented control and selection mark with simulated taps and keys,
 * and compares their sizes and colours with expected values. The fixture puts one light theme on a
 * shown root window, and the tests build their controls as children of that root and read expected
 * colours from the same theme. A control reports the value it wants through its callback, and the
 * test then plays the owner by calling setOptions or setValue. Checks made between those two steps
 * show what the control does by itself.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_selection.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

class SelectionTest : public ::testing::Test
{
protected:
    // The scope is set before a test builds its first control, and colors() dereferences it, so it
    // must be in place by the end of the constructor.
    SelectionTest()
    {
        scope = new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        root.resize(500, 400);
        root.show();
    }
    const VexoColors &colors() const { return scope->theme().colors; }
    // The point is 2 pixels in from the left and half way down, so it stays inside narrow and wide
    // controls alike. It uses the height at the time of the call, so size or lay out the widget
    // first.
    static void tap(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, w->height() / 2)); }

    // Controls are locals of the test body and die before this member. They detach from root as
    // they go, so root never deletes an object that lives on the stack.
    QWidget root;
    VexoThemeScope *scope = nullptr;
};

TEST_F(SelectionTest, CheckboxReportsTheNegationAndLooksChecked)
{
    std::optional<bool> reported;
    VexoCheckbox box({.value = false, .label = "同意"}, [&](bool v) { reported = v; }, &root);
    box.adjustSize();
    EXPECT_EQ(box.boxFill(), colors().backgroundSurface);
    EXPECT_EQ(box.boxBorder(), colors().borderStrong);
    tap(&box);
    // An unset optional equals neither true nor false, so this also proves that the callback ran.
    EXPECT_EQ(reported, true);
    EXPECT_EQ(box.boxFill(), colors().backgroundSurface); // the owner decides

    box.setOptions({.value = true, .label = "同意"});
    EXPECT_EQ(box.boxFill(), colors().actionAccent);
    EXPECT_EQ(box.accessibleName(), "同意");
    // The report negates the value the owner set, not the last one reported: the value is now
    // true, so Space reports false.
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_EQ(reported, false);
}

TEST_F(SelectionTest, CheckboxSizesAndAlignment)
{
    struct Case { VexoCheckboxSize size; QString label; double side; double icon; int minHeight; Qt::Alignment align; };
    // The two auth rows differ only in the label: with text the box aligns to the top, without it
    // the box is centred.
    const Case cases[] = {
        {VexoCheckboxSize::standard, "x", 20, 16, 36, Qt::AlignVCenter},
        {VexoCheckboxSize::compact, "x", 16, 12, 32, Qt::AlignTop},
        {VexoCheckboxSize::auth, "我已阅读并同意", 16, 12, 16, Qt::AlignTop},
        {VexoCheckboxSize::auth, "", 16, 12, 16, Qt::AlignVCenter},
    };
    for (const Case &c : cases) {
        VexoCheckbox box({.label = c.label, .size = c.size}, {}, &root);
        EXPECT_EQ(box.boxSide(), c.side);
        EXPECT_EQ(box.checkIconSize(), c.icon);
        EXPECT_EQ(box.minimumRowHeight(), c.minHeight);
        EXPECT_EQ(box.rowAlignment(), c.align);
        // An empty label gets no text widget at all, so labelText() is null and callers must check
        // it.
        EXPECT_EQ(box.labelText() != nullptr, !c.label.isEmpty());
    }
}

TEST_F(SelectionTest, DisabledControlsIgnoreTapsAndFade)
{
    int calls = 0;
    VexoCheckbox box({.label = "x", .enabled = false}, [&](bool) { ++calls; }, &root);
    VexoSwitch sw({.label = "通知", .enabled = false}, [&](bool) { ++calls; }, &root);
    // The casts give the list a single element type. Both controls share one counter, so a tap let
    // through by either breaks the zero check after the loop.
    for (VexoPressable *p : {static_cast<VexoPressable *>(&box), static_cast<VexoPressable *>(&sw)}) {
        // Qt keeps a child hidden when it is added to a parent already shown, until it is shown
        // itself.
        p->show();
        tap(p);
        EXPECT_EQ(p->drawOpacity(), kVexoOpacityInactive);
        EXPECT_EQ(p->cursor().shape(), Qt::ArrowCursor);
        EXPECT_FALSE(p->accessibleName().isEmpty());
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(SelectionTest, SwitchGeometryAndTrackFade)
{
    std::optional<bool> reported;
    VexoSwitch sw({.label = "通知"}, [&](bool v) { reported = v; }, &root);
    EXPECT_EQ(sw.size(), QSize(40, 28));
    EXPECT_EQ(sw.accessibleName(), "通知");
    EXPECT_EQ(sw.trackColor(), colors().borderStrong);
    tap(&sw);
    EXPECT_EQ(reported, true);
    // Read after the tap but while the owner's value is still false, so the comparison below
    // measures what setOptions does.
    const double offX = sw.thumbRect().x();
    sw.setOptions({.value = true, .label = "通知"});
    EXPECT_GT(sw.thumbRect().x(), offX); // the thumb jumps at once
    // No events are processed between setOptions and this check, so the fade has had no timer tick
    // to finish on.
    EXPECT_NE(sw.trackColor().argb(), colors().actionConfirm.argb()); // the track fades
    // The fade runs on the animation timer; a loaded machine may take longer than its 200 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sw.trackColor().argb() == colors().actionConfirm.argb(); }, 5000));

    VexoSwitch labelled({.label = "通知", .showLabel = true}, {}, &root);
    labelled.resize(300, labelled.sizeHint().height());
    EXPECT_GE(labelled.height(), 36);
    EXPECT_EQ(labelled.trackRect().right(), 300);
}

TEST_F(SelectionTest, SegmentedSelectsByValueAndRepeatsTaps)
{
    QList<QVariant> reported;
    VexoSegmentedControl seg({{1, "日"}, {2, "周"}, {3, "月"}}, 2, VexoSegmentedSize::standard,
                             [&](const QVariant &v) { reported << v; }, &root);
    seg.resize(300, seg.height());
    // Lets the pending layout run, so that the segments have their final sizes before tap() reads
    // a height and the widths are compared.
    QApplication::processEvents();
    EXPECT_EQ(seg.selectedIndex(), 1);
    EXPECT_EQ(seg.segments()[1]->selectedState(), true);
    // Value 2 is already selected, yet the tap reports it again; the next tap reports 3, which
    // gives the list {2, 3}.
    tap(seg.segments()[1]);
    tap(seg.segments()[2]);
    EXPECT_EQ(reported, QList<QVariant>({2, 3}));
    EXPECT_EQ(seg.segments()[0]->width(), seg.segments()[2]->width());

    // A value that matches no segment is no error: the index becomes -1 and no segment stays
    // selected, with no fallback to the first.
    seg.setValue(99);
    EXPECT_EQ(seg.selectedIndex(), -1);
    for (VexoPressable *s : seg.segments())
        EXPECT_EQ(s->selectedState(), false);

    VexoSegmentedControl auth({{"a", "手机"}, {"b", "邮箱"}}, "a", VexoSegmentedSize::auth, {}, &root);
    EXPECT_EQ(auth.size(), QSize(306, 38));
}

// Laid out at the smallest size it asks for, no label of a standard control is cut and the
// segments stay equal.
TEST_F(SelectionTest, AStandardControlAtItsSmallestWidthShowsEveryLabelWhole)
{
    // The labels differ in length within a set, and equal segments must all be as wide as the
    // longest needs: "Match system" decides the width of "Light" too.
    const QList<QList<QString>> cases = {{"Light", "Dark", "Match system"},
                                         {"فاتح", "داكن", "مطابقة إعدادات النظام"},
                                         {"浅色", "深色", "跟随系统"}};
    for (const QList<QString> &labels : cases) {
        VexoSegmentedControl seg({{1, labels[0]}, {2, labels[1]}, {3, labels[2]}}, 3, VexoSegmentedSize::standard, {},
                                 &root);
        seg.resize(seg.minimumSizeHint());
        seg.show();
        QApplication::processEvents();
        for (VexoPressable *segment : seg.segments()) {
            // A segment's size hint is the width it needs to show its label whole, so anything
            // narrower would cut the text.
            EXPECT_GE(segment->width(), segment->sizeHint().width()) << labels.join(" / ").toStdString();
            EXPECT_EQ(segment->width(), seg.segments()[0]->width()) << labels.join(" / ").toStdString();
        }
    }
}

TEST_F(SelectionTest, SelectionMarkSizes)
{
    VexoSelectionMark standard(VexoSelectionMarkKind::single, true, false, VexoSelectionMarkSize::standard, &root);
    VexoSelectionMark compact(VexoSelectionMarkKind::multi, false, true, VexoSelectionMarkSize::compact, &root);
    EXPECT_EQ(standard.size(), QSize(20, 20));
    EXPECT_EQ(compact.size(), QSize(16, 16));
}

} // namespace
