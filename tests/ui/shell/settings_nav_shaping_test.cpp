// The settings navigation's and the shell sidebar's entries keep their shaped labels: a hover or a
// repaint draws the label it shaped before, and a live switch of the window's language shapes it
// again in the new language and direction.

#include "tests/ui/shell/signed_in_window_fixture.h"

#include "i18n/interface_locale.h"
#include "i18n/layout_direction.h"
#include "pages/settings/account_menu_config.h"
#include "pages/settings/settings_nav_item.h"
#include "services/core/window_locale.h"
#include "widgets/base/window_texts.h"

namespace {

// Each test waits until one entry is visible and has shaped its label, then keeps its shape count
// and text as a baseline. Hovering, leaving and forced repaints must leave that count unchanged.
// The test then picks Arabic through the settings' language panel and waits for the text to differ
// from the baseline. Only after that does it check the direction and a grown count.
class SettingsNavigationFixture : public SignedInWindowFixture
{
};

TEST_F(SettingsNavigationFixture, AnEntryRepaintsWithoutShapingItsLabelAndALanguageSwitchShapesItAgain)
{
    followWindowLanguage();
    home()->openSettings(AccountMenuKey::language);
    SettingsPage *page = home()->settingsPage();
    ASSERT_TRUE(page);
    // The QPointer turns null if the switch destroys the entry, so the later wait times out
    // instead of reading a dead widget.
    QPointer<SettingsNavItem> item = page->navItem(AccountMenuKey::about);
    ASSERT_TRUE(item);
    // The baseline has to follow the first shaping, or that one would be counted as caused by the
    // hover.
    ASSERT_TRUE(waitUntil([&] { return item->isVisible() && item->labelShapes() > 0; }));
    const int shaped = item->labelShapes();
    const QString before = item->label();

    QTest::mouseMove(item, item->rect().center());
    QApplication::processEvents();
    // repaint() paints a visible widget before it returns, while several update() calls could
    // merge into one paint.
    for (int i = 0; i < 3; ++i)
        item->repaint();
    QTest::mouseMove(page, QPoint(page->width() - 4, page->height() - 4));
    QApplication::processEvents();
    item->repaint();
    EXPECT_EQ(item->labelShapes(), shaped);

    auto *language = qobject_cast<SettingsLanguagePanel *>(page->panel());
    ASSERT_TRUE(language);
    click(language->row("ar-AE"));
    ASSERT_TRUE(waitUntil([&] { return context->providers().read(localeProvider)->state() == "ar-AE"; }));
    ASSERT_TRUE(waitUntil([&] { return item && item->label() != before; }));
    QApplication::processEvents();
    item->repaint();
    EXPECT_EQ(item->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(item->label(), AccountMenuConfig::labelOf(windowTexts(item), AccountMenuKey::about));
    // A switch may shape the label more than once, so the count only has to grow.
    EXPECT_GT(item->labelShapes(), shaped);
}

TEST_F(SettingsNavigationFixture, ASidebarEntryRepaintsWithoutShapingItsLabelAndALanguageSwitchShapesItAgain)
{
    followWindowLanguage();
    auto *sidebar = window->findChild<ShellSidebar *>();
    ASSERT_TRUE(sidebar);
    ASSERT_GE(sidebar->items().size(), 2);
    QPointer<ShellNavItem> item = sidebar->items().at(1);
    ASSERT_TRUE(waitUntil([&] { return item->isVisible() && item->labelShapes() > 0; }));
    const int shaped = item->labelShapes();
    const QString before = item->label();

    QTest::mouseMove(item, item->rect().center());
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i)
        item->repaint();
    QTest::mouseMove(window.get(), QPoint(window->width() - 4, window->height() - 4));
    QApplication::processEvents();
    item->repaint();
    EXPECT_EQ(item->labelShapes(), shaped);

    home()->openSettings(AccountMenuKey::language);
    auto *language = qobject_cast<SettingsLanguagePanel *>(home()->settingsPage()->panel());
    ASSERT_TRUE(language);
    click(language->row("ar-AE"));
    ASSERT_TRUE(waitUntil([&] { return item && item->label() != before; }));
    home()->closeSettings();
    // A hidden widget ignores repaint(), so the entry must be showing again before the last paint.
    ASSERT_TRUE(waitUntil([&] { return item && item->isVisible(); }));
    QApplication::processEvents();
    item->repaint();
    EXPECT_EQ(item->layoutDirection(), Qt::RightToLeft);
    EXPECT_GT(item->labelShapes(), shaped);
}

} // namespace
