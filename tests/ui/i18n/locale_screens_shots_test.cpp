// Pictures of the sign-in page and the shell in one interface language and both styles, written
// only when VEXO_LOCALE_SHOTS names a folder and VEXO_LOCALE_SHOTS_TAG a locale such as "id_ID"
// (for looking at how a catalogue's texts fit, not for comparing).

#include "generated/l10n.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "pages/shell/desktop_shell_page.h"
#include "providers/provider_container.h"
#include "tests/ui/auth/login_page_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"

#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

class LocaleScreensShots : public test::LoginPageFixture
{
protected:
    void SetUp() override
    {
        folder = qEnvironmentVariable("VEXO_LOCALE_SHOTS");
        tag = qEnvironmentVariable("VEXO_LOCALE_SHOTS_TAG");
        if (folder.isEmpty() || tag.size() < 5)
            GTEST_SKIP() << "VEXO_LOCALE_SHOTS or VEXO_LOCALE_SHOTS_TAG not set";
        QDir().mkpath(folder);
        S::load(facility, InterfaceLocale::fromSubtags(tag.section(QLatin1Char('_'), 0, 0), tag.section(QLatin1Char('_'), 1)));
        test::LoginPageFixture::SetUp();
    }

    // A window root that carries the locale's texts and the style, with room for one page.
    std::unique_ptr<QWidget> windowRoot(VexoBrightness brightness)
    {
        auto root = std::make_unique<QWidget>();
        root->resize(1280, 800);
        new WindowTextsScope(root.get(), facility); // owned by the root
        new VexoThemeScope(root.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        return root;
    }
    void save(QWidget *root, const QString &name, VexoBrightness brightness)
    {
        root->show();
        QCoreApplication::processEvents();
        QTest::qWait(300);
        const QString style = brightness == VexoBrightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        EXPECT_TRUE(root->grab().save(QDir(folder).filePath(tag + QLatin1Char('_') + name + QLatin1Char('_') + style
                                                            + QStringLiteral(".png"))));
    }

    QString folder;
    QString tag;
    MessageFacility facility;
};

TEST_F(LocaleScreensShots, SignInAndShellInBothStyles)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        auto signIn = windowRoot(brightness);
        DesktopLoginPage::Options options;
        options.shareHost = QStringLiteral("share.example.com");
        signIn->layout()->addWidget(new DesktopLoginPage(auth, state, options, signIn.get()));
        save(signIn.get(), QStringLiteral("signin"), brightness);

        ProviderContainer providers;
        auto shell = windowRoot(brightness);
        shell->layout()->addWidget(new DesktopShellPage(providers, shell.get()));
        save(shell.get(), QStringLiteral("shell"), brightness);
    }
}

} // namespace
} // namespace vexo
