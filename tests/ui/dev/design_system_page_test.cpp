/*
 * Drives the gallery page through a real window, mostly by clicking its chips and tiles, and
 * checks what it shows against values worked out separately from the taxonomy, the theme builder
 * and the loaded texts. The fixture gives each test a new page with Chinese texts. A choice of
 * category, style or brightness swaps the page's content for a new scroll area, named after those
 * three. The old one goes by deferred deletion, so tests that must see it gone send those events
 * themselves. A few tests build badge rows and inventories directly instead of going through the
 * page.
 */
#include "pages/dev/design_system_page.h"

#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "pages/dev/design_system_frame.h"
#include "pages/dev/design_system_taxonomy.h"
#include "tests/ui/dev/chip_label_contrast.h"
#include "theme/design_style/vexo_design_style_loader.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// The gallery in a window of its own that carries the window's texts, as the app's root does.
class DesignSystemPageTest : public ::testing::Test
{
protected:
    // The texts are loaded before the scope and page exist, so the page is built with real
    // wording. The window is shown and events are processed last, because the tests click at
    // widget centres and compare positions, which need a finished layout.
    void SetUp() override
    {
        catalog.ensureLoaded();
        S::load(facility, InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
        scope = new WindowTextsScope(&window, facility); // owned by the window
        page = new DesignSystemPage(&catalog, &window);
        window.resize(1440, 900);
        page->resize(window.size());
        window.show();
        QApplication::processEvents();
    }

    // The assertion returns only from this helper: after a missing widget the calling test is
    // marked failed but carries on.
    static void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // The search is recursive and includes hidden texts and widgets still waiting for deletion.
    // Root's own text is not included, as only descendants are found.
    QStringList textsIn(const QWidget *root) const
    {
        QStringList texts;
        for (const VexoText *text : root->findChildren<VexoText *>())
            texts << text->text();
        return texts;
    }

    // Members are destroyed in reverse order, so the window, and the page and scope with it, goes
    // before the facility and catalog they were given pointers or references to.
    VexoDesignStyleCatalog catalog;
    MessageFacility facility;
    // Created before SetUp loads any texts, yet the tests compare its strings with the page's, so
    // it has to read through the facility at the time of each call.
    S s = S::of(facility);
    QWidget window;
    WindowTextsScope *scope = nullptr;
    DesignSystemPage *page = nullptr;
};

// Every category in every style, light and dark: the section builds, fills the content with texts
// drawn in the chosen theme's own colours, and paints more than a blank canvas.
TEST_F(DesignSystemPageTest, EveryCategoryDrawsInEveryStyleAndBrightness)
{
    for (const VexoThemeStyle style : allVexoThemeStyles()) {
        for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
            click(page->themeChip(style));
            page->selectBrightness(brightness);
            // Built apart from the page but from the same catalog, so the colour checks below have
            // an expected value that does not come from the page itself.
            const VexoThemeData theme = VexoTheme::build(brightness, style, &catalog);
            // Stops the test here if the page did not take the theme; otherwise every text below
            // would be compared with the wrong colours.
            ASSERT_EQ(page->themeScope()->theme().colors.textPrimary, theme.colors.textPrimary);
            for (const DsCategory &category : dsTaxonomy()) {
                const QString key = QLatin1String(category.key);
                click(page->navTile(key));
                // processEvents does not deliver deferred deletions here, so they are sent
                // explicitly. Doing it first means the events processed next belong to the new
                // section alone, and old sections do not pile up over all the combinations.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QApplication::processEvents();
                // Labels every failure with the combination it came from, as one test body covers
                // them all.
                const std::string where = page->contentKey().toStdString();
                ASSERT_EQ(page->selectedKey(), key) << where;
                QScrollArea *content = page->content();
                ASSERT_NE(content, nullptr) << where;
                // The expected name joins category, style and mode with hyphens, for example
                // colors-ink-dark.
                EXPECT_EQ(content->objectName(),
                          key + QLatin1Char('-') + styleName(style) + QLatin1Char('-') +
                              (brightness == VexoBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light")));
                const auto *header = content->findChild<QWidget *>(QStringLiteral("ds-section-header"));
                ASSERT_NE(header, nullptr) << where;
                // The category holds a pointer to the S method that returns its subtitle, so the
                // expected wording comes from the same texts the page uses.
                EXPECT_TRUE(textsIn(header).contains((s.*category.subtitle)())) << where;
                int primaries = 0;
                for (const VexoText *text : content->findChildren<VexoText *>()) {
                    // Components keep hidden labels for states they are not in.
                    if (!text->isVisibleTo(content))
                        continue;
                    EXPECT_FALSE(text->text().trimmed().isEmpty())
                        << where << " " << text->parentWidget()->metaObject()->className();
                    // A text given an explicit colour does not take it from its tone, so it has no
                    // theme colour to be compared with.
                    if (text->options().color)
                        continue;
                    // The comparison adds one for each visible text in the primary tone.
                    primaries += text->options().tone == VexoTextTone::primary;
                    // A text that missed the gallery's theme would read the built-in classic light.
                    EXPECT_EQ(text->resolvedStyle().color, textToneColor(theme.colors, text->options().tone))
                        << where << " tone " << int(text->options().tone) << " "
                        << text->parentWidget()->metaObject()->className() << " \"" << text->text().toStdString() << '"';
                }
                // Without this, a section whose texts were all hidden or explicitly coloured would
                // pass the loop with nothing compared.
                EXPECT_GT(primaries, 0) << where;
                // Grabs the scrolled widget rather than the scroll area, so the picture starts at
                // the section's top left corner whatever the viewport shows.
                const QImage shot = content->widget()->grab(QRect(0, 0, 900, 500)).toImage();
                QSet<QRgb> colours;
                // Every seventh pixel each way is enough to find distinct colours: at a device
                // ratio of 1, 900 by 500 gives 129 by 72 samples instead of 450,000.
                for (int y = 0; y < shot.height(); y += 7) {
                    for (int x = 0; x < shot.width(); x += 7)
                        colours.insert(shot.pixel(x, y));
                }
                EXPECT_GT(colours.size(), 4) << where << " draws next to nothing";
            }
        }
    }
}

TEST_F(DesignSystemPageTest, AFreshPageShowsTheOverviewInClassicLight)
{
    EXPECT_EQ(page->selectedKey(), QStringLiteral("overview"));
    EXPECT_EQ(page->contentKey(), QStringLiteral("overview-classic-light"));
    EXPECT_EQ(page->content()->objectName(), QStringLiteral("overview-classic-light"));
    // Comparing with a filled optional also fails when the tile reports no state at all, which a
    // plain false check would not tell apart from unselected.
    EXPECT_EQ(page->navTile(QStringLiteral("overview"))->selectedState(), std::optional<bool>(true));
    EXPECT_EQ(page->navTile(QStringLiteral("colors"))->selectedState(), std::optional<bool>(false));
    for (const VexoThemeStyle style : allVexoThemeStyles())
        EXPECT_EQ(page->themeChip(style)->objectName(), QStringLiteral("ds-theme-") + styleName(style));
    EXPECT_TRUE(page->findChild<VexoChip *>(QStringLiteral("ds-theme-classic"))->labelText()->text() ==
                s.settingsThemeClassic());
    EXPECT_EQ(page->modeControl()->selectedIndex(), 1); // dark first, then light
    // The gallery's theme, not the app's: classic light whatever the window shows.
    EXPECT_EQ(page->themeScope()->theme().colors.backgroundCanvas,
              VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, &catalog).colors.backgroundCanvas);
}

TEST_F(DesignSystemPageTest, TheSidebarListsTheGroupsInOrderWithTheirEntries)
{
    QStringList groups;
    // The labels are compared as an ordered list, so a group that is missing, repeated or out of
    // place fails.
    for (const VexoText *label : page->findChildren<VexoText *>(QStringLiteral("ds-group")))
        groups << label->text();
    EXPECT_EQ(groups, (QStringList{s.devDsGroupFoundations(), s.devDsGroupInteraction(), s.devDsGroupStructure(),
                                   s.devDsGroupCapability(), s.devDsGroupWorkflow()}));
    // The group's enum value is the index, so there must be no more than five groups, numbered
    // from 0 in the order the sidebar shows them.
    int counts[5] = {};
    for (const DsCategory &category : dsTaxonomy())
        ++counts[int(category.group)];
    // The five counts add up to the 25 categories checked further down, so a category moved
    // between groups fails here even though the total stays the same.
    EXPECT_EQ(std::vector<int>(std::begin(counts), std::end(counts)), (std::vector<int>{6, 6, 5, 5, 3}));
    // Entries stand in taxonomy order, each under its group.
    int lastY = -1;
    for (const DsCategory &category : dsTaxonomy()) {
        QWidget *tile = page->navTile(QLatin1String(category.key));
        ASSERT_NE(tile, nullptr) << category.key;
        // Mapped to page coordinates so that tiles with different parents can be compared. The
        // strict comparison below also rejects two tiles at the same height.
        const int y = tile->mapTo(page, QPoint()).y();
        EXPECT_GT(y, lastY) << category.key;
        lastY = y;
    }
    EXPECT_EQ(dsTaxonomy().size(), 25u);
    std::size_t items = 0;
    for (const DsCategory &category : dsTaxonomy())
        items += category.items.size();
    EXPECT_EQ(items, 150u);
}

// The chosen style's chip still shows its name: its label stands out from its fill in every style
// and brightness.
TEST_F(DesignSystemPageTest, TheChosenThemeChipKeepsItsNameReadable)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        page->modeControl()->setValue(QVariant(int(brightness)));
        for (const VexoThemeStyle style : allVexoThemeStyles()) {
            click(page->themeChip(style));
            // Lets the page handle the change before the chip is grabbed.
            QApplication::processEvents();
            VexoChip *chip = page->themeChip(style);
            ASSERT_TRUE(chip->selectedState().value_or(false));
            // The helper samples the fill near the chip's left edge and counts label pixels
            // differing by more than 60 in lightness. It steps in logical pixels, so the count
            // does not grow with the screen's scale, and more than 10 are needed.
            EXPECT_GT(test::chipLabelPixelsApartFromFill(*chip), 10)
                << styleName(style).toStdString() << (brightness == VexoBrightness::dark ? " dark" : " light");
        }
    }
}

// An unknown key still yields a usable category, so callers need no null check. The match is
// case-sensitive: "Colors" ends up at the overview while "colors" finds its own entry.
TEST_F(DesignSystemPageTest, CategoryLookupIsExactAndFallsBackToTheOverview)
{
    struct Case
    {
        const char *key;
        const char *found;
    };
    const Case cases[] = {{"colors", "colors"}, {"Colors", "overview"}, {"nothing", "overview"}, {"", "overview"},
                          {"share-billing", "share-billing"}, {"time-task", "time-task"}};
    for (const Case &c : cases)
        EXPECT_STREQ(dsCategoryByKey(QString::fromLatin1(c.key)).key, c.found) << c.key;
}

// Badges are compared in order. Ready and planned appear even at zero, as the overview case shows,
// while the calibrating badge is expected for time-task alone.
TEST_F(DesignSystemPageTest, CoverageBadgesCountByCoverage)
{
    struct Case
    {
        const char *key;
        QStringList badges;
    };
    const Case cases[] = {
        {"time-task",
         {s.devDsCoverageCount(2, s.devDsReady()), s.devDsCoverageCount(7, s.devDsCalibrating()),
          s.devDsCoverageCount(2, s.devDsPlanned())}},
        {"colors", {s.devDsCoverageCount(3, s.devDsReady()), s.devDsCoverageCount(0, s.devDsPlanned())}},
        {"overview", {s.devDsCoverageCount(0, s.devDsReady()), s.devDsCoverageCount(0, s.devDsPlanned())}},
    };
    for (const Case &c : cases) {
        QWidget *badges = ds::coverageBadges(dsCategoryByKey(QString::fromLatin1(c.key)), s, page);
        EXPECT_EQ(textsIn(badges), c.badges) << c.key;
        // Deleted at once, since the row is a child of the page and would otherwise stay there
        // while the next case runs.
        delete badges;
    }
    // The status word is expected in English although the fixture loaded Chinese texts.
    EXPECT_EQ(s.devDsCoverageCount(7, s.devDsCalibrating()), QStringLiteral("7 CALIBRATING"));
}

TEST_F(DesignSystemPageTest, InventoryShowsCardsOrSaysItHasNone)
{
    QWidget *empty = ds::inventoryShowcase(dsCategoryByKey(QStringLiteral("overview")), s, page);
    EXPECT_TRUE(textsIn(empty).contains(s.devDsInventoryEmpty()));
    EXPECT_TRUE(empty->findChildren<QWidget *>(QStringLiteral("ds-inventory-card")).isEmpty());
    delete empty;

    const DsCategory &typography = dsCategoryByKey(QStringLiteral("typography"));
    QWidget *inventory = ds::inventoryShowcase(typography, s, page);
    const QList<QWidget *> cards = inventory->findChildren<QWidget *>(QStringLiteral("ds-inventory-card"));
    // An assertion rather than an expectation, because cards[2] is read below.
    ASSERT_EQ(cards.size(), 3);
    EXPECT_FALSE(textsIn(inventory).contains(s.devDsInventoryEmpty()));
    const QStringList last = textsIn(cards[2]);
    EXPECT_TRUE(last.contains(QStringLiteral("Value With Unit")));
    EXPECT_TRUE(last.contains(QStringLiteral("PRIMITIVE")));
    const auto *badge = cards[2]->findChild<VexoBadge *>();
    ASSERT_NE(badge, nullptr);
    // Reference badges are given the same page as parent so that they resolve their fills in the
    // same theme. As locals they are destroyed before the fixture deletes the page, so the page
    // never deletes them itself.
    const VexoBadge warning(QString(), VexoTone::warning, page);
    const VexoBadge success(QString(), VexoTone::success, page);
    EXPECT_EQ(badge->fillColor(), warning.fillColor());
    // Guards the check above: if warning and success shared a fill, a match with warning would
    // prove nothing.
    EXPECT_NE(badge->fillColor(), success.fillColor());
    EXPECT_TRUE(last.contains(s.devDsPlanned()));
    delete inventory;
}

// A change of style or mode replaces the section, which starts at the top; the same choice again
// changes nothing.
TEST_F(DesignSystemPageTest, StyleAndModeRebuildTheSectionFromTheTop)
{
    click(page->navTile(QStringLiteral("colors")));
    QApplication::processEvents();
    // The guarded pointer turns null when the section is deleted, which the last check relies on.
    QPointer<QScrollArea> before = page->content();
    before->verticalScrollBar()->setValue(before->verticalScrollBar()->maximum());
    // Proves the section is tall enough to scroll; otherwise finding the new one at 0 later would
    // mean nothing.
    ASSERT_GT(before->verticalScrollBar()->value(), 0);
    // Classic is already the chosen style, so the very same scroll area has to remain.
    click(page->themeChip(VexoThemeStyle::classic));
    EXPECT_EQ(page->content(), before.data());

    click(page->themeChip(VexoThemeStyle::ink));
    QApplication::processEvents();
    EXPECT_EQ(page->contentKey(), QStringLiteral("colors-ink-light"));
    EXPECT_NE(page->content(), before.data());
    EXPECT_EQ(page->content()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(page->themeChip(VexoThemeStyle::ink)->selectedState().value_or(false));
    EXPECT_FALSE(page->themeChip(VexoThemeStyle::classic)->selectedState().value_or(false));
    EXPECT_EQ(page->themeScope()->theme().colors.actionAccent,
              VexoTheme::build(VexoBrightness::light, VexoThemeStyle::ink, &catalog).colors.actionAccent);

    QPointer<QScrollArea> ink = page->content();
    // Segment 0 is dark. Only the mode changes here, so the new key has to keep both the category
    // and the ink style.
    click(page->modeControl()->segments().at(0));
    QApplication::processEvents();
    EXPECT_EQ(page->brightness(), VexoBrightness::dark);
    EXPECT_EQ(page->contentKey(), QStringLiteral("colors-ink-dark"));
    EXPECT_NE(page->content(), ink.data());
    EXPECT_EQ(page->themeScope()->theme().colors.backgroundCanvas,
              VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::ink, &catalog).colors.backgroundCanvas);
    // Delivers the pending deletions, so the check after it shows that replaced sections are
    // really freed and not merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());
}

TEST_F(DesignSystemPageTest, TheBackButtonAsksToLeave)
{
    QSignalSpy back(page, &DesignSystemPage::backRequested);
    auto *button = page->findChild<VexoIconButton *>(QStringLiteral("ds-back"));
    click(button);
    EXPECT_EQ(back.count(), 1);
    // Nobody pops it here: the page stays.
    EXPECT_TRUE(page->isVisible());
}

TEST_F(DesignSystemPageTest, TextsFollowALanguageSwitch)
{
    click(page->navTile(QStringLiteral("status")));
    QApplication::processEvents();
    // Kept as plain strings before the reload, so the old wording is still there to compare with
    // afterwards.
    const QString chineseTitle = s.devDsCatStatusTitle();
    const QString chineseSubtitle = s.devDsCatStatusSubtitle();
    EXPECT_TRUE(textsIn(page).contains(chineseTitle));
    S::load(facility, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
    // Announced after the new texts are in the facility; the other way round, the page would read
    // the old wording again.
    scope->notifyChanged();
    // textsIn also finds widgets awaiting deletion, so the replaced ones must be gone before the
    // test looks for leftover Chinese.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const S english = S::of(facility);
    // If both languages had the same title, finding it afterwards would not show that anything had
    // changed.
    ASSERT_NE(english.devDsCatStatusTitle(), chineseTitle);
    const QStringList texts = textsIn(page);
    EXPECT_TRUE(texts.contains(english.devDsCatStatusTitle()));
    EXPECT_TRUE(texts.contains(english.devDsCatStatusSubtitle()));
    EXPECT_TRUE(texts.contains(english.devDsGroupFoundations()));
    EXPECT_FALSE(texts.contains(chineseSubtitle));
    EXPECT_EQ(page->selectedKey(), QStringLiteral("status"));
}

} // namespace
} // namespace vexo
