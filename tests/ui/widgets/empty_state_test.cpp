/*
 * Checks how an empty state turns its options into a look, how it spaces its block in a tall pane,
 * and how it draws a title set after construction. Each test makes a root widget and puts a light
 * theme scope on it before any state is created there. The first test reads resolved values from
 * states that are not shown. The other two place the state in a layout, resize and show the root
 * and run the event loop before they measure, because they read settled geometry.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

TEST(EmptyStateTest, LookAndFillFollowLayoutAndOptions)
{
    QWidget root;
    new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    // The three optionals are the input, where nullopt leaves the choice to the widget; the other
    // four fields are what the state must resolve to.
    struct Case {
        std::optional<VexoEmptyStateLayout> layout; std::optional<bool> compact; std::optional<bool> fill;
        bool compactLook; bool fills; double circle; VexoTextVariant title;
    };
    // Layout outranks compact both ways: list with compact false still gets the 44 circle, and
    // page with compact true keeps 48. Compact decides only when no layout is given, as in the
    // second row.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false, false, 48, VexoTextVariant::titleSmall},
        {std::nullopt, true, std::nullopt, true, false, 44, VexoTextVariant::label},
        {VexoEmptyStateLayout::list, false, std::nullopt, true, true, 44, VexoTextVariant::label},
        {VexoEmptyStateLayout::page, true, false, false, false, 48, VexoTextVariant::titleSmall},
    };
    for (const Case &c : cases) {
        VexoEmptyState::Options o;
        o.icon = VexoIcons::assetPath("search");
        o.title = QStringLiteral("暂无会议");
        o.description = QStringLiteral("开始录音后会出现在这里");
        o.layout = c.layout;
        o.compact = c.compact;
        o.fillViewport = c.fill;
        // The state sits on the stack with root as its parent, so it is destroyed at the end of
        // each pass and leaves root's children before root goes.
        VexoEmptyState state(o, new QPushButton(QStringLiteral("开始")), &root);
        EXPECT_EQ(state.isCompactLook(), c.compactLook);
        EXPECT_EQ(state.fills(), c.fills);
        EXPECT_EQ(state.circleDiameter(), c.circle);
        EXPECT_EQ(state.titleText()->options().variant, c.title);
        // A widget with no width limit reports a maximum of 16777215, so this also fails when the
        // cap is missing.
        EXPECT_LE(state.descriptionText()->maximumWidth(), 240);
        EXPECT_NE(state.block()->findChild<QPushButton *>(), nullptr);
    }
}

TEST(EmptyStateTest, CompactBlockKeepsItsSpacingWhenGivenExtraHeight)
{
    // A compact, non-filling state in a tall pane (the calendar card's use): the pane's spare
    // height goes around the block, never between the title and the description.
    QWidget root;
    new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    auto *pane = new QVBoxLayout(&root); // owned by root
    VexoEmptyState::Options o;
    o.icon = VexoIcons::assetPath("calendar");
    o.title = QStringLiteral("暂无建议");
    o.description = QStringLiteral("连接日历后会在这里给出安排建议");
    o.compact = true;
    o.fillViewport = false;
    auto *state = new VexoEmptyState(o, nullptr, &root);
    pane->addWidget(state);
    root.resize(360, 700);
    root.show();
    QApplication::processEvents();

    // Without spare height the checks below would pass however the block handles it, so this stops
    // the test first.
    ASSERT_GT(state->height(), 600) << "the pane stretches the state itself";
    // QRect::bottom() is the last row inside, hence the 1: a title on rows 0 to 19 and a
    // description from row 28 give 28 - 19 - 1 = 8.
    const int gap = state->descriptionText()->geometry().top() - state->titleText()->geometry().bottom() - 1;
    EXPECT_EQ(gap, 8) << "title and description stay stackRelated apart";
    QWidget *blockWidget = state->block();
    // Wrapped text makes the right height depend on the width, so the width the block really got
    // decides when it supports that.
    const int wanted = blockWidget->hasHeightForWidth() ? blockWidget->heightForWidth(blockWidget->width())
                                                        : blockWidget->sizeHint().height();
    EXPECT_EQ(blockWidget->height(), wanted) << "the block hugs its content";
    const QRect block = state->block()->geometry();
    EXPECT_NEAR(block.center().y(), state->rect().center().y(), 1) << "the block sits in the middle";
}

} // namespace

namespace {

TEST(EmptyStateTest, ShortTitleSetLaterShowsAllItsWords)
{
    // A title short enough for one line shows whole in any script: an Arabic line set through
    // the fallback font is wider than the first font's own measure of it.
    struct Case { const char *title; Qt::LayoutDirection direction; };
    const Case cases[] = {
        {"No recording", Qt::LeftToRight},
        {"暂无录音", Qt::LeftToRight},
        {"لا يوجد تسجيل", Qt::RightToLeft},
    };
    for (const Case &c : cases) {
        QWidget root;
        root.setLayoutDirection(c.direction);
        new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *pane = new QVBoxLayout(&root); // owned by root
        VexoEmptyState::Options o;
        o.icon = VexoIcons::assetPath("nav-waveform");
        o.layout = VexoEmptyStateLayout::list;
        auto *state = new VexoEmptyState(o, nullptr, &root);
        pane->addWidget(state);
        // The options carry no title, so the words arrive only through this call.
        state->setTexts(QString::fromUtf8(c.title));
        root.resize(260, 500);
        root.show();
        QApplication::processEvents();
        VexoText *title = state->titleText();
        const QSize area = title->contentsRect().size();
        // A single line equal to the whole title rules out both wrapping and eliding within the
        // area the title was given.
        EXPECT_EQ(title->drawnLines(area), QStringList{QString::fromUtf8(c.title)}) << c.title;
    }
}

} // namespace
