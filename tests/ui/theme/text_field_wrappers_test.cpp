/*
 * Checks the text area, search field and inline field, which put the common editor to particular
 * uses. The tests compare the options and metrics each one derives from its constructor arguments,
 * then type into the editor or look at the laid-out geometry. Positions and heights that depend on
 * layout are read after the window is shown and events have been processed. Disabled fields are
 * expected to share one look: an opacity effect of 0.42 over an editor that is not enabled.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_inline_text_field.h"
#include "widgets/base/vexo_search_field.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_area.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

class TextFieldWrappersTest : public ::testing::Test
{
protected:
    TextFieldWrappersTest()
    {
        scope = new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        root.resize(480, 400);
    }

    QWidget root;
    VexoThemeScope *scope = nullptr;
};

TEST_F(TextFieldWrappersTest, TextAreaRowsFixTheLineLimitsUnlessItExpands)
{
    struct Case { int rows; bool expands; std::optional<int> lines; };
    // Rows set both the lower and the upper line limit, so {3, false} gives 3 and 3. With expands
    // set, both limits are empty and the 4 rows have no influence.
    const Case cases[] = {{3, false, 3}, {4, false, 4}, {4, true, std::nullopt}};
    for (const Case &c : cases) {
        VexoTextArea area({QStringLiteral("备注"), QStringLiteral("写点什么"), c.rows, c.expands}, &root);
        EXPECT_TRUE(area.isMultiline());
        EXPECT_EQ(area.options().maxLines, c.lines);
        EXPECT_EQ(area.options().minLines, c.lines);
        EXPECT_EQ(area.options().size, VexoTextFieldSize::standard);
        EXPECT_FALSE(area.options().autofocus);
        EXPECT_NE(qobject_cast<QPlainTextEdit *>(area.editor()), nullptr);
        // The corner radius comes from the theme's card shape, so it follows the theme and is not
        // a number fixed here.
        EXPECT_EQ(area.metrics().radius, scope->theme().foundation.shapeContainerCard);
        // An expanding area gets its height from a layout, and there is none here, so its height
        // is left to the column test.
        if (!c.expands) {
            EXPECT_GE(area.box()->height(), 82);
        }
    }
}

TEST_F(TextFieldWrappersTest, TextAreaReportsEditsAndHonoursDisabled)
{
    // The arguments go by position: label, hint, rows, expands, enabled. This one has no label and
    // leaves the last two at their defaults.
    VexoTextArea area({std::nullopt, QStringLiteral("写点什么"), 3}, &root);
    QString seen;
    area.setOnChanged([&](const QString &t) { seen = t; });
    root.show();
    area.editor()->setFocus();
    QTest::keyClicks(area.editor(), QStringLiteral("abc"));
    EXPECT_EQ(seen, QStringLiteral("abc"));
    EXPECT_EQ(area.text(), QStringLiteral("abc"));

    // The fourth value is expands and the fifth is enabled; swapping them would build an
    // expanding, enabled area.
    VexoTextArea disabled({std::nullopt, std::nullopt, 3, false, false}, &root);
    EXPECT_FALSE(disabled.editor()->isEnabled());
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(disabled.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.42);
}

TEST_F(TextFieldWrappersTest, ExpandingTextAreaFillsItsColumn)
{
    auto *column = new QVBoxLayout(&root); // owned by root
    auto *area = new VexoTextArea({QStringLiteral("正文"), std::nullopt, 3, true}, &root);
    // The stretch factor of 1 lets the area take the height that is left over in the column.
    column->addWidget(area, 1);
    root.show();
    QApplication::processEvents();
    // The root is 400 high, so even after margins and the label the box should pass 200. Reaching
    // that shows the box growing with the column instead of stopping at three rows.
    EXPECT_GT(area->box()->height(), 200) << "an expanding area ignores rows and takes the height";
}

TEST_F(TextFieldWrappersTest, SearchFieldLeadsWithTheSearchIcon)
{
    VexoSearchField search(QStringLiteral("搜索会议"), VexoTextFieldSize::standard, VexoTextFieldShape::standard,
                           true, &root);
    EXPECT_FALSE(search.isMultiline());
    EXPECT_EQ(search.options().hintText, QStringLiteral("搜索会议"));
    auto *line = qobject_cast<QLineEdit *>(search.editor());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->placeholderText(), QStringLiteral("搜索会议"));
    const auto icons = search.box()->findChildren<VexoIcon *>();
    // Asserting exactly one icon guards the icons[0] accesses below and shows that an empty field
    // has no second icon in its box.
    ASSERT_EQ(icons.size(), 1);
    EXPECT_EQ(icons[0]->asset(), QStringLiteral("assets/icons/vexo/search.svg"));
    EXPECT_EQ(icons[0]->effectiveSize(), 20);
    root.resize(400, 100);
    search.resize(300, search.sizeHint().height());
    root.show();
    QApplication::processEvents();
    EXPECT_LT(icons[0]->geometry().right(), line->geometry().left()) << "the icon leads the editor";
}

TEST_F(TextFieldWrappersTest, InlineFieldRowLabelColumnAndEditing)
{
    // The label is deliberately too long for its column, so the width check shows that the text is
    // cut with an ellipsis and does not push the editor aside.
    auto *field = new VexoInlineTextField(QStringLiteral("一个非常非常长的发票抬头名称"), QStringLiteral("请输入"),
                                          true, &root);
    field->setGeometry(0, 0, 400, field->sizeHint().height());
    root.show();
    QApplication::processEvents();
    EXPECT_GE(field->height(), 44);
    EXPECT_EQ(field->labelText()->width(), 68) << "the label column is navigationShell wide";
    EXPECT_EQ(field->labelText()->geometry().left(), 16);
    // QRect::right() is left + width - 1, hence the extra 1. With the label at 16 and 68 wide,
    // right() is 83, and 83 + 1 + 16 puts the editor at 100.
    EXPECT_EQ(field->editor()->geometry().left(), field->labelText()->geometry().right() + 1 + 16);
    EXPECT_TRUE(field->labelText()->options().ellipsis);
    EXPECT_EQ(field->labelText()->options().maxLines, 1);
    EXPECT_EQ(field->labelText()->options().tone, VexoTextTone::tertiary);
    EXPECT_EQ(field->editor()->placeholderText(), QStringLiteral("请输入"));
    // An enabled field carries no opacity effect; it appears only once the field is disabled
    // below.
    EXPECT_EQ(field->graphicsEffect(), nullptr);

    QString seen;
    field->setOnChanged([&](const QString &t) { seen = t; });
    field->editor()->setFocus();
    QTest::keyClicks(field->editor(), QStringLiteral("ab"));
    EXPECT_EQ(seen, QStringLiteral("ab"));

    // The editor holds focus at this point, so this covers switching off a field in use: it must
    // become disabled, refuse focus and be dimmed.
    field->setEnabledFlag(false);
    EXPECT_FALSE(field->editor()->isEnabled());
    EXPECT_EQ(field->editor()->focusPolicy(), Qt::NoFocus);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(field->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.42);
}

} // namespace
