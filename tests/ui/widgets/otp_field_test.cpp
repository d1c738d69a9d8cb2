/*
 * Drives a one-time code field through its real line edit with simulated keys, paste, clicks and
 * focus changes, then checks the reported codes, cell states and error display. The fixture plays
 * the owner: a reported code is logged in changes and written back through setOptions, so a test
 * sees the whole round trip. A second line edit exists to take the focus away, and events are
 * processed after focus moves so their effects can arrive before the checks.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_otp_field.h"
#include "widgets/base/vexo_text.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// An owner that keeps the code the way the sign-in page does.
class OtpFieldTest : public ::testing::Test
{
protected:
    OtpFieldTest()
    {
        scope = new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        root.resize(480, 200);
        // The callback uses the field pointer, which is assigned only after the constructor
        // returns, so it relies on no change being reported during construction.
        field = new VexoOtpField({}, [this](const QString &code) {
            changes.append(code);
            // Starts from the current options so that writing the value back leaves settings such
            // as errorText and authLayout as they were.
            VexoOtpField::Options o = field->options();
            o.value = code;
            field->setOptions(o);
        }, &root);
        other = new QLineEdit(&root);
        other->move(0, 150);
        root.show();
        // Qt gives keyboard focus only inside the active window, so hasFocus() would stay false
        // without this.
        QApplication::setActiveWindow(&root);
    }
    const VexoColors &colors() const { return scope->theme().colors; }
    void focusField()
    {
        field->editor()->setFocus();
        QApplication::processEvents();
    }

    QWidget root;
    VexoThemeScope *scope = nullptr;
    VexoOtpField *field = nullptr;
    QLineEdit *other = nullptr;
    QStringList changes;
};

TEST(OtpFilter, KeepsDigitsUpToTheLength)
{
    struct Case { const char *input; const char *expected; };
    // The length counts digits kept, not characters read: the second input holds 12345678 among
    // its letters and is cut to 123456.
    const Case cases[] = {
        {"123-456", "123456"},
        {"ab12cd34ef56gh78", "123456"},
        {"1234567", "123456"},
        {"abc", ""},
        {"\xef\xbc\x91" "2", "2"}, // full-width digits are not 0 to 9
    };
    for (const Case &c : cases)
        EXPECT_EQ(VexoOtpField::filterCode(QString::fromUtf8(c.input), 6), QString::fromUtf8(c.expected)) << c.input;
}

TEST_F(OtpFieldTest, TypingAcceptsOnlyDigitsAndRefusesTheSeventh)
{
    focusField();
    QTest::keyClicks(field->editor(), "1a2");
    // The letter reports nothing, so three key presses leave two entries.
    EXPECT_EQ(changes, QStringList({"1", "12"}));
    EXPECT_EQ(field->editor()->text(), "12");
    QTest::keyClicks(field->editor(), "34567");
    EXPECT_EQ(field->options().value, "123456");
    EXPECT_EQ(changes.last(), "123456");
    EXPECT_EQ(changes.size(), 6); // the seventh digit reported nothing
    EXPECT_EQ(field->editor()->text(), "123456");
}

TEST_F(OtpFieldTest, PasteGivesTheFirstSixDigits)
{
    focusField();
    QApplication::clipboard()->setText("ab1234cd5678");
    field->editor()->paste();
    // A paste arrives as one change, where typing the same six digits reports six.
    EXPECT_EQ(changes, QStringList({"123456"}));
    EXPECT_EQ(field->cells()->accessibleName(), "验证码，已输入 6 位，共 6 位");
}

TEST_F(OtpFieldTest, ActiveCellAndCaretFollowFocusAndProgress)
{
    focusField();
    QTest::keyClicks(field->editor(), "123");
    QTest::qWait(20);
    // Cells count from 0, so after three digits the active one is index 3, the next to fill.
    EXPECT_TRUE(field->isCellActive(3));
    EXPECT_TRUE(field->cellShowsCaret(3));
    EXPECT_EQ(field->cellBorderColor(3), colors().borderFocus);
    EXPECT_EQ(field->cellBorderColor(2), colors().borderDefault);
    EXPECT_EQ(field->cells()->accessibleName(), "验证码，已输入 3 位，共 6 位");

    QTest::keyClicks(field->editor(), "456");
    // With all six filled there is no next cell: the last one, index 5, stays active but shows no
    // caret.
    EXPECT_TRUE(field->isCellActive(5));
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(field->cellShowsCaret(i));

    other->setFocus();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(field->caretOpacity(), 0.0);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(field->isCellActive(i));
}

TEST_F(OtpFieldTest, CaretBlinksWhileFocused)
{
    focusField();
    double peak = 0;
    // Samples for about 600 ms and keeps the highest opacity, since a single reading could fall in
    // the dark part of a blink.
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(20);
        peak = std::max(peak, field->caretOpacity());
    }
    EXPECT_GT(peak, 0.5);
}

TEST_F(OtpFieldTest, RejectedCodeTurnsRedAndRefocuses)
{
    focusField();
    QTest::keyClicks(field->editor(), "123456");
    // Focus leaves first, so the last check proves that the field took it back.
    other->setFocus();
    QApplication::processEvents();

    VexoOtpField::Options o = field->options();
    // The value is cleared together with the error; the next test sets an error but keeps its
    // digits, and there focus must not move.
    o.value.clear();
    o.errorText = QStringLiteral("验证码错误");
    field->setOptions(o);
    EXPECT_EQ(field->editor()->text(), "");
    EXPECT_TRUE(field->errorLabel()->isVisibleTo(field));
    EXPECT_EQ(field->errorLabel()->text(), "验证码错误");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(field->cellBorderColor(i), colors().statusDanger);
    QApplication::processEvents();
    EXPECT_TRUE(field->editor()->hasFocus());
}

TEST_F(OtpFieldTest, ErrorWithoutClearingKeepsFocusWhereItIs)
{
    focusField();
    QTest::keyClicks(field->editor(), "12");
    other->setFocus();
    QApplication::processEvents();
    VexoOtpField::Options o = field->options();
    o.errorText = QStringLiteral("x");
    field->setOptions(o);
    QApplication::processEvents();
    EXPECT_FALSE(field->editor()->hasFocus());
    EXPECT_EQ(field->digitColor(), colors().statusDangerText);
}

TEST_F(OtpFieldTest, TappingTheCellsFocusesTheInput)
{
    // Focus starts elsewhere so that only the click can explain the editor having it.
    other->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(field->cells(), Qt::LeftButton, {}, QPoint(field->cells()->width() - 5, 10));
    EXPECT_TRUE(field->editor()->hasFocus());
}

TEST_F(OtpFieldTest, AuthLayoutUsesTheLargerCells)
{
    EXPECT_EQ(field->cellSize(), QSizeF(vexoSpace(field).sectionSpacious(), vexoGeometry(field).navigationMinimal()));
    VexoOtpField::Options o = field->options();
    o.authLayout = true;
    field->setOptions(o);
    EXPECT_EQ(field->cellSize(), QSizeF(50, 58));
    // Six cells of 50 take 300, so this width leaves at least 60 beyond the cells themselves.
    EXPECT_GE(field->cells()->width(), 360);
}

} // namespace
