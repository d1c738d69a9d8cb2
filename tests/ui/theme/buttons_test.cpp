/*
 * Checks the buttons, the text link and the spinner without a full window: controls are placed
 * under a small themed root, driven with synthetic clicks and enter events, and asked for the
 * opacity, colours and geometry they would draw with. A control answers taps only when it has a
 * handler, is enabled and is not loading, and many tests compare that state with its look. Taps
 * from all controls in a test go to one shared counter. The later tests cover layout, mirroring
 * and eliding, and make sure that refreshing a handler causes no needless repaints.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vexo;

namespace {

class ButtonTest : public ::testing::Test
{
protected:
    ButtonTest()
    {
        // The scope supplies the colours that controls under root resolve, and colors() reads the
        // same theme, so expected and drawn colours share one source.
        scope = new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        root.resize(400, 200);
        root.show();
    }
    const VexoColors &colors() const { return scope->theme().colors; }
    // Delivers the enter event synchronously, without moving the real pointer. No leave event
    // follows, so the control stays hovered unless it drops that state itself.
    static void hover(QWidget *w)
    {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(w, &enter);
    }

    QWidget root;
    VexoThemeScope *scope = nullptr;
    int taps = 0;
    // Captures the fixture, so every copy handed to a control raises the same counter.
    std::function<void()> tap = [this] { ++taps; };
};

TEST_F(ButtonTest, DisabledButtonIsDimmedAndIgnoresTaps)
{
    // A control on the stack is a child of root too. It is destroyed first and removes itself from
    // its parent, so root does not delete it a second time.
    VexoButton button("Save", {}, {}, &root);
    button.resize(120, 36);
    EXPECT_TRUE(button.isDisabled());
    EXPECT_EQ(button.stateOpacity(), 0.42);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(button.accessibleName(), "Save");
    // Sent while there is no handler. The final count of 1 shows that this click was dropped and
    // not kept for later.
    QTest::mouseClick(&button, Qt::LeftButton);
    button.setOnPressed(tap);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(ButtonTest, AButtonSwitchedOffAndRestyledTakesTapsAgainOnceSwitchedOn)
{
    // Owners switch a button off with setEnabled and restyle it while it is off (a spinner, a
    // label); switched on again, it must answer presses, not only look ready.
    VexoButton button("Apply", tap, {.variant = VexoButtonVariant::primary}, &root);
    button.resize(120, 36);
    button.show();
    button.setEnabled(false);
    // Starts from the current options, so setOptions changes just the edited fields and keeps the
    // primary variant.
    VexoButton::Options look = button.options();
    look.loading = true;
    button.setOptions(look);
    // Leaving the loading state must not make the button interactive while its owner still has it
    // switched off.
    look.loading = false;
    look.size = VexoControlSize::sm;
    button.setOptions(look);
    EXPECT_EQ(button.drawOpacity(), kVexoOpacityInactive);
    EXPECT_FALSE(button.isInteractive());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(taps, 0) << "off while its owner keeps it off";
    button.setEnabled(true);
    EXPECT_EQ(button.drawOpacity(), 1.0);
    EXPECT_TRUE(button.isInteractive());
    // Look, cursor and interactivity are checked separately because the button could regain one of
    // them without the others.
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(ButtonTest, LoadingShowsSpinnerInsteadOfLeadingIcon)
{
    VexoButton button("Send", tap, {}, &root);
    auto *icon = new VexoIcon(VexoIcons::assetPath("send-right"));
    button.setLeading(icon);
    EXPECT_EQ(button.leadingSlot(), icon);
    VexoButton::Options loading;
    loading.loading = true;
    button.setOptions(loading);
    // The spinner takes over the slot, but the icon object survives and is merely hidden, which is
    // why it can still be inspected below.
    EXPECT_NE(button.leadingSlot(), icon);
    EXPECT_NE(qobject_cast<VexoSpinner *>(button.leadingSlot()), nullptr);
    EXPECT_FALSE(icon->isVisible());
    // Loading dims the button exactly like a missing handler, and a tap is dropped although a
    // handler is set.
    EXPECT_EQ(button.stateOpacity(), 0.42);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    // The accessible name stays the label, so a screen reader still knows what the button does
    // while it is busy.
    EXPECT_EQ(button.accessibleName(), "Send");
    // A slot icon takes the slot's size and the button's foreground colour.
    EXPECT_EQ(icon->effectiveSize(), 16);
    EXPECT_EQ(icon->effectiveTint(), colors().textInverse);
}

TEST_F(ButtonTest, InactiveVariantIsFullOpacityAndIgnoresTaps)
{
    VexoButton::Options o;
    // This variant refuses taps even with a handler set. It shows that through its own palette
    // rather than through opacity, which stays at 1.0.
    o.variant = VexoButtonVariant::inactive;
    VexoButton button("Later", tap, o, &root);
    EXPECT_EQ(button.stateOpacity(), 1.0);
    const auto palette = VexoButton::resolvePalette(VexoButtonVariant::inactive, colors());
    EXPECT_EQ(palette.background, colors().backgroundInactive);
    EXPECT_EQ(palette.foreground, colors().textMeta);
    EXPECT_EQ(palette.border, colors().borderDefault);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
}

TEST_F(ButtonTest, GhostHoverFillsUnlessHoverBackgroundsAreOff)
{
    VexoButton::Options o;
    o.variant = VexoButtonVariant::ghost;
    // Allocated on the heap and owned by root, which deletes it at the end of the test.
    auto *button = new VexoButton("More", tap, o, &root);
    hover(button);
    EXPECT_EQ(button->hoverColor(), colors().actionAccentSoft);
    EXPECT_EQ(button->stateOpacity(), 1.0);
    // The switch is set on root and reaches the button below it at once, without a new enter
    // event. With the fill gone, the hover shows as opacity 0.88 instead.
    VexoHoverBackground::set(&root, false);
    EXPECT_FALSE(button->hoverColor().has_value());
    EXPECT_EQ(button->stateOpacity(), 0.88);

    // Created while hover fills are still off under root, so it too shows the hover by opacity.
    auto *primary = new VexoButton("Go", tap, {}, &root);
    hover(primary);
    EXPECT_EQ(primary->stateOpacity(), 0.88);
}

TEST_F(ButtonTest, EdgeLayoutCentresTheLabel)
{
    VexoButton::Options o;
    o.fullWidth = true;
    VexoButton button("Continue", tap, o, &root);
    EXPECT_FALSE(button.usesEdgeLayout()); // no accessories: an adjacent row
    auto *chevron = new VexoIcon(VexoIcons::assetPath("chevron-right"));
    button.setTrailing(chevron);
    button.resize(300, 36);
    button.show();
    EXPECT_TRUE(button.usesEdgeLayout());
    // The label is centred in the whole width of 300, not in the space the chevron leaves. The
    // tolerance of 1 covers rounding to whole pixels.
    EXPECT_NEAR(button.labelRect().center().x(), 150, 1);
    // QRect::right() is the last pixel inside the rectangle, so a 16 pixel inset in a width of 300
    // ends at 283.
    EXPECT_EQ(chevron->geometry().right(), 300 - 16 - 1);

    o.accessoryPlacement = VexoButtonAccessoryPlacement::adjacent;
    button.setOptions(o);
    EXPECT_FALSE(button.usesEdgeLayout());
    // Here the icon follows the label: right() + 1 is the first pixel after the label, and 8 is
    // the gap.
    EXPECT_EQ(chevron->geometry().left(), button.labelRect().right() + 1 + 8);
}

// Right-to-left text mirrors the row: the leading icon stands at the right of the label, the
// trailing one at its left, for either accessory placement.
TEST_F(ButtonTest, AccessoriesMirrorInRightToLeftText)
{
    for (const auto placement : {VexoButtonAccessoryPlacement::edge, VexoButtonAccessoryPlacement::adjacent}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            VexoButton::Options o;
            o.fullWidth = true;
            o.accessoryPlacement = placement;
            // The Arabic text is used for both directions, so the side of the icons must follow
            // the layout direction and not the script.
            VexoButton button(QStringLiteral("\u0625\u064a\u0642\u0627\u0641"), tap, o, &root);
            auto *lead = new VexoIcon(VexoIcons::assetPath("send-right"));
            auto *trail = new VexoIcon(VexoIcons::assetPath("chevron-right"));
            button.setLeading(lead);
            button.setTrailing(trail);
            button.resize(300, 36);
            button.show();
            // The direction changes after the button is laid out and shown, so the change itself
            // must place the icons again.
            button.setLayoutDirection(direction);
            // Read after the direction is set, since the label's box may move as well. The checks
            // below compare only the order from left to right, not exact gaps.
            const QRect label = button.labelRect();
            if (direction == Qt::LeftToRight) {
                EXPECT_LE(lead->geometry().right(), label.left());
                EXPECT_GE(trail->geometry().left(), label.right());
            } else {
                EXPECT_GE(lead->geometry().left(), label.right()) << "leading icon in right-to-left text";
                EXPECT_LE(trail->geometry().right(), label.left()) << "trailing icon in right-to-left text";
            }
        }
    }
}

// A label that fits is never elided: its box is at least the label's exact width, in any script and
// after the label changes on a shown button.
TEST_F(ButtonTest, ALabelThatFitsGetsItsWholeWidth)
{
    VexoButton::Options o;
    o.fullWidth = true;
    VexoButton button(QStringLiteral("OK"), tap, o, &root);
    button.resize(380, 44);
    button.show();
    // Short and long labels alternate, so a box kept from the previous label would be too narrow
    // for the next. The Thai text has combining marks, whose width is easily misjudged by counting
    // characters.
    for (const QString &label : {QStringLiteral("\u0e2a\u0e48\u0e07\u0e23\u0e2b\u0e31\u0e2a\u0e22\u0e37\u0e19\u0e22\u0e31\u0e19"),
                                 QStringLiteral("Kirim kode verifikasi"), QStringLiteral("Kirim kode"),
                                 QStringLiteral("\u0625\u0631\u0633\u0627\u0644 \u0631\u0645\u0632 \u0627\u0644\u062a\u062d\u0642\u0642"),
                                 QStringLiteral("G\u1eedi m\u00e3 x\u00e1c minh"), QStringLiteral("Send verification code")}) {
        button.setLabel(label);
        QCoreApplication::processEvents();
        // An elided label would differ from the full text. The button is 380 wide, so the
        // available space is no reason to shorten any of these.
        EXPECT_EQ(button.shownLabel(), label) << label.toStdString();
    }
}

TEST_F(ButtonTest, SizesPickHeightAndLabelRole)
{
    VexoButton::Options o;
    o.size = VexoControlSize::md;
    VexoButton md("x", tap, o, &root);
    EXPECT_EQ(md.labelVariant(), VexoTextVariant::body);
    // The height is fixed by the size alone: neither resize nor show has been called.
    EXPECT_EQ(md.height(), 44);
    o.size = VexoControlSize::sm;
    VexoButton sm("x", tap, o, &root);
    EXPECT_EQ(sm.labelVariant(), VexoTextVariant::label);
    EXPECT_EQ(sm.height(), 36);
    EXPECT_EQ(controlHeight(VexoControlSize::xs), 32);
    EXPECT_EQ(controlHeight(VexoControlSize::lg), 48);
}

TEST_F(ButtonTest, SelectedIconButtonKeepsItsFill)
{
    VexoIconButton::Options o;
    o.selected = true;
    VexoIconButton button(VexoIcons::assetPath("mic"), "语音", tap, o, &root);
    EXPECT_EQ(button.fillColor(), colors().actionAccentSoft);
    hover(&button);
    // Selection wins over hover, so the fill does not change when the pointer enters.
    EXPECT_EQ(button.fillColor(), colors().actionAccentSoft);
    EXPECT_EQ(button.selectedState(), true);
    EXPECT_EQ(button.size(), QSize(36, 36));
    o.selected = false;
    button.setOptions(o);
    // No leave event was sent after the hover above, so these are the colours after deselection
    // without the pointer having left.
    EXPECT_EQ(button.fillColor(), colors().backgroundSubtle);
    EXPECT_EQ(button.foregroundColor(), colors().textSecondary);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // An empty std::function counts as no handler and disables the button just like never setting
    // one.
    button.setOnPressed({});
    EXPECT_EQ(button.stateOpacity(), 0.42);
}

TEST_F(ButtonTest, TextLinkWithoutTapIsDimmedAndHoverSurvivesEnabling)
{
    VexoTextLink link("Retry", {}, {}, &root);
    EXPECT_EQ(link.stateOpacity(), 0.42);
    EXPECT_FALSE(link.isInteractive());
    hover(&link);
    // The link has seen the pointer enter but does not report a hover while it cannot be used. It
    // must remember the pointer, because setOnTap alone turns the hover on below.
    EXPECT_FALSE(link.hovered());
    link.setOnTap(tap);
    EXPECT_TRUE(link.hovered()); // no need to re-enter
    EXPECT_EQ(link.stateOpacity(), 0.88);
    EXPECT_EQ(link.text()->resolvedStyle().color, colors().actionAccent);
}

// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    // Installs itself on the widget, so counting starts at construction and earlier paints are
    // left out.
    explicit PaintCounter(QWidget *watched) { watched->installEventFilter(this); }
    // Returning false passes each event on, so the widget still paints normally while it is being
    // counted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// Pages hand every control its handler again on each refresh, several times a second while a
// recording runs: only a change of interactivity may repaint the control.
TEST_F(ButtonTest, HandingTheSameInteractivityAgainRepaintsNothing)
{
    struct Case
    {
        const char *name;
        // Receives both controls and the shared tap handler, and repeats what a page would do on
        // each refresh.
        std::function<void(VexoButton &, VexoIconButton &, const std::function<void()> &)> handAgain;
        bool repaints;
    };
    const std::vector<Case> cases{
        {"a new handler", [](VexoButton &b, VexoIconButton &i, const std::function<void()> &t) {
             // Wraps the handler in a new lambda each time. std::function objects cannot be
             // compared, so a control can only decide by whether a handler is set, not by whether
             // it is the same one.
             b.setOnPressed([t] { t(); });
             i.setOnPressed([t] { t(); });
         }, false},
        {"enabled again", [](VexoButton &b, VexoIconButton &i, const std::function<void()> &) {
             b.setEnabledFlag(true);
             i.setEnabledFlag(true);
         }, false},
        {"turned off", [](VexoButton &b, VexoIconButton &i, const std::function<void()> &) {
             // Handed over five times, but only the first removes interactivity. The check asks
             // for at least one paint and not for an exact number.
             b.setOnPressed({});
             i.setOnPressed({});
         }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VexoButton button("Pause", tap, {}, &root);
        button.setLeading(new VexoIcon(VexoIcons::assetPath("mic")));
        button.move(0, 0);
        button.show();
        VexoIconButton icon(VexoIcons::assetPath("mic"), "Mark", tap, {}, &root);
        // Kept away from the button, since Qt may repaint overlapping siblings together and so
        // spoil the counts.
        icon.move(200, 0);
        icon.show();
        // Flushes the first paints after showing, before the counters are attached; otherwise they
        // would be counted as caused by the handler.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        PaintCounter buttonPaints(&button);
        PaintCounter iconPaints(&icon);
        for (int refresh = 0; refresh < 5; ++refresh) {
            c.handAgain(button, icon, tap);
            // Qt merges pending update() calls into one paint event, so events are processed in
            // every round to let a needless repaint show up.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(buttonPaints.paints > 0, c.repaints) << buttonPaints.paints;
        EXPECT_EQ(iconPaints.paints > 0, c.repaints) << iconPaints.paints;
        if (!c.repaints) {
            QTest::mouseClick(&button, Qt::LeftButton);
            QTest::mouseClick(&icon, Qt::LeftButton);
        }
    }
    // The counter runs across all cases: two cases keep the controls interactive, and each clicks
    // both of them once, which gives 4.
    EXPECT_EQ(taps, 4); // the handlers handed last still answer
}

TEST(Spinner, RingGeometryFollowsSize)
{
    // The stroke grows in proportion to the size: 16 × 0.075 = 1.2 and 24 × 0.075 = 1.8.
    EXPECT_DOUBLE_EQ(VexoSpinner::strokeWidth(16), 1.2);
    // The radius scales the same way: 7.1 × 16 / 24 = 4.7333, so the tolerance is wider here
    // because the expected value is rounded.
    EXPECT_NEAR(VexoSpinner::ringRadius(16), 4.733, 1e-3);
    EXPECT_DOUBLE_EQ(VexoSpinner::strokeWidth(24), 1.8);
    EXPECT_NEAR(VexoSpinner::ringRadius(24), 7.1, 1e-9);
    VexoSpinner spinner;
    EXPECT_EQ(spinner.effectiveSize(), 16);
}

} // namespace
