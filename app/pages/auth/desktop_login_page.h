#pragma once

#include "app/app_market.h"
#include "generated/l10n.h"
#include "utils/external_url.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;

namespace vexo {

class AuthService;
class DesktopProtocolBridge;
class OverseasSignInPanel;
struct AuthStepResult;
class SessionAuthStateNotifier;
class VexoButton;
class VexoCheckbox;
class VexoDevToolsUnlock;
class LoginEnvironmentPicker;
class VexoOtpField;
class VexoTextField;
class VexoTextLink;

// The sign-in page of this market: phone number, then the six-digit code. A brand pane on the left,
// the form on the right.
class DesktopLoginPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kResendSeconds = 60;
    static constexpr int kCodeLength = 6;
    static constexpr int kAuthContentWidth = 420;

    static constexpr int kPhoneLength = 11;

    struct Options
    {
        // The web front-end that serves the agreement pages: a host, or an origin with scheme and
        // port. Empty when none is configured; the links then say so.
        QString shareHost;
        QString languageTag = QStringLiteral("zh-CN");
        ExternalUrlLauncher launcher; // the desktop's browser when empty
        // The overseas market signs in by e-mail link, Google or Apple instead of a phone code.
        AppMarket market = resolveAppMarket();
        // Hands the browser sign-ins their callbacks; null: they are only checked every 2 s.
        DesktopProtocolBridge *bridge = nullptr;
        // While it is unlocked the page offers the backend environments; null: never.
        const VexoDevToolsUnlock *devTools = nullptr;
    };

    DesktopLoginPage(std::shared_ptr<AuthService> auth, SessionAuthStateNotifier *state, Options options,
                     QWidget *parent = nullptr);
    ~DesktopLoginPage() override;

    enum class Step { phone, code };
    [[nodiscard]] Step step() const;

    // The user's actions (the widgets call these; tests too).
    void setPhone(const QString &phone);
    void setConsent(bool agreed);
    void requestCode();
    void setCode(const QString &code);
    void resend();
    void changePhone();
    void openAgreement(const QString &slug);
    // One second of the resend countdown.
    void tickCountdown();

    // Why the user is here, when it was not their choice (the session expired); empty otherwise.
    [[nodiscard]] QString notice() const;
    [[nodiscard]] QString phoneError() const;
    [[nodiscard]] QString consentError() const;
    [[nodiscard]] QString codeError() const;
    [[nodiscard]] int countdown() const { return m_countdown; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] bool consent() const { return m_agreed; }
    [[nodiscard]] QString code() const { return m_codeValue; }
    // Null until a code has been sent, as is codeField().
    [[nodiscard]] QLineEdit *codeEditor() const;
    // Null until a code has been sent: the code step is built when it first shows.
    [[nodiscard]] VexoOtpField *codeField() const { return m_code; }
    [[nodiscard]] VexoCheckbox *consentBox() const { return m_consent; }
    [[nodiscard]] QTimer &countdownTimer() { return *m_timer; }
    // The overseas form; null in the other markets.
    [[nodiscard]] OverseasSignInPanel *overseasPanel() const { return m_overseas; }
    [[nodiscard]] LoginEnvironmentPicker *environmentPicker() const { return m_environmentPicker; }

signals:
    // A short warning, also shown as the window's toast.
    void toastRequested(const QString &text);

private:
    // A text the page shows about a step: a catalogue text, said again in the window's language
    // whenever that changes, or the server's own words, shown as they came. Empty: nothing shown.
    struct Message
    {
        QString (S::*key)() const = nullptr;
        QString verbatim;
        [[nodiscard]] QString in(const S &s) const { return key ? (s.*key)() : verbatim; }
    };

    QWidget *buildBrandPane(QWidget *parent);
    QWidget *buildPhoneStep();
    QWidget *buildCodeStep();
    // Adds the code step to the steps the first time it is needed.
    void ensureCodeStep();
    void setError(QLabel *label, Message message);
    // Every message on show, in the window's current language.
    void retranslateMessages();
    // A short warning as the window's toast (and toastRequested).
    void warn(const QString &text);
    void setCodeError(Message message);
    void syncCodeField();
    void updateResend();
    void startCountdown();
    void submitCode();
    // The window's texts (the page reads them at each use, so a language change reaches it).
    [[nodiscard]] S texts() const;
    // The server's message for a refused step where it gives one, the fallback otherwise; the
    // network text for a transport failure.
    [[nodiscard]] static Message failureMessage(const AuthStepResult &result, QString (S::*fallback)() const);

    std::shared_ptr<AuthService> m_auth;
    QPointer<SessionAuthStateNotifier> m_state;
    Options m_options;

    QStackedWidget *m_steps = nullptr;
    OverseasSignInPanel *m_overseas = nullptr;
    LoginEnvironmentPicker *m_environmentPicker = nullptr;
    QLabel *m_notice = nullptr;
    VexoTextField *m_phone = nullptr;
    QLabel *m_phoneError = nullptr;
    VexoCheckbox *m_consent = nullptr;
    QLabel *m_consentError = nullptr;
    VexoButton *m_getCode = nullptr;
    QLabel *m_sentTo = nullptr;
    VexoOtpField *m_code = nullptr;
    QString m_codeValue;
    Message m_codeError;
    QHash<QLabel *, Message> m_shown; // the labels' messages, all children of the page
    QLabel *m_codeStatus = nullptr;
    QLabel *m_countdownLabel = nullptr;
    VexoTextLink *m_resend = nullptr;
    std::unique_ptr<QTimer> m_timer;
    QString m_phoneNumber;
    QString m_sentToPhone; // the number the last code went to
    int m_countdown = 0;
    bool m_agreed = false;
    bool m_busy = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vexo
