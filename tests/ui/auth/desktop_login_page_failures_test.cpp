// What the sign-in page says when sending or resending the code fails: the server's own reason
// where it gives one, the catalogue's text otherwise, and never a retry that does not happen.

#include "i18n/message_facility.h"
#include "tests/support/test_catalogue.h"
#include "tests/ui/auth/login_page_fixture.h"
#include "widgets/base/vexo_otp_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QTest>

using namespace vexo;
using vexo::gateway::GatewayFault;
using vexo::test::LoginPageFixture;
using vexo::test::waitUntil;

namespace {

enum class Failure
{
    refusedWithReason, // the envelope names the reason
    refusedBlank,      // the envelope's message is blank
    gatewayGone,       // nothing listens any more
};

struct FailureCase
{
    const char *name;
    Failure failure;
    // The texts the page must show after a failed send and a failed resend; null: the server's message.
    QString (S::*sendText)() const;
    QString (S::*resendText)() const;
};

const QString kTooFrequentMessage = QStringLiteral("验证码发送过于频繁，请 60 秒后再试");

[[nodiscard]] QString shownText(QString (S::*getter)() const)
{
    return getter ? (S{}.*getter)() : kTooFrequentMessage;
}

class LoginFailureFixture : public LoginPageFixture
{
protected:
    // Makes the next send-code call fail the given way.
    void failNextSend(Failure failure)
    {
        if (failure == Failure::gatewayGone) {
            stopGateway();
            return;
        }
        GatewayFault fault;
        fault.method = QStringLiteral("POST");
        fault.path = captchaPath;
        fault.resCode = failure == Failure::refusedWithReason ? QStringLiteral("CAPTCHA_TOO_FREQUENT")
                                                              : QStringLiteral("SERVER_ERROR");
        fault.resMessage = failure == Failure::refusedWithReason ? kTooFrequentMessage : QStringLiteral("  ");
        gateway().addFault(fault);
    }
    // None of the texts that claim the page tries again by itself.
    static void expectNoRetryPromised(const QString &shown)
    {
        const S s;
        EXPECT_NE(shown, s.authErrorNetworkRetrying());
        EXPECT_NE(shown, s.authErrorSessionRetrying());
        EXPECT_FALSE(shown.contains(QStringLiteral("重试…")));
    }
    // Gives a page that would try again by itself the time to do so (it must not).
    static void settle() { QTest::qWait(1500); }
};

class LoginFailureTest : public LoginFailureFixture, public ::testing::WithParamInterface<FailureCase>
{
};

const FailureCase kFailureCases[] = {
    {"RefusedWithReason", Failure::refusedWithReason, nullptr, nullptr},
    {"RefusedBlank", Failure::refusedBlank, &S::commonErrorGeneric, &S::authErrorResendFailed},
    {"GatewayGone", Failure::gatewayGone, &S::connectivityOfflineBanner, &S::connectivityOfflineBanner},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Failures, LoginFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(LoginFailureTest, AFailedSendSaysWhyOnceAndStaysOnThePhoneStep)
{
    const FailureCase &c = GetParam();
    page->setPhone(phone);
    page->setConsent(true);
    failNextSend(c.failure);
    page->requestCode();
    ASSERT_TRUE(waitUntil([&] { return !page->phoneError().isEmpty(); }));
    settle();
    EXPECT_EQ(page->phoneError(), shownText(c.sendText));
    expectNoRetryPromised(page->phoneError());
    EXPECT_EQ(page->step(), DesktopLoginPage::Step::phone);
    EXPECT_FALSE(page->isBusy()) << "the user can ask again";
    if (c.failure == Failure::gatewayGone)
        return;
    EXPECT_EQ(requestsTo("POST", captchaPath), 1) << "the page sent again by itself";
    // Asking again is the user's choice, and works once the server agrees.
    page->requestCode();
    EXPECT_TRUE(waitUntil([&] { return page->step() == DesktopLoginPage::Step::code; }));
    EXPECT_EQ(requestsTo("POST", captchaPath), 2);
}

TEST_P(LoginFailureTest, AFailedResendSaysWhyUnderTheCodeAndLeavesResendOpen)
{
    const FailureCase &c = GetParam();
    goToCodeStep();
    for (int i = 0; i < DesktopLoginPage::kResendSeconds; ++i)
        page->tickCountdown();
    ASSERT_EQ(page->countdown(), 0);
    failNextSend(c.failure);
    page->resend();
    ASSERT_TRUE(waitUntil([&] { return !page->codeError().isEmpty(); }));
    settle();
    const QString expected = shownText(c.resendText);
    EXPECT_EQ(page->codeError(), expected);
    EXPECT_EQ(page->codeField()->options().errorText, expected);
    expectNoRetryPromised(page->codeError());
    EXPECT_EQ(page->step(), DesktopLoginPage::Step::code);
    EXPECT_EQ(page->countdown(), 0) << "no countdown for a code that was never sent";
    EXPECT_FALSE(page->countdownTimer().isActive());
    EXPECT_FALSE(page->isBusy());
    if (c.failure == Failure::gatewayGone)
        return;
    EXPECT_EQ(requestsTo("POST", captchaPath), 2) << "the page resent by itself";
    page->resend();
    EXPECT_TRUE(waitUntil([&] { return page->countdown() == DesktopLoginPage::kResendSeconds; }));
    EXPECT_EQ(requestsTo("POST", captchaPath), 3);
}

// The page's own texts come from its window's catalogue, not from the built-in defaults.
TEST_F(LoginFailureFixture, FallbackTextsAreTheWindowsLanguage)
{
    const TestCatalogue english(QStringLiteral("en_US"),
                                {{MessageKey::commonErrorGeneric, QStringLiteral("Something went wrong. Try again.")},
                                 {MessageKey::authErrorResendFailed, QStringLiteral("Couldn't resend the code.")},
                                 {MessageKey::authAgreementUnavailable, QStringLiteral("No agreement site is set up.")},
                                 {MessageKey::connectivityOfflineBanner, QStringLiteral("You're offline.")}});
    MessageFacility messages;
    english.registerIn(messages);
    messages.setCurrentLocaleName(QStringLiteral("en_US"));
    page.reset();
    QWidget window;
    new WindowTextsScope(&window, messages); // owned by window
    auto *signIn = new DesktopLoginPage(auth, state, DesktopLoginPage::Options{}, &window); // owned by window
    window.resize(1280, 800);
    window.show();

    signIn->setPhone(phone);
    signIn->setConsent(true);
    failNextSend(Failure::refusedBlank);
    signIn->requestCode();
    ASSERT_TRUE(waitUntil([&] { return !signIn->phoneError().isEmpty(); }));
    EXPECT_EQ(signIn->phoneError(), QStringLiteral("Something went wrong. Try again."));

    signIn->requestCode();
    ASSERT_TRUE(waitUntil([&] { return signIn->step() == DesktopLoginPage::Step::code; }));
    for (int i = 0; i < DesktopLoginPage::kResendSeconds; ++i)
        signIn->tickCountdown();
    failNextSend(Failure::refusedBlank);
    signIn->resend();
    ASSERT_TRUE(waitUntil([&] { return !signIn->codeError().isEmpty(); }));
    EXPECT_EQ(signIn->codeError(), QStringLiteral("Couldn't resend the code."));

    QStringList toasts;
    QObject::connect(signIn, &DesktopLoginPage::toastRequested, [&](const QString &t) { toasts << t; });
    signIn->openAgreement(QStringLiteral("user"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("No agreement site is set up.")});

    failNextSend(Failure::gatewayGone);
    signIn->resend();
    EXPECT_TRUE(waitUntil([&] { return signIn->codeError() == QStringLiteral("You're offline."); }));
}

// A failure already on show is said again in the window's new language when that changes; the
// server's own words stay as they came.
TEST_F(LoginFailureFixture, ShownFailuresFollowTheWindowsLanguage)
{
    const TestCatalogue english(QStringLiteral("en_US"),
                                {{MessageKey::meetingSessionExpired, QStringLiteral("Your session has expired.")},
                                 {MessageKey::authErrorInvalidPhone, QStringLiteral("Enter an 11-digit number.")},
                                 {MessageKey::authConsentRequired, QStringLiteral("Agree to the terms first.")},
                                 {MessageKey::authErrorIncorrectCode, QStringLiteral("Wrong code.")}});
    MessageFacility messages;
    english.registerIn(messages);
    messages.setCurrentLocaleName(QStringLiteral("zh_CN"));
    // The window opens on the sign-in page because the server dropped the session.
    goToCodeStep();
    page->setCode(pendingCode());
    ASSERT_TRUE(waitUntil([&] { return state->state().status == AuthStatus::signedIn; }));
    gateway().areaState<gateway::AccountState>().revokeTokens(auth->session()->userId, 5);
    QCoro::waitFor(state->refreshSession());
    ASSERT_EQ(state->state().status, AuthStatus::signedOut);
    page.reset();
    QWidget window;
    auto *scope = new WindowTextsScope(&window, messages); // owned by window
    auto *signIn = new DesktopLoginPage(auth, state, DesktopLoginPage::Options{}, &window); // owned by window
    window.resize(1280, 800);
    window.show();
    const auto switchTo = [&](const char *locale) {
        messages.setCurrentLocaleName(QString::fromLatin1(locale));
        scope->notifyChanged();
    };
    const S zh;

    ASSERT_EQ(signIn->notice(), zh.meetingSessionExpired());
    switchTo("en_US");
    EXPECT_EQ(signIn->notice(), QStringLiteral("Your session has expired."));
    switchTo("zh_CN");

    signIn->setConsent(true);
    signIn->setPhone(QStringLiteral("12345"));
    signIn->requestCode();
    ASSERT_EQ(signIn->phoneError(), zh.authErrorInvalidPhone());
    switchTo("en_US");
    EXPECT_EQ(signIn->phoneError(), QStringLiteral("Enter an 11-digit number."));
    switchTo("zh_CN");

    signIn->setPhone(phone);
    signIn->setConsent(false);
    signIn->requestCode();
    ASSERT_EQ(signIn->consentError(), zh.authConsentRequired());
    switchTo("en_US");
    EXPECT_EQ(signIn->consentError(), QStringLiteral("Agree to the terms first."));
    switchTo("zh_CN");

    signIn->setConsent(true);
    signIn->requestCode();
    ASSERT_TRUE(waitUntil([&] { return signIn->step() == DesktopLoginPage::Step::code; }));
    signIn->setCode(QStringLiteral("000000"));
    ASSERT_TRUE(waitUntil([&] { return !signIn->codeError().isEmpty(); }));
    ASSERT_EQ(signIn->codeError(), zh.authErrorIncorrectCode());
    switchTo("en_US");
    EXPECT_EQ(signIn->codeError(), QStringLiteral("Wrong code."));
    EXPECT_EQ(signIn->codeField()->options().errorText, QStringLiteral("Wrong code."));
    switchTo("zh_CN");

    // A refusal in the server's words is not the catalogue's to translate.
    for (int i = 0; i < DesktopLoginPage::kResendSeconds; ++i)
        signIn->tickCountdown();
    failNextSend(Failure::refusedWithReason);
    signIn->resend();
    ASSERT_TRUE(waitUntil([&] { return signIn->codeError() == kTooFrequentMessage; }));
    switchTo("en_US");
    EXPECT_EQ(signIn->codeError(), kTooFrequentMessage);
}
