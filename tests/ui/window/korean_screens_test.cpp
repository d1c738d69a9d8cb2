// The sign-in page and the shell laid out with the Korean catalogue, light and dark: every one-line
// label and button is at least as wide as its Korean text, so nothing is cut off. Set
// VEXO_KOREAN_SNAPSHOT to a folder to keep the renders for a look.

#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "pages/shell/desktop_shell_page.h"
#include "providers/provider_container.h"
#include "tests/ui/auth/login_page_fixture.h"
#include "tests/ui/window/korean_fit_check.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::LoginPageFixture;
using vexo::test::koreanClippedTexts;
using vexo::test::saveKoreanShot;
using vexo::test::waitUntil;

namespace {

class KoreanScreens : public LoginPageFixture
{
protected:
    void SetUp() override
    {
        LoginPageFixture::SetUp();
        page.reset();
        AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QStringLiteral("ko"), QStringLiteral("KR")));
        ASSERT_EQ(messages.currentLocaleName(), "ko_KR");
    }

    // A window of the given brightness that reads the Korean catalogue.
    std::unique_ptr<QWidget> koreanWindow(VexoBrightness brightness)
    {
        auto window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        new WindowTextsScope(window.get(), messages); // owned by window
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        return window;
    }

    MessageFacility messages;
};

const char *koreanBrightnessName(VexoBrightness brightness)
{
    return brightness == VexoBrightness::light ? "light" : "dark";
}

} // namespace

TEST_F(KoreanScreens, SignInPageShowsEveryKoreanTextWhole)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(koreanBrightnessName(brightness));
        auto window = koreanWindow(brightness);
        DesktopLoginPage::Options options;
        options.shareHost = QStringLiteral("share.example.com");
        auto *signIn = new DesktopLoginPage(auth, state, options, window.get()); // owned by window
        window->layout()->addWidget(signIn);
        window->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(koreanClippedTexts(*window), QStringList());
        saveKoreanShot(*window, QStringLiteral("login_phone_") + koreanBrightnessName(brightness));

        signIn->setConsent(true);
        signIn->setPhone(phone);
        signIn->requestCode();
        ASSERT_TRUE(waitUntil([&] { return signIn->step() == DesktopLoginPage::Step::code; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(koreanClippedTexts(*window), QStringList());
        saveKoreanShot(*window, QStringLiteral("login_code_") + koreanBrightnessName(brightness));
    }
}

TEST_F(KoreanScreens, ShellShowsEveryKoreanTextWhole)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(koreanBrightnessName(brightness));
        ProviderContainer providers;
        auto window = koreanWindow(brightness);
        auto *shell = new DesktopShellPage(providers, window.get()); // owned by window
        window->layout()->addWidget(shell);
        window->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(koreanClippedTexts(*window), QStringList());
        saveKoreanShot(*window, QStringLiteral("shell_") + koreanBrightnessName(brightness));
        window.reset();
    }
}

// The check itself sees a text cut off by a fixed width, as a long translation in the fixed-width
// sidebar would be, and passes the same text given room.
TEST(KoreanScreensCheck, SeesATextCutOffByAFixedWidth)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("최근 대화 펼치기 및 사이드바 접기"), &window); // owned by window
    auto *button = new QPushButton(QStringLiteral("다시 시도하지 못했습니다"), &window); // owned by window
    layout->addWidget(label);
    layout->addWidget(button);
    label->setFixedWidth(40);
    button->setFixedWidth(40);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(koreanClippedTexts(window), QStringList({ label->text(), button->text() }));

    label->setMinimumWidth(0);
    label->setMaximumWidth(QWIDGETSIZE_MAX);
    button->setMinimumWidth(0);
    button->setMaximumWidth(QWIDGETSIZE_MAX);
    window.resize(800, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(koreanClippedTexts(window), QStringList());
}
