#include "i18n/message_facility.h"
#include "theme/vexo_theme.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_model_menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace vexo {
namespace {

int colourDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A window in the given brightness with an anchor near its top, where the menu opens.
struct MenuOverAPage
{
    explicit MenuOverAPage(VexoBrightness brightness)
    {
        window.resize(1000, 700);
        new VexoThemeScope(&window, VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&window, facility);
        anchor->setGeometry(20, 10, 120, 32);
        window.show();
    }
    ~MenuOverAPage()
    {
        menu.remove(false);
        QTest::qWait(10);
    }

    MessageFacility facility;
    QWidget window;
    QWidget *anchor = new QWidget(&window);
    ChatModelMenuController menu{anchor, [] { return true; }, [](bool) {}};
};

// The model menu is one rounded card on the surface colour: its options lie on that surface with
// the card's sides drawn beside them, and the footer's subtle band stays inside the rounded foot,
// in either theme. The list filled itself with the window's colour over the sides, and the
// footer's band squared the card's lower corners off.
TEST(ChatModelMenuTest, TheOptionsAndTheFooterStayInsideTheRoundedCard)
{
    for (VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(brightness == VexoBrightness::light ? "light" : "dark");
        MenuOverAPage page(brightness);
        QWidget &window = page.window;
        ChatModelMenuController &menu = page.menu;
        menu.show({{.model = QStringLiteral("lite"), .label = QStringLiteral("Vexo Lite")},
                   {.model = QStringLiteral("pro"), .label = QStringLiteral("Vexo Pro"), .description = QStringLiteral("deep")},
                   {.model = QStringLiteral("max"), .label = QStringLiteral("Vexo Max"), .minPlan = QStringLiteral("MAX"),
                    .unlocked = false}},
                  QStringLiteral("pro"), {});
        ASSERT_TRUE(menu.overlay());
        auto *panel = menu.overlay()->findChild<QWidget *>(QStringLiteral("home-model-menu-panel"));
        auto *row = menu.overlay()->findChild<QWidget *>(QStringLiteral("model-option-pro"));
        auto *manage = menu.overlay()->findChild<QWidget *>(QStringLiteral("model-menu-manage"));
        ASSERT_TRUE(panel && row && manage);
        QWidget *footer = manage->parentWidget(); // the band holding the note and the link
        QApplication::processEvents();

        const QImage picture = menu.overlay()->grab().toImage();
        const auto at = [&](QWidget *w, QPoint p) { return picture.pixelColor(w->mapTo(menu.overlay(), p)); };
        const QColor surface = vexo(panel).backgroundSurface.toQColor();
        const QColor canvas = window.palette().color(QPalette::Window);
        const QColor subtle = vexo(panel).backgroundSubtle.toQColor();
        const QColor border = vexo(panel).borderDefault.toQColor();
        // An option row, clear of its text: the card's surface.
        const QPoint inRow = row->mapTo(panel, QPoint(row->width() - 3, 3));
        EXPECT_LE(colourDistance(at(panel, inRow), surface), 6) << at(panel, inRow).name().toStdString();
        // The card's side beside that row: its border line, not a fill.
        const QColor side = at(panel, QPoint(0, inRow.y()));
        EXPECT_LT(colourDistance(side, border), colourDistance(side, canvas) + colourDistance(side, surface))
            << side.name().toStdString();
        // The footer's band, and the rounded corner below it left to what lies under the card.
        const QPoint inFooter(footer->x() + footer->width() / 2, footer->y() + 2); // above the note
        EXPECT_LE(colourDistance(at(panel, inFooter), subtle), 6) << at(panel, inFooter).name().toStdString();
        const QColor corner = at(panel, QPoint(1, panel->height() - 2));
        EXPECT_GT(colourDistance(corner, subtle), 6) << corner.name().toStdString();
    }
}

// The menu floats over the page: a drop shadow in the primary text colour falls below the card,
// and a line in the default border colour parts each option from the one above. The card cast no
// shadow, and the dividers were styled on a widget that never paints its style, so none showed.
TEST(ChatModelMenuTest, TheCardCastsAShadowAndTheOptionsArePartedByLines)
{
    for (VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(brightness == VexoBrightness::light ? "light" : "dark");
        MenuOverAPage page(brightness);
        QWidget &window = page.window;
        ChatModelMenuController &menu = page.menu;
        menu.show({{.model = QStringLiteral("lite"), .label = QStringLiteral("Vexo Lite")},
                   {.model = QStringLiteral("pro"), .label = QStringLiteral("Vexo Pro")},
                   {.model = QStringLiteral("max"), .label = QStringLiteral("Vexo Max"), .minPlan = QStringLiteral("MAX"),
                    .unlocked = false}},
                  QStringLiteral("lite"), {});
        ASSERT_TRUE(menu.overlay());
        auto *panel = menu.overlay()->findChild<QWidget *>(QStringLiteral("home-model-menu-panel"));
        ASSERT_TRUE(panel);
        QApplication::processEvents();

        const QImage picture = window.grab().toImage();
        const auto at = [&](QWidget *w, QPoint p) { return picture.pixelColor(w->mapTo(&window, p)); };
        const QColor canvas = window.palette().color(QPalette::Window);
        const QColor ink = vexo(panel).textPrimary.toQColor();
        const QColor border = vexo(panel).borderDefault.toQColor();

        // Just below the card's foot, the shadow tints the page towards the primary text colour.
        const QColor below = at(panel, QPoint(panel->width() / 2, panel->height() + 8));
        EXPECT_GT(colourDistance(below, canvas), 12) << below.name().toStdString();
        EXPECT_LT(colourDistance(below, ink), colourDistance(canvas, ink)) << below.name().toStdString();
        // Far from the card the page is untouched.
        const QColor far = at(panel, QPoint(panel->width() / 2, panel->height() + 120));
        EXPECT_LE(colourDistance(far, canvas), 3) << far.name().toStdString();

        // The first option has no line above it; every later one, locked or not, has one.
        const struct
        {
            const char *model;
            bool divider;
        } rows[] = {{"lite", false}, {"pro", true}, {"max", true}};
        for (const auto &expected : rows) {
            SCOPED_TRACE(expected.model);
            auto *row = menu.overlay()->findChild<QWidget *>(QStringLiteral("model-option-") + expected.model);
            ASSERT_TRUE(row);
            const QColor top = at(row, QPoint(row->width() / 2, 0));
            if (expected.divider)
                EXPECT_LE(colourDistance(top, border), 6) << top.name().toStdString();
            else
                EXPECT_GT(colourDistance(top, border), 6) << top.name().toStdString();
        }
    }
}

// A locked model's plan badge is a tinted tag: the top plan on the soft warning fill in the warning
// text colour, the middle plan on the soft accent fill in the accent colour, any other plan on the
// subtle fill in the secondary text colour. The badge was bare text on the row, in one grey for all.
TEST(ChatModelMenuTest, APlanBadgeIsTintedByItsPlan)
{
    MenuOverAPage page(VexoBrightness::light);
    ChatModelMenuController &menu = page.menu;
    menu.show({{.model = QStringLiteral("lite"), .label = QStringLiteral("Vexo Lite")},
               {.model = QStringLiteral("plus"), .label = QStringLiteral("Vexo Plus"), .minPlan = QStringLiteral("plus"),
                .unlocked = false},
               {.model = QStringLiteral("pro"), .label = QStringLiteral("Vexo Pro"), .minPlan = QStringLiteral("PRO"),
                .unlocked = false},
               {.model = QStringLiteral("max"), .label = QStringLiteral("Vexo Max"), .minPlan = QStringLiteral(" max "),
                .unlocked = false}},
              QStringLiteral("lite"), {});
    ASSERT_TRUE(menu.overlay());
    QApplication::processEvents();
    const VexoColors &colors = vexo(&page.window);
    const struct
    {
        const char *plan;
        VexoColor fill, text;
    } cases[] = {{"MAX", colors.statusWarningSoft, colors.statusWarningText},
                 {"PRO", colors.actionAccentSoft, colors.actionAccent},
                 {"PLUS", colors.backgroundSubtle, colors.textSecondary}};
    const QImage picture = menu.overlay()->grab().toImage();
    for (const auto &expected : cases) {
        SCOPED_TRACE(expected.plan);
        auto *badge = menu.overlay()->findChild<VexoBadge *>(QStringLiteral("model-plan-badge-") + expected.plan);
        ASSERT_TRUE(badge);
        // Inside the tag's padding, clear of its text: the tag's own fill over the card's surface.
        const QColor shown = picture.pixelColor(badge->mapTo(menu.overlay(), QPoint(3, badge->height() / 2)));
        const QColor fill = expected.fill.toQColor();
        const QColor surface = colors.backgroundSurface.toQColor();
        const auto over = [&](int top, int under) { return int(std::lround(top * fill.alphaF() + under * (1 - fill.alphaF()))); };
        const QColor filled(over(fill.red(), surface.red()), over(fill.green(), surface.green()), over(fill.blue(), surface.blue()));
        EXPECT_LE(colourDistance(shown, filled), 6) << shown.name().toStdString() << " for " << filled.name().toStdString();
        const std::optional<VexoColor> text = badge->labelText()->options().color;
        ASSERT_TRUE(text);
        EXPECT_EQ(text->toQColor(), expected.text.toQColor());
    }
}

class KeyTakingPage : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
};

// Escape closes the open menu from the keyboard, as a tap outside it does, and reports the close;
// wherever the focus is in the window, even inside a layer that takes the keys it is given. The
// menu stayed open until clicked away, and that click was spent on closing it.
TEST(ChatModelMenuTest, EscapeClosesTheMenuAndReportsIt)
{
    MessageFacility facility;
    QWidget window;
    window.resize(1000, 700);
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    new WindowTextsScope(&window, facility);
    auto *anchor = new QWidget(&window);
    anchor->setGeometry(20, 10, 120, 32);
    // The page around the field takes every key it is given, as the app's outer layers do.
    auto *page = new KeyTakingPage(&window);
    page->setGeometry(0, 500, 1000, 200);
    auto *field = new QTextEdit(page);
    field->setGeometry(20, 100, 400, 60);
    QList<bool> reports;
    ChatModelMenuController menu{anchor, [] { return true; }, [&reports](bool open) { reports.append(open); }};
    window.show();
    field->setFocus();
    QApplication::processEvents();

    menu.show({{.model = QStringLiteral("lite"), .label = QStringLiteral("Vexo Lite")}}, QStringLiteral("lite"), {});
    ASSERT_TRUE(menu.isOpen());
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::qWait(10);
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(reports, (QList<bool>{true, false}));

    // Closed, Escape is the window's own again: nothing more is reported.
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::qWait(10);
    EXPECT_EQ(reports, (QList<bool>{true, false}));
}

} // namespace
} // namespace vexo
