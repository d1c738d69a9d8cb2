/*
 * Drives the desktop phone sign-in page against the fixture's gateway and checks both what the
 * user sees and what reaches the server. A sign-in runs from consent and phone number, through a
 * POST to the captcha path, to the code step, where the sixth digit posts to the tokens path and
 * the shared auth state turns signed in. Server replies come in through the event loop, so tests
 * wait on a condition before reading their effect, while checks made on the page itself are read
 * at once. The two plain tests at the top cover the phone rule and the agreement address without a
 * page.
 */
#include "network/auth_session_requirement.h"
#include "services/auth/auth_phone_rules.h"
#include "tests/ui/auth/login_page_fixture.h"
#include "utils/protocol_agreement.h"

#include "i18n/messages_all.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_otp_field.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QLabel>
#include <QTextLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vexo;
using vexo::gateway::AccountState;
using vexo::test::LoginPageFixture;
using vexo::test::waitUntil;

TEST(ChinaMobileRule, ElevenDigitsStartingWithOneThenThreeToNine)
{
    // The bad rows differ from a good number in one way: second digit 2, first digit 2, ten
    // digits, twelve digits, a trailing letter, nothing at all, a country code, a leading space.
    // The last two show that the rule neither strips a prefix nor trims, so callers must pass the
    // bare number.
    const struct
    {
        const char *phone;
        bool valid;
    } cases[] = {
        {"13800138000", true},  {"19912345678", true},  {"12800138000", false}, {"23800138000", false},
        {"1380013800", false},  {"138001380000", false}, {"1380013800a", false}, {"", false},
        {"+8613800138000", false}, {" 13800138000", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isValidChinaMobile(QString::fromLatin1(c.phone)), c.valid) << c.phone;
}

TEST(ProtocolAgreementUrl, SlugLanguageAndDomesticEnvironment)
{
    // A bare host gets https in front of it.
    EXPECT_EQ(protocolAgreementUrl("share.example.com", "privacy", "zh-CN").toString(),
              QStringLiteral("https://share.example.com/share/agreement/privacy?environment=domestic&lang=zh-CN"));
    // A host that already names its scheme keeps it, port included, and its trailing slash is not
    // doubled before the path.
    EXPECT_EQ(protocolAgreementUrl("http://127.0.0.1:9/", "user", "en").toString(),
              QStringLiteral("http://127.0.0.1:9/share/agreement/user?environment=domestic&lang=en"));
}

// In an Arabic window the code step's "sent to" line keeps the phone number as one left-to-right
// run: "+86" first, then the digits, with the Arabic words to its right. Bare in the right-to-left
// line, the country code and the number changed places.
TEST_F(LoginPageFixture, TheSentToLineReadsThePhoneNumberLeftToRightInArabic)
{
    // The locale, the direction and the texts scope are in place before the code step is entered,
    // so the line is judged in the state an Arabic window would show it.
    MessageFacility texts;
    ASSERT_TRUE(intl::initializeMessages(texts, QStringLiteral("ar_AE")));
    texts.setCurrentLocaleName(QStringLiteral("ar_AE"));
    page->setLayoutDirection(Qt::RightToLeft);
    new WindowTextsScope(page.get(), texts); // owned by the page
    goToCodeStep();

    // The label has no name to look it up by, so it is found by the phone number in its text; if
    // several labels held the number, the last one found would be used.
    QLabel *sentTo = nullptr;
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->text().contains(phone))
            sentTo = label;
    ASSERT_TRUE(sentTo);
    const QString shown = sentTo->text();
    const qsizetype number = shown.indexOf(phone);
    // The search for "86" can't stop inside the number, because 13800138000 has no 8 followed by a
    // 6.
    const qsizetype code = shown.indexOf(QStringLiteral("86"));
    ASSERT_GE(code, 0);

    // The text is laid out again here with the label's own font and direction, since a QLabel does
    // not tell where a character is drawn. The very large width keeps it on one line, so one
    // QTextLine answers for all the positions asked below.
    QTextLayout layout(shown, sentTo->font());
    QTextOption option;
    option.setTextDirection(sentTo->layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(10000);
    layout.endLayout();
    // Cursor places inside a run, where the run's own direction alone decides them.
    const auto x = [&](qsizetype position) { return line.cursorToX(int(position)); };
    // Within the number a later digit lies further right, which is what a left-to-right run means.
    EXPECT_LT(x(number + 1), x(number + 6)) << shown.toStdString();
    // The country code lies left of the number.
    EXPECT_LT(x(code + 1), x(number + 1)) << shown.toStdString();
    // Position 1 is in the opening words; in a right-to-left line these start at the right edge,
    // so they must lie right of the last digit.
    EXPECT_GT(x(1), x(number + phone.size() - 1)) << shown.toStdString();
}

TEST_F(LoginPageFixture, InvalidPhoneShowsTheRedLineAndSendsNothing)
{
    // Consent is given first, so a missing tick can't be the reason that nothing is sent.
    page->setConsent(true);
    page->setPhone(QStringLiteral("12345"));
    page->requestCode();
    EXPECT_EQ(page->phoneError(), S{}.authErrorInvalidPhone());
    EXPECT_EQ(requestsTo("POST", captchaPath), 0);
    page->setPhone(phone); // editing clears the line
    EXPECT_TRUE(page->phoneError().isEmpty());
}

// Tab from the consent box lands on the agreement's first link, then the next; the text as a whole
// was a stop of its own before the first link, one that shows nothing.
TEST_F(LoginPageFixture, TabFromTheConsentBoxLandsOnTheAgreementsFirstLink)
{
    // Qt gives keyboard focus only inside the active window, so the focus checks below would fail
    // if they ran before the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    auto *consent = page->findChild<QWidget *>(QStringLiteral("authConsentBox"));
    auto *agreement = page->findChild<QLabel *>(QStringLiteral("authConsentText"));
    ASSERT_TRUE(consent && agreement);
    consent->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(consent->hasFocus());

    // The key goes to whichever widget holds the focus, as a real key press would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), agreement);
    // A QLabel selects the text of the link that has keyboard focus, so the selected text tells
    // which link Tab reached.
    EXPECT_EQ(agreement->selectedText(), S{}.authProtocolTerms());
    // The second Tab moves between links inside the same label, so the focus widget stays the same
    // and only the selection changes.
    QTest::keyClick(agreement, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), agreement);
    EXPECT_EQ(agreement->selectedText(), S{}.authProtocolPrivacy());
}

TEST_F(LoginPageFixture, UntickedConsentBlocksTheCodeUntilToggled)
{
    QStringList toasts;
    // The toast text is collected through the signal, so the test can compare it with the red
    // line: both carry the same message.
    QObject::connect(page.get(), &DesktopLoginPage::toastRequested, [&](const QString &t) { toasts << t; });
    page->setPhone(phone);
    page->requestCode();
    EXPECT_EQ(page->consentError(), S{}.authConsentRequired());
    EXPECT_EQ(toasts, QStringList{S{}.authConsentRequired()});
    EXPECT_EQ(requestsTo("POST", captchaPath), 0);
    page->setConsent(true);
    EXPECT_TRUE(page->consentError().isEmpty());
    // The phone number is still in place from the first try, so the tick is the only thing that
    // changed. One POST in the log after this shows that the blocked try was dropped and not sent
    // later.
    page->requestCode();
    EXPECT_TRUE(waitUntil([&] { return page->step() == DesktopLoginPage::Step::code; }));
    EXPECT_EQ(requestsTo("POST", captchaPath), 1);
}

TEST_F(LoginPageFixture, SixthDigitSignsInOnceAndTheWindowIsSignedIn)
{
    goToCodeStep();
    const QString code = pendingCode();
    // Five digits are one short of a full code and must not reach the server.
    page->setCode(code.left(5));
    EXPECT_EQ(requestsTo("POST", tokensPath), 0);
    page->setCode(code);
    // No event loop runs between these two calls, so the reply to the first can't have arrived
    // yet. The page itself has to ignore the repeat, or the token count below would be 2.
    page->setCode(code); // reported twice while the first is under way
    EXPECT_TRUE(waitUntil([&] { return state->state().status == AuthStatus::signedIn; }));
    EXPECT_EQ(requestsTo("POST", tokensPath), 1);
    // Being signed in also means that the HTTP layer now carries the user's credentials in its
    // headers, not just that the state has changed.
    EXPECT_TRUE(AuthSessionRequirement::hasUserCredentials(context->http().syncHeaders()));
}

TEST_F(LoginPageFixture, WrongCodeClearsTheFieldShowsTheErrorAndRefocuses)
{
    goToCodeStep();
    // The code is chosen to differ from the pending one: if that is 000000 the test types 111111,
    // otherwise 000000.
    const QString wrong = pendingCode() == "000000" ? "111111" : "000000";
    page->setCode(wrong);
    EXPECT_TRUE(waitUntil([&] { return !page->codeError().isEmpty(); }));
    EXPECT_EQ(page->codeError(), S{}.authErrorIncorrectCode());
    EXPECT_EQ(page->codeField()->options().errorText, S{}.authErrorIncorrectCode());
    EXPECT_TRUE(page->codeEditor()->text().isEmpty());
    // Focus may return a little after the error is shown, so it is waited for and not read at
    // once.
    EXPECT_TRUE(waitUntil([&] { return page->codeEditor()->hasFocus(); }));
    EXPECT_EQ(state->state().status, AuthStatus::signedOut);
    // The next digit takes the error away.
    QTest::keyClicks(page->codeEditor(), "1");
    EXPECT_TRUE(page->codeError().isEmpty());
    EXPECT_EQ(page->code(), QStringLiteral("1"));
}

// The kit's controls on the page are the ones the user drives: the box, the six cells, typing.
TEST_F(LoginPageFixture, TickingTheBoxAndTypingTheCodeSignsIn)
{
    VexoCheckbox *box = page->consentBox();
    EXPECT_EQ(box->options().size, VexoCheckboxSize::auth);
    EXPECT_EQ(box->accessibleName(), S{}.authConsentFull());
    // The click lands 2 pixels in from the left edge at half height, so it does not depend on how
    // wide the control is.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, box->height() / 2));
    EXPECT_TRUE(page->consent());
    EXPECT_TRUE(box->options().value);
    page->setPhone(phone);
    page->requestCode();
    ASSERT_TRUE(waitUntil([&] { return page->step() == DesktopLoginPage::Step::code; }));

    VexoOtpField *field = page->codeField();
    EXPECT_TRUE(field->options().authLayout);
    EXPECT_EQ(field->options().length, 6);
    EXPECT_EQ(field->cellSize(), QSizeF(50, 58));
    // Six cells of 50 take 300 of the 360, which leaves 60 for the five gaps, or 12 for each when
    // they are equal.
    EXPECT_EQ(field->cells()->width(), 360);
    const QString code = pendingCode();
    field->editor()->setFocus();
    QTest::keyClicks(field->editor(), code.left(5) + "x"); // a letter never lands in the code
    EXPECT_EQ(page->code(), code.left(5));
    EXPECT_EQ(requestsTo("POST", tokensPath), 0);
    // The sixth digit alone sends the code; no button is pressed.
    QTest::keyClicks(field->editor(), code.right(1));
    EXPECT_TRUE(waitUntil([&] { return state->state().status == AuthStatus::signedIn; }));
    EXPECT_EQ(requestsTo("POST", tokensPath), 1);
}

TEST_F(LoginPageFixture, UntickedConsentShowsAWarningToast)
{
    page->setPhone(phone);
    page->requestCode();
    // Toasts are counted per window, so the registry is asked for the one that belongs to the
    // page's window.
    EXPECT_EQ(VexoToastRegistry::of(page->window()).activeCount(), 1);
    // Ticking and unticking the box clears the red line; a second try shows it again.
    page->setConsent(true);
    // The phone number and the missing tick are now as they were before the first try, but the
    // error is gone.
    page->setConsent(false);
    EXPECT_TRUE(page->consentError().isEmpty());
    page->requestCode();
    EXPECT_EQ(page->consentError(), S{}.authConsentRequired());
}

TEST_F(LoginPageFixture, ResendWaitsSixtySeconds)
{
    goToCodeStep();
    EXPECT_EQ(page->countdown(), 60);
    EXPECT_TRUE(page->countdownTimer().isActive());
    // A resend during the countdown does nothing: the one POST in the log is from entering the
    // code step.
    page->resend();
    EXPECT_EQ(requestsTo("POST", captchaPath), 1);
    // The ticks are made by hand, so the test need not wait a minute. The loop never returns to
    // the event loop, so the real timer can't add a tick of its own: 60 ticks take 60 exactly to
    // 0, where the timer stops.
    for (int i = 0; i < 60; ++i)
        page->tickCountdown();
    EXPECT_EQ(page->countdown(), 0);
    EXPECT_FALSE(page->countdownTimer().isActive());
    page->resend();
    EXPECT_TRUE(waitUntil([&] { return requestsTo("POST", captchaPath) == 2; }));
    // The gateway logs the request before the page has handled the reply, so the restarted
    // countdown needs a wait of its own.
    EXPECT_TRUE(waitUntil([&] { return page->countdown() == 60; }));
}

TEST_F(LoginPageFixture, AgreementLinksOpenTheSharePages)
{
    // The fixture's launcher records the address in the opened list, so no browser starts.
    page->openAgreement(QStringLiteral("user"));
    page->openAgreement(QStringLiteral("record"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].path(), QStringLiteral("/share/agreement/user"));
    EXPECT_EQ(opened[1].path(), QStringLiteral("/share/agreement/record"));
}

// Both steps in both brightnesses lay out without overlap: the cell row fits the form pane and the
// agreement line wraps inside it. Set VEXO_LOGIN_SNAPSHOT to a folder to keep the renders.
TEST_F(LoginPageFixture, BothStepsFitTheFormPaneInLightAndDark)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        // The previous page goes before the next is built, so one sign-in page at a time uses the
        // shared auth service and state.
        page.reset();
        DesktopLoginPage::Options options;
        options.shareHost = QStringLiteral("share.example.com");
        page = std::make_unique<DesktopLoginPage>(auth, state, options);
        new VexoThemeScope(page.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        page->resize(1280, 800);
        page->show();
        // Pending layout work has to run first, or the geometry read below could be that of an
        // unfinished layout.
        QCoreApplication::processEvents();
        const QString name = brightness == VexoBrightness::light ? "light" : "dark";
        const auto save = [&](const QString &step) {
            const QByteArray dir = qgetenv("VEXO_LOGIN_SNAPSHOT");
            if (!dir.isEmpty())
                page->grab().save(QString::fromLocal8Bit(dir) + "/login_" + step + "_" + name + ".png");
        };
        auto *form = page->findChild<QWidget *>(QStringLiteral("authFormPane"));
        ASSERT_TRUE(form);
        // The pane and the widgets sit at different depths, so both rectangles are mapped to the
        // page's coordinates before they are compared.
        const QRect formRect(form->mapTo(page.get(), QPoint(0, 0)), form->size());
        const auto inside = [&](QWidget *w) {
            return formRect.contains(QRect(w->mapTo(page.get(), QPoint(0, 0)), w->size()));
        };
        EXPECT_TRUE(inside(page->consentBox())) << name.toStdString();
        save(QStringLiteral("phone"));
        page->setConsent(true);
        page->setPhone(phone);
        page->requestCode();
        ASSERT_TRUE(waitUntil([&] { return page->step() == DesktopLoginPage::Step::code; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(inside(page->codeField()->cells())) << name.toStdString();
        // Two digits show a partly filled row in the render without sending anything.
        page->setCode(QStringLiteral("12"));
        save(QStringLiteral("code"));
        // A full code that can't match brings up the error line, the tallest state of this step
        // that is checked here.
        page->setCode(pendingCode() == "000000" ? "111111" : "000000");
        ASSERT_TRUE(waitUntil([&] { return !page->codeError().isEmpty(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(inside(page->codeField()->errorLabel())) << name.toStdString();
        save(QStringLiteral("code_error"));
        page->changePhone();
    }
}

TEST_F(LoginPageFixture, AnExpiredSessionIsNamedOnTheSignInPage)
{
    EXPECT_TRUE(page->notice().isEmpty()) << "a first sign-in is no expiry";
    goToCodeStep();
    page->setCode(pendingCode());
    ASSERT_TRUE(waitUntil([&] { return state->state().status == AuthStatus::signedIn; }));

    // The server revokes the session; the next check drops the window to the sign-in page.
    gateway().areaState<AccountState>().revokeTokens(auth->session()->userId, 5);
    // The check has to finish before the state is read; it is this check, not the revocation, that
    // turns the window signed out.
    QCoro::waitFor(state->refreshSession());
    ASSERT_EQ(state->state().status, AuthStatus::signedOut);
    DesktopLoginPage::Options options;
    // The new page shares the auth state with the old one, and that is how it knows that a session
    // was lost.
    page = std::make_unique<DesktopLoginPage>(auth, state, options);
    page->show();
    EXPECT_EQ(page->notice(), QStringLiteral("登录状态已失效，请重新登录。"));
    page->setPhone(phone); // starting again puts it away
    EXPECT_TRUE(page->notice().isEmpty());
}

// The stand-in signs new users in without a nickname: the shell then shows the fallback name
// (avatar "V"), not the account number.
TEST_F(LoginPageFixture, ANewUserWithoutANicknameIsShownByTheFallbackName)
{
    goToCodeStep();
    page->setCode(pendingCode());
    ASSERT_TRUE(waitUntil([&] { return state->state().status == AuthStatus::signedIn; }));
    // The session is an optional, so it must be known to hold a value before the lines below look
    // inside.
    ASSERT_TRUE(auth->session().has_value());
    EXPECT_FALSE(auth->session()->userNickname.has_value());
    // The account has no nickname, yet the display name is not empty: the fallback is made on the
    // client.
    EXPECT_EQ(auth->session()->displayName(), QStringLiteral("Vexo_User"));
}
