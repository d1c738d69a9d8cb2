/*
 * Opens the cancel-subscription dialog once per payment channel on one shown window and reads its
 * title, message and button label back from the panel. The expected texts come from the same
 * message facility the window's text scope uses, so both sides speak one language. Each pass then
 * leaves by the exit its case names and waits for the route's closed signal before the next dialog
 * opens.
 */
#include "i18n/message_facility.h"
#include "pages/settings/cancel_subscription_dialog.h"
#include "theme/vexo_theme.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Compares a label's whole text, so a message split over two labels or wrapped in extra words
// counts as absent.
bool showsText(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text() == text)
            return true;
    }
    return false;
}

// The dialog reads the window's language and names the steps of the channel the subscription was
// bought through; each of its ways out (close, confirm, the barrier) only closes it.
TEST(CancelSubscriptionDialogTest, EachChannelGetsItsOwnStepsAndEveryWayOutCloses)
{
    MessageFacility facility;
    // The locale is set before the texts are taken and before the scope is mounted, so the
    // expectations and the dialog both read en_US.
    facility.setCurrentLocaleName(QStringLiteral("en_US"));
    const S s = facility.current();
    QWidget window;
    window.resize(1000, 700);
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    new WindowTextsScope(&window, facility);
    window.show();

    enum class Exit { close, confirm, barrier };
    // Stripe with spaces around it and google in lower case still find their steps; a missing
    // channel and the unlisted PAYPAL both get the Alipay message.
    const struct
    {
        std::optional<QString> channel;
        QString message;
        Exit exit;
    } cases[] = {
        {QStringLiteral("WECHAT"), s.settingsSecurityCancelSubMessageWechat(), Exit::close},
        {QStringLiteral(" stripe "), s.settingsSecurityCancelSubMessageStripe(), Exit::confirm},
        {QStringLiteral("APPLE"), s.settingsSecurityCancelSubMessageApple(), Exit::barrier},
        {QStringLiteral("google"), s.settingsSecurityCancelSubMessageGoogle(), Exit::close},
        {std::nullopt, s.settingsSecurityCancelSubMessageAlipay(), Exit::confirm},
        {QStringLiteral("PAYPAL"), s.settingsSecurityCancelSubMessageAlipay(), Exit::close},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channel.value_or(QStringLiteral("<none>")).toStdString());
        // A guarded pointer, since closing may delete the route while the test still holds it.
        QPointer<VexoDialogRoute> route = showCancelSubscriptionBeforeDeleteDialog(&window, c.channel);
        ASSERT_TRUE(route);
        auto *panel = qobject_cast<VexoDesktopDialogPanel *>(route->content());
        ASSERT_TRUE(panel);
        EXPECT_TRUE(showsText(panel, s.settingsSecurityCancelSubTitle()));
        EXPECT_TRUE(showsText(panel, c.message));
        ASSERT_TRUE(panel->closeButton());
        ASSERT_TRUE(panel->primaryButton());
        EXPECT_EQ(panel->primaryButton()->label(), s.settingsSecurityCancelSubConfirm());
        bool closed = false;
        QObject::connect(route, &VexoDialogRoute::closed, &window, [&closed] { closed = true; });
        switch (c.exit) {
        case Exit::close:
            QTest::mouseClick(panel->closeButton(), Qt::LeftButton, {}, panel->closeButton()->rect().center());
            break;
        case Exit::confirm:
            QTest::mouseClick(panel->primaryButton(), Qt::LeftButton, {}, panel->primaryButton()->rect().center());
            break;
        case Exit::barrier:
            // The corner point lies on the route itself, outside the panel, so the click lands on
            // the barrier.
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
            break;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 2000));
        QTest::qWait(50);
    }
}

} // namespace
} // namespace vexo
