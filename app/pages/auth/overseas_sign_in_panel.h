#pragma once

#include "pages/auth/web_sign_in_texts.h"
#include "utils/external_url.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;

namespace vexo {

class AuthService;
class Clock;
class ClockTimer;
class DesktopAppleOAuthService;
class DesktopGoogleOAuthService;
class DesktopProtocolBridge;
class EmailMagicLinkService;
class SessionAuthStateNotifier;
class VexoButton;
class VexoIconButton;
class VexoTextField;

// The overseas market's sign-in form: an e-mail link, or Google or Apple in the browser, with the
// legal line under the buttons; after a link is sent, its waiting, verified and expired steps.
class OverseasSignInPanel : public QWidget
{
    Q_OBJECT

public:
    struct Deps
    {
        std::shared_ptr<AuthService> auth;
        QPointer<SessionAuthStateNotifier> state;
        ExternalUrlLauncher launcher; // opens the provider's page
        DesktopProtocolBridge *bridge = nullptr;
        Clock *clock = nullptr; // the system clock when null
        std::function<void(const QString &slug)> openAgreement;
        std::function<void(const QString &text)> warn;
    };

    // A link to an address can be sent again this long after the server took the last one.
    static constexpr int kResendSeconds = 60;

    explicit OverseasSignInPanel(Deps deps, QWidget *parent = nullptr);
    ~OverseasSignInPanel() override;

    enum class Step { email, waiting, verified, expired };
    [[nodiscard]] Step step() const { return m_step; }

    // The user's actions (the widgets call these; tests too).
    void setEmail(const QString &email);
    void sendLink();
    void back();
    void signInWithGoogle();
    void signInWithApple();
    void clearEmail();

    // The error line under the form, in the window's current language; empty when none.
    [[nodiscard]] QString error() const;
    [[nodiscard]] QString stepTitle() const;
    [[nodiscard]] QString stepMessage() const;
    [[nodiscard]] QString legalLine() const;
    [[nodiscard]] bool isBusy() const { return m_running.has_value(); }
    // Whole seconds until a link may go to the address it last went to; 0 when it may now.
    [[nodiscard]] int resendSecondsLeft() const;
    [[nodiscard]] VexoTextField *emailField() const { return m_emailField; }
    [[nodiscard]] VexoIconButton *clearButton() const { return m_clear; }
    [[nodiscard]] VexoButton *resendButton() const { return m_resend; }
    [[nodiscard]] EmailMagicLinkService &emailService() { return *m_email; }
    [[nodiscard]] DesktopGoogleOAuthService &googleService() { return *m_google; }
    [[nodiscard]] DesktopAppleOAuthService &appleService() { return *m_apple; }

private:
    QWidget *buildEmailStep();
    QWidget *buildStatusStep();
    void showStep(Step step);
    void setError(WebSignInText text);
    void retranslate();
    void settle(WebSignInMethod method, const WebSignInOutcome &outcome);
    void cancelRunning();
    void linkSent();
    void updateResend();

    Deps m_deps;
    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<ClockTimer> m_resendTimer;
    std::unique_ptr<EmailMagicLinkService> m_email;
    std::unique_ptr<DesktopGoogleOAuthService> m_google;
    std::unique_ptr<DesktopAppleOAuthService> m_apple;
    QStackedWidget *m_steps = nullptr;
    VexoTextField *m_emailField = nullptr;
    VexoIconButton *m_clear = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_legal = nullptr;
    VexoButton *m_send = nullptr;
    VexoButton *m_googleButton = nullptr;
    VexoButton *m_appleButton = nullptr;
    QLabel *m_statusTitle = nullptr;
    QLabel *m_statusMessage = nullptr;
    VexoButton *m_resend = nullptr;
    VexoButton *m_back = nullptr;
    WebSignInText m_errorText;
    QString m_address;      // as typed
    QString m_sentAddress;  // the one the last link went to
    // The address the server last took a link for, and when.
    QString m_linkSentTo;
    std::optional<qint64> m_linkSentMs;
    std::optional<WebSignInMethod> m_running;
    Step m_step = Step::email;
};

} // namespace vexo
