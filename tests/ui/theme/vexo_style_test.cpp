/*
 * Checks by pixels and palettes how the app's own style draws stock Qt widgets in the classic
 * light and dark themes. ThemedWindow shows a window with a scope and a few widgets; the tests
 * grab those widgets, menus and tooltips into images and compare single pixels with the theme's
 * colours. Flat areas are compared exactly, while text is judged by its strongest pixel within a
 * tolerance, as antialiasing blends glyph edges. The tests need a running application, and the
 * focus checks also need the window to become active.
 */
#include "theme/vexo_style.h"
#include "theme/vexo_theme_scope.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace vexo;

namespace {

// Sum of the red, green and blue differences, from 0 for equal colours to 765 for black against
// white. Alpha is left out.
int apart(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A colour with alpha laid over an opaque one.
QColor over(const QColor &top, const QColor &bottom)
{
    // Each channel is top * a + bottom * (1 - a), and the result is opaque. Black at alpha 0.25
    // over white gives 0.75 per channel, about 191 of 255.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// The colour of an area's pixels that lies farthest from its background: the ink of its glyphs.
QColor strongestInk(const QImage &image, const QRect &area, const QColor &background)
{
    // Starting from the background means an area without ink returns the background itself, which
    // then fails the callers' comparison with a text colour. The area must lie inside the image.
    QColor strongest = background;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const QColor c = image.pixelColor(x, y); apart(c, background) > apart(strongest, background))
                strongest = c;
    return strongest;
}

const char *name(VexoBrightness brightness) { return brightness == VexoBrightness::dark ? "dark" : "light"; }

// No catalog is passed, so two calls with the same brightness give the same built-in theme, and
// tests can use a fresh one as the expected value.
VexoThemeData classic(VexoBrightness brightness)
{
    return VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr);
}

// A shown window under a theme scope, with the stock widgets the screens use.
struct ThemedWindow
{
    explicit ThemedWindow(VexoBrightness brightness)
    {
        root = std::make_unique<QWidget>();
        root->resize(520, 420);
        // The scope is in place before the widgets are created, so they come up under the theme
        // rather than being switched to it later.
        scope = new VexoThemeScope(root.get(), classic(brightness));
        auto *column = new QVBoxLayout(root.get());
        field = new QLineEdit(QStringLiteral("ab"), root.get());
        disabled = new QLineEdit(QStringLiteral("ab"), root.get());
        disabled->setEnabled(false);
        notes = new QPlainTextEdit(QStringLiteral("notes"), root.get());
        notes->setFixedHeight(60);
        area = new QScrollArea(root.get());
        // Created without a parent because setWidget hands it to the scroll area. At 2000 px tall
        // in an area of 160 px it forces the vertical scroll bar to appear.
        auto *body = new QWidget;
        body->setFixedSize(400, 2000);
        area->setWidget(body);
        area->setFixedHeight(160);
        column->addWidget(field);
        column->addWidget(disabled);
        column->addWidget(notes);
        column->addWidget(area);
        root->show();
        root->activateWindow();
        // A constructor cannot use the ASSERT macros, which return from the function, so a window
        // that is not exposed is recorded as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    }
    [[nodiscard]] const VexoColors &colors() const { return scope->theme().colors; }

    // Owns the window and, through Qt's parent chain, the widgets below; the raw pointers are
    // valid only as long as this lives.
    std::unique_ptr<QWidget> root;
    VexoThemeScope *scope = nullptr;
    QLineEdit *field = nullptr;
    QLineEdit *disabled = nullptr;
    QPlainTextEdit *notes = nullptr;
    QScrollArea *area = nullptr;
};

// Counts the polish and style-change events a set of widgets receives.
class PolishCounter : public QObject
{
public:
    // Filtering on the application sees events for all its widgets, so the watched ones need no
    // filter of their own. Create the counter after the window is shown, or the first polish of
    // each widget is counted too.
    explicit PolishCounter(QList<QWidget *> watched) : m_watched(std::move(watched)) { qApp->installEventFilter(this); }
    [[nodiscard]] int count() const { return m_count; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // For an object that is not a widget the cast gives null, which is not in the list.
        if ((event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            && m_watched.contains(qobject_cast<QWidget *>(object)))
            ++m_count;
        // The event is only observed; returning true would keep it from its receiver.
        return false;
    }

private:
    QList<QWidget *> m_watched;
    int m_count = 0;
};

TEST(VexoStyle, AThemeSwitchRepaintsStockWidgetsWithoutRepolishingThem)
{
    ThemedWindow window(VexoBrightness::light);
    // Covers parts Qt creates itself, such as the scroll bar, along with the scrolled body, since
    // a restyle of the window would reach them as well.
    QList<QWidget *> stock{window.field, window.notes, window.area, window.area->verticalScrollBar(),
                           window.area->widget()};
    // No style sheet over the window: each widget draws through the app's own style.
    EXPECT_TRUE(window.root->styleSheet().isEmpty());
    for (QWidget *w : stock) {
        // Qt puts this private style class in front of a widget's style when a style sheet
        // applies, so it can only be recognised by its name.
        EXPECT_FALSE(w->style()->inherits("QStyleSheetStyle")) << w->metaObject()->className();
        EXPECT_TRUE(qobject_cast<VexoStyle *>(w->style())) << w->metaObject()->className();
    }
    PolishCounter counter(stock);
    // The window starts light, so going dark first makes both steps real switches.
    for (const VexoBrightness brightness : {VexoBrightness::dark, VexoBrightness::light}) {
        window.scope->setTheme(classic(brightness));
        QCoreApplication::processEvents();
        EXPECT_EQ(window.field->palette().color(QPalette::Text), classic(brightness).colors.textPrimary.toQColor())
            << name(brightness);
    }
    // The new colours arrived, as the palette check shows, without one polish or style-change
    // event; repolishing on a switch would raise the count.
    EXPECT_EQ(counter.count(), 0);
}

TEST(VexoStyle, FieldsAreOutlinedInTheThemesColoursWithAFocusRingAndADisabledFill)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(name(brightness));
        ThemedWindow window(brightness);
        const VexoColors &c = window.colors();
        // Takes the focus away from the line edits, one of which may have received it when the
        // window was activated.
        window.root->setFocus();
        QCoreApplication::processEvents();
        struct Case
        {
            const char *what;
            QWidget *widget;
            bool focus;
            VexoColor border, fill;
        };
        const Case cases[] = {
            {"idle field", window.field, false, c.borderDefault, c.backgroundSurface},
            {"focused field", window.field, true, c.borderFocus, c.backgroundSurface},
            {"disabled field", window.disabled, false, c.borderDefault, c.backgroundInactive},
            {"idle text box", window.notes, false, c.borderDefault, c.backgroundSurface},
            {"focused text box", window.notes, true, c.borderFocus, c.backgroundSurface},
        };
        for (const Case &k : cases) {
            SCOPED_TRACE(k.what);
            if (k.focus) {
                k.widget->setFocus(Qt::OtherFocusReason);
                // Focus arrives only once the window is active, which the platform may do with a
                // delay, so it is waited for before the grab.
                ASSERT_TRUE(QTest::qWaitFor([&] { return k.widget->hasFocus(); }));
            } else {
                window.root->setFocus();
            }
            QCoreApplication::processEvents();
            const QImage shot = k.widget->grab().toImage();
            // Half way down the left and right edges are straight, clear of rounded corners.
            const int midY = shot.height() / 2;
            // The border's straight run at the leading edge, the fill just inside and at the far end.
            EXPECT_EQ(shot.pixelColor(0, midY).name(), k.border.toQColor().name());
            EXPECT_EQ(shot.pixelColor(shot.width() - 1, midY).name(), k.border.toQColor().name());
            // Four pixels in from the right lies inside the border and beyond the short text,
            // which starts on the left, so the fill is seen bare.
            EXPECT_EQ(shot.pixelColor(shot.width() - 4, midY).name(), k.fill.toQColor().name());
            EXPECT_EQ(shot.pixelColor(shot.width() / 2, 0).name(), k.border.toQColor().name());
        }
        // The text sits inside the padding, in the theme's text colour.
        window.root->setFocus();
        // With the focus on the window, the field draws no caret that could be taken for the first
        // glyph.
        QCoreApplication::processEvents();
        const QImage shot = window.field->grab().toImage();
        // Starts at the width, meaning no ink found. The scan goes column by column from the left,
        // skipping the border, and the outer loop stops as soon as the value changes, since break
        // leaves only the inner one.
        int firstInk = shot.width();
        for (int x = 2; x < shot.width() - 2 && firstInk == shot.width(); ++x)
            for (int y = 3; y < shot.height() - 3; ++y)
                if (apart(shot.pixelColor(x, y), c.backgroundSurface.toQColor()) > 200) {
                    firstInk = x;
                    break;
                }
        // One pixel of border plus the padding: with an inset of 16 no ink may appear before
        // column 17.
        EXPECT_GE(firstInk, 1 + int(window.scope->theme().foundation.spaceInsetCard));
        // Also fails when no ink was found, as firstInk then still equals the full width.
        EXPECT_LT(firstInk, shot.width() / 2);
        const QColor ink = strongestInk(shot, shot.rect().adjusted(4, 4, -4, -4), c.backgroundSurface.toQColor());
        EXPECT_LT(apart(ink, c.textPrimary.toQColor()), 60) << ink.name().toStdString();
    }
}

TEST(VexoStyle, ScrollBarsAreThinRoundedHandlesWithoutArrowsThatLightenUnderThePointer)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(name(brightness));
        ThemedWindow window(brightness);
        const VexoColors &c = window.colors();
        QScrollBar *bar = window.area->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->width(), 10);
        QStyleOptionSlider option;
        // QScrollBar's own initStyleOption is protected, so the option is filled by hand from the
        // bar's public values. Range, page step and position together decide where the style
        // places the handle.
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.sliderPosition = option.sliderValue = bar->value();
        option.rect = bar->rect();
        QStyle *style = bar->style();
        EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar).isEmpty());
        EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar).isEmpty());
        const QRect handle = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        // The handle is centred in the 10 px bar: 2 px margin, 6 px handle, 2 px margin.
        EXPECT_EQ(handle.left(), 2);
        EXPECT_EQ(handle.width(), 6);
        EXPECT_EQ(handle.top(), 2);
        // A minimum length, not the proportional one: showing 160 of 2000 px on a 160 px bar would
        // give a handle of only about 13 px.
        EXPECT_GE(handle.height(), 24);

        // Drawn on a known ground: the handle's middle in its colour, its corner and the track clear.
        const auto paint = [&](bool hovered) {
            QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
            // Magenta stands out from the theme's colours, so any pixel still magenta after
            // painting was left untouched by the style.
            image.fill(Qt::magenta);
            QStyleOptionSlider state = option;
            if (hovered) {
                // Hover takes both settings: the mouse-over state and the slider as the active
                // part. The copy keeps the shared option idle for other calls.
                state.state |= QStyle::State_MouseOver;
                state.activeSubControls = QStyle::SC_ScrollBarSlider;
            }
            QPainter painter(&image);
            style->drawComplexControl(QStyle::CC_ScrollBar, &state, &painter, bar);
            return image;
        };
        const QImage idle = paint(false);
        EXPECT_EQ(idle.pixelColor(handle.center()).name(), c.borderStrong.toQColor().name());
        EXPECT_NE(idle.pixelColor(handle.topLeft()).name(), c.borderStrong.toQColor().name()) << "a rounded corner";
        // Column 5 is the middle of the bar, and 20 px below the handle is still within its
        // height, so this samples empty track.
        EXPECT_EQ(idle.pixelColor(5, handle.bottom() + 20).name(), QColor(Qt::magenta).name()) << "the track";
        EXPECT_EQ(idle.pixelColor(0, handle.center().y()).name(), QColor(Qt::magenta).name()) << "the margin";
        EXPECT_EQ(paint(true).pixelColor(handle.center()).name(), c.textDisabled.toQColor().name());

        // And as the window shows it: the handle over the area's own ground.
        const QImage shown = bar->grab().toImage();
        EXPECT_EQ(shown.pixelColor(handle.center()).name(), c.borderStrong.toQColor().name());
    }
}

TEST(VexoStyle, MenusAreElevatedRoundedPanelsWithTheThemesSelectionAndDisabledInk)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(name(brightness));
        ThemedWindow window(brightness);
        const VexoColors &c = window.colors();
        // Declared after the window and parented to it, so it is destroyed first and the window
        // never deletes an object on the stack.
        QMenu menu(window.root.get());
        QAction *first = menu.addAction(QStringLiteral("Copy"));
        menu.addSeparator();
        QAction *off = menu.addAction(QStringLiteral("Paste"));
        off->setEnabled(false);
        // popup() returns at once, whereas exec() would block the test until the menu closed.
        menu.popup(window.root->mapToGlobal(QPoint(40, 40)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        menu.setActiveAction(first);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.activeAction() == first; }));
        const QImage shot = menu.grab().toImage();
        const QRect chosen = menu.actionGeometry(first);
        const QRect disabledRow = menu.actionGeometry(off);
        const int midY = shot.height() / 2;
        EXPECT_EQ(shot.pixelColor(0, midY).name(), c.borderDefault.toQColor().name()) << "the border";
        EXPECT_EQ(shot.pixelColor(2, midY).name(), c.backgroundElevated.toQColor().name()) << "the panel";
        // The selection is a soft tint laid over the panel.
        const QColor selection = over(c.actionAccentSoft.toQColor(), c.backgroundElevated.toQColor());
        // Sampled 3 px from the row's right end, past the label. The small tolerance allows for
        // rounding when the tint is blended.
        EXPECT_LT(apart(shot.pixelColor(chosen.right() - 3, chosen.center().y()), selection), 4) << "the selected row";
        EXPECT_EQ(shot.pixelColor(disabledRow.right() - 3, disabledRow.center().y()).name(),
                  c.backgroundElevated.toQColor().name());
        const QColor disabledInk = strongestInk(shot, disabledRow, c.backgroundElevated.toQColor());
        EXPECT_LT(apart(disabledInk, c.textDisabled.toQColor()), 40) << disabledInk.name().toStdString();
        // The sides are trimmed so that the ends of the selection, where the panel may show
        // through, are not mistaken for ink, and the tint rather than the panel serves as
        // background.
        const QColor ink = strongestInk(shot, chosen.adjusted(6, 0, -6, 0), selection);
        EXPECT_LT(apart(ink, c.textPrimary.toQColor()), 60) << ink.name().toStdString();
        // The separator between them is a line in the border colour.
        const int gapY = (chosen.bottom() + disabledRow.top()) / 2;
        bool line = false;
        // The line may lie anywhere between the two rows, so every pixel row in the gap is tried.
        // If the rows touched, the loop would not run and the check would fail.
        for (int y = chosen.bottom() + 1; y < disabledRow.top(); ++y)
            line = line || shot.pixelColor(shot.width() / 2, y).name() == c.borderDefault.toQColor().name();
        EXPECT_TRUE(line) << "between " << chosen.bottom() << " and " << disabledRow.top() << " around " << gapY;
        menu.close();
    }
}

// The tip Qt shows for widget, once it is on screen.
QWidget *shownTip(QWidget *widget, const QString &text)
{
    // Passing the widget ties the tip to it, and so to the theme of its window.
    QToolTip::showText(widget->mapToGlobal(widget->rect().center()), text, widget);
    QWidget *tip = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // The tip's class is private to Qt, so it is looked up by class name among the top-level
        // widgets. After a timeout the result is null with a failure recorded, and the caller has
        // to check it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = w;
        return tip != nullptr;
    }));
    return tip;
}

void hideTip(QWidget *tip)
{
    // Qt may delete the tip while this waits; the guarded pointer then turns null instead of
    // dangling.
    QPointer<QWidget> shown(tip);
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull() || !shown->isVisible(); }));
    // Runs deletions still pending, so the next showing cannot pick up the old tip.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Qt builds a new tip each time one shows; every one takes the theme's small type, however the
// window that owns it hands its own font to its popups.
TEST(VexoStyle, ATooltipShownAgainKeepsTheSmallTypeAndItsSize)
{
    ThemedWindow window(VexoBrightness::light);
    const QFont small = window.scope->theme().textTheme.bodySmall.toFont();
    // If both sizes were equal, a tip that wrongly took the window's font would go unnoticed.
    ASSERT_NE(small.pixelSize(), window.root->font().pixelSize()) << "the window's own font differs";
    QSize first;
    // The first showing sets the reference size, and the second and third must match it; a font
    // applied late or only once would change the tip's size.
    for (int showing = 1; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        QWidget *tip = shownTip(window.field, QStringLiteral("Tip text"));
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->font().pixelSize(), small.pixelSize());
        EXPECT_EQ(tip->font().family(), small.family());
        if (showing == 1)
            first = tip->size();
        EXPECT_EQ(tip->size(), first);
        hideTip(tip);
    }
}

TEST(VexoStyle, TooltipsTakeTheInverseSurfaceOfTheirWindowsTheme)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(name(brightness));
        ThemedWindow window(brightness);
        const VexoColors &c = window.colors();
        // The field is named as the tip's widget, so the expected colours are those of this
        // window's theme.
        QToolTip::showText(window.root->mapToGlobal(QPoint(60, 60)), QStringLiteral("Tip text"), window.field);
        QPointer<QWidget> tip;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible())
                    tip = w;
            return !tip.isNull();
        }));
        const QImage shot = tip->grab().toImage();
        // One pixel in from the corner already has to show the fill, the same action colour that
        // the colour scheme uses as its inverse surface.
        EXPECT_EQ(shot.pixelColor(1, 1).name(), c.actionPrimary.toQColor().name());
        const QColor ink = strongestInk(shot, shot.rect(), c.actionPrimary.toQColor());
        EXPECT_LT(apart(ink, c.textInverse.toQColor()), 60) << ink.name().toStdString();
        QToolTip::hideText();
        // Waits for the tip to go, so the search in the next round cannot find one still painted
        // for the previous brightness.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tip.isNull() || !tip->isVisible(); }));
    }
}

} // namespace
