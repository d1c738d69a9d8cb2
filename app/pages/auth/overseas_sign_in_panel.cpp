/*
 * Runs three ways of signing in, by e-mailed link, Google or Apple, behind one form and one status
 * page. A press cancels whatever is running, records the new method in m_running and starts a
 * coroutine that waits for the service and hands the outcome to settle(). The e-mail service also
 * signals when it starts waiting, which moves the panel to the waiting step and begins the resend
 * countdown. State lives in m_step, m_running, m_errorText and the link fields, and retranslate()
 * redraws labels from them, so a change of state is followed by a call to it.
 */
#include "pages/auth/overseas_sign_in_panel.h"

#include "common/clock.h"
#include "i18n/word_separator.h"
#include "services/auth/auth_service.h"
#include "services/auth/desktop_apple_oauth_service.h"
#include "services/auth/desktop_google_oauth_service.h"
#include "services/auth/email_magic_link_service.h"
#include "services/auth/session_auth_state_notifier.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"

#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

// Labels start empty; their text comes from a language binding or from retranslate().
VexoText *panelText(VexoTextVariant variant, QWidget *parent, VexoTextTone tone = VexoTextTone::primary,
               VexoTextWeight weight = VexoTextWeight::regular)
{
    VexoText::Options options;
    options.variant = variant;
    options.tone = tone;
    options.weight = weight;
    auto *label = new VexoText(QString(), options, parent);
    label->setWordWrap(true);
    return label;
}

// One "@" between a local part and a dotted domain, no blanks: enough to catch a slip before the
// server is asked, which has the last word.
bool isPlausibleEmail(const QString &address)
{
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s.]+$"));
    return shape.match(address).hasMatch();
}

// The slug becomes the href, which is what linkActivated later hands to openAgreement. The three
// values go in with one arg() call, so a "%1" inside a translated label is not taken for a
// placeholder.
QString legalLinkHtml(const QString &label, const QString &slug, const QString &color)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none; font-weight:500\">%3</a>")
        .arg(slug, color, label.toHtmlEscaped());
}

// The legal line's pieces and links in order; the full stop after the privacy link is the page's.
QString legalHtml(const S &s, const QString &color)
{
    // A null slug marks plain text. An empty color turns the links off as well, which is how
    // legalLine() gets the wording without anchors.
    const std::pair<QString, const char *> parts[] = {
        {s.authLegalContinuePrefix(), nullptr}, {s.authProtocolTermsShort(), "user"}, {s.authConsentAnd(), nullptr},
        {s.authProtocolPrivacy(), "privacy"},   {QStringLiteral("."), nullptr},      {s.authLegalBiometricLink(), "record"},
        {s.authLegalBiometricSuffix(), nullptr}};
    QString html;
    QString previous;
    for (const auto &[part, link] : parts) {
        // The full stop sits tight against the link before it; other gaps depend on the two
        // neighbouring pieces, so previous holds the raw text, not the HTML.
        const QString gap = part == QLatin1String(".") ? QString() : wordSeparator(previous, part);
        html += gap + (link && !color.isEmpty() ? legalLinkHtml(part, QLatin1String(link), color) : part.toHtmlEscaped());
        previous = part;
    }
    return html;
}

} // namespace

OverseasSignInPanel::OverseasSignInPanel(Deps deps, QWidget *parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("overseasSignInPanel"));
    // The clock has to be settled before the timer and the services below are made from it. The
    // panel's own clock is declared ahead of them in the class, so it is destroyed after them.
    if (!m_deps.clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_deps.clock = m_ownClock.get();
    }
    m_resendTimer = m_deps.clock->createTimer();
    DesktopWebSignIn::Deps services{m_deps.auth, m_deps.clock, m_deps.launcher, m_deps.bridge};
    m_email = std::make_unique<EmailMagicLinkService>(services);
    m_google = std::make_unique<DesktopGoogleOAuthService>(services);
    m_apple = std::make_unique<DesktopAppleOAuthService>(services);
    // Fires while signIn() is still pending, so m_running stays set to e-mail through the waiting
    // step.
    connect(m_email.get(), &DesktopWebSignIn::waiting, this, [this] { linkSent(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_steps = new QStackedWidget(this);
    // The order matters: showStep() uses index 0 for the form and 1 for the status page.
    m_steps->addWidget(buildEmailStep());
    m_steps->addWidget(buildStatusStep());
    layout->addWidget(m_steps);
    followWindowTexts(this, [this] { retranslate(); });
    // Writes to widgets of both pages, so it has to come after both are built.
    retranslate();
}

OverseasSignInPanel::~OverseasSignInPanel()
{
    // Stops pending attempts while the members are still whole. A coroutine that resumes with a
    // canceled outcome gets no further than the first test in settle().
    cancelRunning();
}

// Texts that depend on the language alone are bound here, next to their widgets; those that also
// depend on the panel's state are left to retranslate().
QWidget *OverseasSignInPanel::buildEmailStep()
{
    auto *step = new QWidget(this);
    auto *layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *title = panelText(VexoTextVariant::title, step, VexoTextTone::primary, VexoTextWeight::semibold);
    bindWindowTexts(title, [title](const S &s) { title->setText(s.authGetStarted()); });
    layout->addWidget(title);
    auto *subtitle = panelText(VexoTextVariant::body, step, VexoTextTone::secondary);
    bindWindowTexts(subtitle, [subtitle](const S &s) { subtitle->setText(s.authGetStartedSubtitle()); });
    layout->addWidget(subtitle);
    layout->addSpacing(12);

    VexoTextField::Options field;
    field.size = VexoTextFieldSize::auth;
    field.autofocus = true;
    m_emailField = new VexoTextField(field, step);
    m_emailField->setObjectName(QStringLiteral("authEmailField"));
    VexoIconButton::Options clear;
    clear.size = VexoControlSize::xs;
    m_clear = new VexoIconButton(QStringLiteral("assets/icons/vexo/close.svg"), QString(), [this] { clearEmail(); },
                                 clear, m_emailField);
    m_clear->setObjectName(QStringLiteral("authClearEmail"));
    m_clear->hide();
    m_emailField->setSuffix(m_clear);
    bindWindowTexts(m_clear, [this](const S &s) { m_clear->setSemanticLabel(s.authClearEmail()); });
    // The address is kept trimmed, while the clear button goes by the raw text: a field holding
    // just blanks still offers it, though the address is empty. Typing also drops the last error,
    // which was about the old text.
    m_emailField->setOnChanged([this](const QString &value) {
        m_address = value.trimmed();
        m_clear->setVisible(!value.isEmpty());
        setError({});
    });
    m_emailField->setOnSubmitted([this](const QString &) { sendLink(); });
    layout->addWidget(m_emailField);
    m_error = panelText(VexoTextVariant::caption, step, VexoTextTone::danger);
    m_error->setObjectName(QStringLiteral("authEmailError"));
    m_error->hide();
    layout->addWidget(m_error);

    VexoButton::Options primary;
    primary.size = VexoControlSize::lg;
    primary.fullWidth = true;
    m_send = new VexoButton(QString(), [this] { sendLink(); }, primary, step);
    m_send->setObjectName(QStringLiteral("authSendLinkButton"));
    layout->addWidget(m_send);

    auto *orLine = panelText(VexoTextVariant::caption, step, VexoTextTone::meta);
    orLine->setAlignment(Qt::AlignHCenter);
    bindWindowTexts(orLine, [orLine](const S &s) { orLine->setText(s.authOtherMethods()); });
    layout->addWidget(orLine);

    // Copied from the send button's options, so the provider buttons share its size and full width
    // and differ in variant alone.
    VexoButton::Options secondary = primary;
    secondary.variant = VexoButtonVariant::secondary;
    m_googleButton = new VexoButton(QString(), [this] { signInWithGoogle(); }, secondary, step);
    m_googleButton->setObjectName(QStringLiteral("authGoogleButton"));
    layout->addWidget(m_googleButton);
    m_appleButton = new VexoButton(QString(), [this] { signInWithApple(); }, secondary, step);
    m_appleButton->setObjectName(QStringLiteral("authAppleButton"));
    layout->addWidget(m_appleButton);

    m_legal = panelText(VexoTextVariant::caption, step, VexoTextTone::secondary);
    m_legal->setObjectName(QStringLiteral("authLegalLine"));
    // Set outright, so the label does not have to guess whether the text is HTML.
    m_legal->setTextFormat(Qt::RichText);
    m_legal->setAlignment(Qt::AlignHCenter);
    m_legal->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_legal, &QLabel::linkActivated, this, [this](const QString &slug) {
        if (m_deps.openAgreement)
            m_deps.openAgreement(slug);
    });
    // The link color is written into the HTML itself, so a theme change needs the line built
    // again.
    VexoThemeScope::follow(m_legal, [this] { retranslate(); });
    layout->addSpacing(8);
    layout->addWidget(m_legal);
    layout->addStretch(1);
    return step;
}

// One page serves the waiting, verified and expired steps; m_step decides its texts and which of
// its buttons show.
QWidget *OverseasSignInPanel::buildStatusStep()
{
    auto *step = new QWidget(this);
    auto *layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_statusTitle = panelText(VexoTextVariant::title, step, VexoTextTone::primary, VexoTextWeight::semibold);
    m_statusTitle->setObjectName(QStringLiteral("authMagicTitle"));
    layout->addWidget(m_statusTitle);
    m_statusMessage = panelText(VexoTextVariant::body, step, VexoTextTone::secondary);
    m_statusMessage->setObjectName(QStringLiteral("authMagicMessage"));
    layout->addWidget(m_statusMessage);
    layout->addSpacing(12);
    VexoButton::Options primary;
    primary.size = VexoControlSize::lg;
    primary.fullWidth = true;
    // This handler is provisional: updateResend() replaces it each time it runs.
    m_resend = new VexoButton(QString(), [this] { sendLink(); }, primary, step);
    m_resend->setObjectName(QStringLiteral("authMagicResend"));
    layout->addWidget(m_resend);
    VexoButton::Options ghost = primary;
    ghost.variant = VexoButtonVariant::ghost;
    m_back = new VexoButton(QString(), [this] { back(); }, ghost, step);
    m_back->setObjectName(QStringLiteral("authMagicBack"));
    layout->addWidget(m_back);
    layout->addStretch(1);
    return step;
}

// Redraws from state alone and changes none of it, so it may be called at any time once both pages
// exist, and calling it twice does no harm.
void OverseasSignInPanel::retranslate()
{
    const S s = windowTexts(this);
    // Still true in the waiting step, as the attempt runs until settle() or back() clears it.
    const bool sending = m_running == WebSignInMethod::email;
    m_send->setLabel(sending ? s.authSending() : s.authSendLink());
    m_googleButton->setLabel(m_running == WebSignInMethod::google ? s.authConnectingGoogle() : s.authContinueWithGoogle());
    m_appleButton->setLabel(m_running == WebSignInMethod::apple ? s.authConnectingApple() : s.authContinueWithApple());
    m_legal->setText(legalHtml(s, vexo(m_legal).textPrimary.toQColor().name()));
    // The error is kept as a function of the catalogue, so a visible error changes language with
    // the rest.
    m_error->setText(m_errorText ? m_errorText(s) : QString());
    m_error->setVisible(!m_error->text().isEmpty());
    m_statusTitle->setText(stepTitle());
    m_statusMessage->setText(stepMessage());
    updateResend();
    m_back->setLabel(s.authMagicBack());
    // Once verified there is no attempt left to go back from.
    m_back->setVisible(m_step != Step::verified);
}

// Rounds up, so the count reaches 0 only when the wait is really over. For a link sent at 10000
// ms, a clock at 10500 leaves 59500 ms and gives 60; at 69999 one millisecond is left and gives 1;
// at 70000 it gives 0.
int OverseasSignInPanel::resendSecondsLeft() const
{
    if (!m_linkSentMs)
        return 0;
    const qint64 leftMs = *m_linkSentMs + qint64(kResendSeconds) * 1000 - m_deps.clock->nowMs();
    // A clock set back never stretches the wait beyond its length.
    return leftMs <= 0 ? 0 : int(std::min<qint64>((leftMs + 999) / 1000, kResendSeconds));
}

// Called by the timer and by retranslate(). While seconds remain the button gets an empty handler,
// so a press cannot send; at 0 it gets sendLink() back.
void OverseasSignInPanel::updateResend()
{
    const int left = resendSecondsLeft();
    m_resend->setLabel(windowTexts(this).authResend());
    m_resend->setOnPressed(left > 0 ? std::function<void()>() : std::function<void()>([this] { sendLink(); }));
    // In the expired step the button works at once, because settle() has cleared the time of the
    // last link.
    m_resend->setVisible(m_step == Step::waiting || m_step == Step::expired);
    // The countdown ends itself here; linkSent() starts it again for the next link.
    if (left == 0)
        m_resendTimer->stop();
}

// Records who the link went to and when, the pair sendLink() checks before sending another. It
// copies m_sentAddress, since m_address may have been edited after the request began.
void OverseasSignInPanel::linkSent()
{
    m_linkSentTo = m_sentAddress;
    // Set before the timer starts and the step changes, as both lead to updateResend(), which
    // reads it.
    m_linkSentMs = m_deps.clock->nowMs();
    m_resendTimer->start(1000, true, [this] { updateResend(); });
    if (m_deps.warn)
        m_deps.warn(windowTexts(this).authEmailSentSnack());
    showStep(Step::waiting);
}

// Empty in the form step, whose title is a label of its own.
QString OverseasSignInPanel::stepTitle() const
{
    const S s = windowTexts(this);
    switch (m_step) {
    case Step::waiting:
        return s.authMagicWaitingTitle();
    case Step::verified:
        return s.authMagicVerifiedTitle();
    case Step::expired:
        return s.authMagicExpiredTitle();
    case Step::email:
        break;
    }
    return {};
}

QString OverseasSignInPanel::stepMessage() const
{
    const S s = windowTexts(this);
    switch (m_step) {
    case Step::waiting:
        // Names the address the link was requested for, not what the field holds now.
        return s.authMagicWaitingMessage(m_sentAddress);
    case Step::verified:
        return s.authMagicVerifiedMessage();
    case Step::expired:
        return s.authMagicExpiredMessage();
    case Step::email:
        break;
    }
    return {};
}

QString OverseasSignInPanel::legalLine() const
{
    return legalHtml(windowTexts(this), QString());
}

QString OverseasSignInPanel::error() const
{
    return m_errorText ? m_errorText(windowTexts(this)) : QString();
}

// An empty function clears the error. The redraw makes this the way to refresh the busy labels
// too, which the sign-in methods rely on after setting m_running.
void OverseasSignInPanel::setError(WebSignInText text)
{
    m_errorText = std::move(text);
    retranslate();
}

void OverseasSignInPanel::showStep(Step step)
{
    // Set before the redraw, which picks titles and button visibility by it.
    m_step = step;
    m_steps->setCurrentIndex(step == Step::email ? 0 : 1);
    retranslate();
}

// Does the work of the field's change handler itself, so the address, clear button and error are
// right whether or not setText() reports a change.
void OverseasSignInPanel::setEmail(const QString &email)
{
    m_emailField->setText(email);
    m_address = email.trimmed();
    m_clear->setVisible(!email.isEmpty());
    setError({});
}

void OverseasSignInPanel::clearEmail()
{
    setEmail(QString());
    m_emailField->setFocus();
}

// Cancels all three services whichever is running, and leaves m_running alone: callers clear it or
// overwrite it next.
void OverseasSignInPanel::cancelRunning()
{
    m_email->cancel();
    m_google->cancel();
    m_apple->cancel();
}

void OverseasSignInPanel::back()
{
    cancelRunning();
    // Has to be cleared here, because settle() ignores canceled attempts. The time of the last
    // link is kept, so going back does not get round the resend wait.
    m_running.reset();
    showStep(Step::email);
}

// Where the three coroutines end up. A success marks the session signed in, an unused link that
// ran out leads to the expired step, and other failures return to the form with an error.
void OverseasSignInPanel::settle(WebSignInMethod method, const WebSignInOutcome &outcome)
{
    // The attempt was replaced or given up. If Apple was pressed during a Google attempt,
    // m_running already says Apple, and clearing it here would make the new attempt look finished.
    if (outcome.phase == WebSignInPhase::canceled)
        return;
    m_running.reset();
    if (outcome.phase == WebSignInPhase::verified) {
        if (method == WebSignInMethod::email)
            showStep(Step::verified);
        else
            retranslate();
        // Last on this path: signing in may replace the page, so nothing after it touches the
        // panel.
        if (m_deps.state)
            m_deps.state->markSignedIn();
        return;
    }
    // A link that ended unused may be followed by a new one at once.
    if (method == WebSignInMethod::email)
        m_linkSentMs.reset();
    // An expired link and a wait that timed out look alike to the user, and both offer a resend in
    // place of an error line.
    if (method == WebSignInMethod::email
        && (outcome.phase == WebSignInPhase::expired || outcome.phase == WebSignInPhase::timedOut)) {
        showStep(Step::expired);
        return;
    }
    showStep(Step::email);
    setError(webSignInErrorText(method, outcome));
}

void OverseasSignInPanel::sendLink()
{
    // A second press in the form is dropped while sending. The waiting step is let through, though
    // m_running is still e-mail there, since its resend button comes here too.
    if (m_running == WebSignInMethod::email && m_step == Step::email)
        return;
    if (!isPlausibleEmail(m_address)) {
        // The error line belongs to the form, so a call from a status step has to switch pages for
        // it to be seen.
        showStep(Step::email);
        setError([](const S &s) { return s.authErrorInvalidEmail(); });
        return;
    }
    // The server took a link for this very address moments ago: that link is still good.
    if (resendSecondsLeft() > 0 && m_address.compare(m_linkSentTo, Qt::CaseInsensitive) == 0) {
        if (m_step == Step::email)
            setError([](const S &s) { return s.authErrorLinkJustSent(); });
        return;
    }
    cancelRunning();
    m_running = WebSignInMethod::email;
    // Needed before the service starts, as linkSent() reads it when the waiting signal arrives.
    m_sentAddress = m_address;
    setError({});
    // The lambda captures nothing and takes parameters instead: those are copied into the
    // coroutine's frame, while captures would die with the lambda at the end of this statement.
    // The weak pointer is tested after the wait, when the panel may be gone.
    [](QPointer<OverseasSignInPanel> self, EmailMagicLinkService *service, QString address) -> QCoro::Task<> {
        const WebSignInOutcome outcome = co_await service->signIn(address);
        if (self)
            self->settle(WebSignInMethod::email, outcome);
    }(this, m_email.get(), m_address);
}

void OverseasSignInPanel::signInWithGoogle()
{
    if (m_running == WebSignInMethod::google)
        return;
    // Also ends an e-mail attempt still waiting for its link; its canceled outcome leaves the new
    // m_running untouched.
    cancelRunning();
    m_running = WebSignInMethod::google;
    setError({});
    [](QPointer<OverseasSignInPanel> self, DesktopGoogleOAuthService *service) -> QCoro::Task<> {
        const WebSignInOutcome outcome = co_await service->signIn();
        if (self)
            self->settle(WebSignInMethod::google, outcome);
    }(this, m_google.get());
}

// Follows the same order as the Google path: cancel, record the method, redraw, then start, so an
// attempt that ends at once finds m_running already set.
void OverseasSignInPanel::signInWithApple()
{
    if (m_running == WebSignInMethod::apple)
        return;
    cancelRunning();
    m_running = WebSignInMethod::apple;
    setError({});
    [](QPointer<OverseasSignInPanel> self, DesktopAppleOAuthService *service) -> QCoro::Task<> {
        const WebSignInOutcome outcome = co_await service->signIn();
        if (self)
            self->settle(WebSignInMethod::apple, outcome);
    }(this, m_apple.get());
}

} // namespace vexo
