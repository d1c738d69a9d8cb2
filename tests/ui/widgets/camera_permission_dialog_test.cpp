/*
 * Takes the camera permission dialog through confirming, cancelling and closing, and checks what
 * each does to its two callbacks and to the window. The rows of one table run in turn in the same
 * window: each opens the dialog, checks its texts, clicks one button, and then clears what is left
 * before the next row.
 */
#include "generated/l10n.h"
#include "tests/ui/widgets/overlay_test_support.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/business/camera_permission_dialog.h"

#include <QLabel>

using namespace vexo;

namespace {

class CameraPermissionDialogTest : public test::OverlayWindowTest
{
protected:
    // Joins the labels' texts so that a test can look for a title or body without knowing which
    // label holds it. The line breaks keep two labels from running together into a false match.
    QString panelText(VexoDialogRoute *route)
    {
        QStringList texts;
        for (const QLabel *label : route->findChildren<QLabel *>())
            texts << label->text();
        return texts.join(QLatin1Char('\n'));
    }
};

} // namespace

// The dialog names what the camera was wanted for; only its confirmation asks the desktop to open
// the camera settings, and a desktop without a settings program gets the tip instead.
TEST_F(CameraPermissionDialogTest, OnlyTheConfirmationOpensTheSettingsAndAFailureSaysHow)
{
    const S s;
    enum class How { confirm, cancel, close };
    struct Case
    {
        How how;
        bool settingsOpen;
        int expectedOpens;
        bool expectedOpened;
        bool expectedTip;
    };
    // The cancel and close rows have settings that would open, so their zero opens come from the
    // choice made and not from a failing desktop.
    const Case cases[] = {
        {How::confirm, true, 1, true, false},
        {How::confirm, false, 1, false, true},
        {How::cancel, true, 0, false, false},
        {How::close, true, 0, false, false},
    };
    for (const Case &c : cases) {
        // The tens digit is the way out and the units digit whether the settings open: cancelling
        // with working settings is traced as 11.
        SCOPED_TRACE(int(c.how) * 10 + int(c.settingsOpen));
        int opens = 0;
        // Stays empty until the dialog reports, so the comparison below also catches a result
        // callback that was not run.
        std::optional<bool> opened;
        VexoDialogRoute *route = showCameraPermissionDialog(
            &window, [](const S &t) { return t.cameraPurposeAvatar(); },
            [&] {
                ++opens;
                return c.settingsOpen;
            },
            [&](bool result) { opened = result; });
        ASSERT_TRUE(route);
        EXPECT_EQ(route->objectName(), QStringLiteral("cameraPermissionDialog"));
        auto *panel = qobject_cast<VexoDesktopDialogPanel *>(route->content());
        ASSERT_TRUE(panel);
        const QString text = panelText(route);
        EXPECT_TRUE(text.contains(s.cameraPermissionTitle())) << text.toStdString();
        EXPECT_TRUE(text.contains(s.cameraPermissionBody(s.cameraPurposeAvatar()))) << text.toStdString();
        EXPECT_EQ(panel->primaryButton()->label(), s.cameraPermissionOpenSettings());
        shoot(QStringLiteral("camera_permission_dialog"));
        switch (c.how) {
        case How::confirm: click(panel->primaryButton()); break;
        case How::cancel: click(panel->secondaryButton()); break;
        case How::close: click(panel->closeButton()); break;
        }
        settle();
        EXPECT_EQ(opens, c.expectedOpens);
        EXPECT_EQ(opened, std::optional<bool>(c.expectedOpened));
        bool tip = false;
        for (const QLabel *label : window.findChildren<QLabel *>())
            tip = tip || (label->isVisible() && label->text() == s.settingsPermissionOpenSettingsMessage());
        EXPECT_EQ(tip, c.expectedTip);
        // The next row shares this window: a tip left from the second row would still be found in
        // the third, which expects none.
        dismissAllVexoToasts(&window);
        settle();
        EXPECT_TRUE(window.findChildren<VexoDialogRoute *>().isEmpty());
    }
}
