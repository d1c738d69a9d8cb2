/*
 * Checks the text field's sizes, border colours, messages, disabled look and callbacks. The tests
 * hand options to a field below a themed root and compare what it reports with values from that
 * same theme or with fixed sizes. A border has two readings: the target colour, which changes at
 * once, and the current colour, which glides towards it while events are processed. New options
 * can replace the editor widget, so editor() must be asked again after setOptions().
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Expected colours are read from the scope's theme and not written out, so a palette change does
// not break these tests.
class TextFieldTest : public ::testing::Test
{
protected:
    TextFieldTest()
    {
        scope = new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        root.resize(400, 300);
    }
    const VexoColors &colors() const { return scope->theme().colors; }

    QWidget root;
    VexoThemeScope *scope = nullptr;
};

TEST_F(TextFieldTest, MetricsFollowSizeAndLineCount)
{
    VexoTextField::Options o;
    o.size = VexoTextFieldSize::compact;
    // Fields made on the stack with root as parent are destroyed at the end of the test, before
    // the fixture's root, so root does not delete them a second time.
    VexoTextField compact(o, &root);
    EXPECT_FALSE(compact.isMultiline());
    EXPECT_EQ(compact.metrics().minHeight, 32);
    EXPECT_EQ(compact.metrics().textStyle, scope->theme().type.controlLabel());
    EXPECT_EQ(compact.metrics().hintColor, colors().textDisabled);
    EXPECT_EQ(compact.metrics().idleBorder, colors().borderStrong);
    EXPECT_NE(qobject_cast<QLineEdit *>(compact.editor()), nullptr);

    o.maxLines = std::nullopt; // a compact field without a line limit looks like any multi-line field
    compact.setOptions(o);
    EXPECT_TRUE(compact.isMultiline());
    EXPECT_EQ(compact.metrics().minHeight, 82);
    EXPECT_EQ(compact.metrics().idleBorder, colors().borderDefault);
    // Leaving the one-line form swaps the QLineEdit for a QPlainTextEdit, so an editor pointer
    // taken before setOptions() must not be kept.
    EXPECT_NE(qobject_cast<QPlainTextEdit *>(compact.editor()), nullptr);

    VexoTextField::Options auth;
    auth.size = VexoTextFieldSize::auth;
    VexoTextField authField(auth, &root);
    EXPECT_EQ(authField.metrics().minHeight, 48);
    // Far more than half of the 48 height, so the ends are fully round. The rectangular shape
    // brings the radius down to 12.
    EXPECT_EQ(authField.metrics().radius, 9999);
    auth.shape = VexoTextFieldShape::rectangular;
    authField.setOptions(auth);
    EXPECT_EQ(authField.metrics().radius, 12);

    VexoTextField::Options two;
    two.maxLines = 2;
    VexoTextField multi(two, &root);
    EXPECT_TRUE(multi.isMultiline());
    EXPECT_GE(multi.box()->minimumHeight(), 82);
    EXPECT_EQ(multi.metrics().radius, 12);
    EXPECT_FALSE(multi.metrics().slotsCentred);
}

TEST_F(TextFieldTest, ErrorWinsOverHelperAndFocus)
{
    VexoTextField::Options o;
    o.helperText = "helper";
    o.errorText = "wrong code";
    auto *field = new VexoTextField(o, &root);
    root.show();
    // The field is focused so that the error has two rivals at once: the helper text for the label
    // and the focus colour for the border.
    field->editor()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(field->messageLabel()->text(), "wrong code");
    EXPECT_EQ(field->messageLabel()->resolvedStyle().color, colors().statusDangerText);
    EXPECT_EQ(field->targetBorderColor(), colors().statusDanger);
    o.errorText.reset();
    field->setOptions(o);
    EXPECT_EQ(field->messageLabel()->text(), "helper");
    EXPECT_EQ(field->messageLabel()->resolvedStyle().color, colors().textTertiary);
}

TEST_F(TextFieldTest, FocusAnimatesTheBorder)
{
    auto *field = new VexoTextField({}, &root);
    auto *other = new QLineEdit(&root);
    root.show();
    // Keyboard focus only takes effect in the active window, so the window is activated before
    // setFocus().
    QApplication::setActiveWindow(&root);
    EXPECT_EQ(field->currentBorderColor().argb(), colors().borderDefault.argb());
    field->editor()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(field->targetBorderColor(), colors().borderFocus);
    // qWaitFor runs the event loop, which the animation needs to advance. It returns as soon as
    // the colours match, so 5000 ms is an upper limit and not a fixed delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->currentBorderColor().argb() == colors().borderFocus.argb(); }, 5000));
    // The second line edit exists only to take the focus away, which sends the border back to its
    // default colour.
    other->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->currentBorderColor().argb() == colors().borderDefault.argb(); }, 5000));
}

TEST_F(TextFieldTest, AnErrorGivenOnScreenGlidesToItsBorderAndBack)
{
    VexoTextField::Options o;
    auto *field = new VexoTextField(o, &root);
    root.show();
    QApplication::processEvents();
    o.errorText = "wrong code";
    field->setOptions(o);
    EXPECT_EQ(field->targetBorderColor(), colors().statusDanger);
    // Read straight after setOptions() with no events processed in between, so the animation has
    // not moved yet. Waiting before this line would break the check.
    EXPECT_EQ(field->currentBorderColor().argb(), colors().borderDefault.argb()) << "it starts from what was shown";
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->currentBorderColor().argb() == colors().statusDanger.argb(); }, 5000));
    o.errorText.reset();
    field->setOptions(o);
    // Only "not the error colour" is asked for, because showing the window may have given the
    // field focus and the target may then be the focus colour.
    EXPECT_NE(field->targetBorderColor(), colors().statusDanger);
    EXPECT_EQ(field->currentBorderColor().argb(), colors().statusDanger.argb()) << "it leaves from the error colour";
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->currentBorderColor().argb() == field->targetBorderColor().argb(); }, 5000));
}

TEST_F(TextFieldTest, DisabledFieldIsDimmedAndNotFocusable)
{
    VexoTextField::Options o;
    o.enabled = false;
    VexoTextField field(o, &root);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(field.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.42);
    // Disabling dims the whole field through a graphics effect and also takes the editor out of
    // focus handling.
    EXPECT_EQ(field.editor()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(field.editor()->isEnabled());
}

TEST_F(TextFieldTest, ChangesAndSubmitReachTheCallbacks)
{
    auto *field = new VexoTextField({}, &root);
    root.show();
    QString changed, submitted;
    field->setOnChanged([&](const QString &t) { changed = t; });
    field->setOnSubmitted([&](const QString &t) { submitted = t; });
    QTest::keyClicks(field->editor(), "abc");
    // Return submits the text and leaves it unchanged. The change callback has by then run for the
    // typed keys, the last time with "abc".
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(changed, "abc");
    EXPECT_EQ(submitted, "abc");
    EXPECT_EQ(field->text(), "abc");
    // Switching to multi-line keeps the text.
    VexoTextField::Options multi;
    // Three lines need the other kind of editor, so the text has to be carried over from the old
    // one.
    multi.maxLines = 3;
    field->setOptions(multi);
    EXPECT_EQ(field->text(), "abc");
}

} // namespace
