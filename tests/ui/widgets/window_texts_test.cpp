/*
 * Checks that a widget reads its texts from the window it sits in and hears when they change. Two
 * windows each get a scope tied to a separate message facility, so a change in one can be told
 * apart from the other. Switching the locale changes what a lookup returns, but followers and
 * bound texts run again after notifyChanged() on that window's scope.
 */
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "tests/support/test_catalogue.h"
#include "widgets/base/window_texts.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Two windows, each with its own facility; the first can switch to a small English catalogue.
class WindowTextsTest : public ::testing::Test
{
protected:
    WindowTextsTest()
    {
        // The English catalogue goes to the first facility alone, so the second window has no part
        // in the switch.
        english.registerIn(firstMessages);
        firstMessages.setCurrentLocaleName(QStringLiteral("zh_CN"));
        new WindowTextsScope(&first, firstMessages);
        new WindowTextsScope(&second, secondMessages);
    }

    // Members are destroyed in reverse order: the windows go before the facilities their scopes
    // use, and those go before the catalogue registered in one of them.
    TestCatalogue english{QStringLiteral("en_US"), {{MessageKey::commonCancel, QStringLiteral("Cancel")}}};
    MessageFacility firstMessages;
    MessageFacility secondMessages;
    QWidget first;
    QWidget second;
};

} // namespace

TEST_F(WindowTextsTest, ReadsTheTextsOfTheWidgetsOwnWindow)
{
    // Two levels down, so the lookup has to climb past a parent that has no scope of its own.
    auto *deep = new QWidget(new QWidget(&first));
    const QString chinese = S{}.commonCancel();

    EXPECT_EQ(windowTexts(deep).commonCancel(), chinese);
    firstMessages.setCurrentLocaleName(QStringLiteral("en_US"));
    EXPECT_EQ(windowTexts(deep).commonCancel(), QStringLiteral("Cancel"));
    // A key the catalogue lacks still reads, from the defaults.
    EXPECT_EQ(windowTexts(deep).commonConfirm(), S{}.commonConfirm());
    // The other window keeps its own language; a widget outside any window reads the defaults.
    EXPECT_EQ(windowTexts(&second).commonCancel(), chinese);
    QWidget loose;
    EXPECT_EQ(windowTexts(&loose).commonCancel(), chinese);
}

TEST_F(WindowTextsTest, FollowersHearTheirOwnWindowsChangeAndAMoveToAnotherWindow)
{
    auto *widget = new QWidget(&first);
    QStringList heard;
    followWindowTexts(widget, [&] { heard << windowTexts(widget).commonCancel(); });

    firstMessages.setCurrentLocaleName(QStringLiteral("en_US"));
    // The first window's locale has already changed here, yet nothing is heard: the switch alone
    // does not call followers.
    WindowTextsScope::of(&second)->notifyChanged();
    EXPECT_TRUE(heard.isEmpty()) << "another window's change reached the widget";
    WindowTextsScope::of(&first)->notifyChanged();
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard.last(), QStringLiteral("Cancel"));

    // Moving to another window calls the follower at once, with no notice sent, because the texts
    // it should show may differ there.
    widget->setParent(&second);
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard.last(), S{}.commonCancel());
    WindowTextsScope::of(&first)->notifyChanged();
    EXPECT_EQ(heard.size(), 2) << "the window the widget left still reaches it";
}

TEST_F(WindowTextsTest, BoundTextsReadTheNewLanguage)
{
    auto *label = new QWidget(&first);
    // The function runs once while binding, which sets the first name, and again after a notice
    // from the window.
    bindWindowTexts(label, [label](const S &s) { label->setAccessibleName(s.commonCancel()); });
    EXPECT_EQ(label->accessibleName(), S{}.commonCancel());
    firstMessages.setCurrentLocaleName(QStringLiteral("en_US"));
    WindowTextsScope::of(&first)->notifyChanged();
    EXPECT_EQ(label->accessibleName(), QStringLiteral("Cancel"));
}
