/*
 * Shows the sign-in page and drives the phone sign-in: requestCode() has a code sent and moves the
 * stack from the phone step to the code step, and a complete code entered there is submitted
 * without a button. The code step is built on first use, so methods reaching its widgets either
 * test m_code or run only once it exists. The three phone requests share m_busy, which lets one
 * run at a time, and each runs as a coroutine that checks m_alive before touching the page again.
 * Messages are kept as catalogue keys or server text, not finished strings, so a language change
 * can say them again. In the overseas market another panel takes the place of these steps.
 */
#include "pages/auth/desktop_login_page.h"

#include "pages/auth/login_environment_picker.h"
#include "pages/auth/overseas_sign_in_panel.h"
#include "i18n/word_separator.h"
#include "network/api_service.h"
#include "services/auth/auth_phone_rules.h"
#include "services/auth/auth_service.h"
#include "services/auth/session_auth_state_notifier.h"
#include "theme/vexo_theme_scope.h"
#include "utils/protocol_agreement.h"
#include "utils/text_direction.h"
#include "widgets/base/vexo_ambient_background.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_canvas_background.h"
#include "widgets/base/vexo_otp_field.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_url_launcher.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace vexo {

namespace {

// The phone number reads left to right even inside an Arabic sentence.
QString sentToText(const S &s, const QString &phone)
{
    return withPhoneNumberLeftToRight(s.authCodeSentTo(phone), phone);
}

// Labels made here wrap, so a longer translation grows downwards instead of widening the pane. The
// parent owns the label.
VexoText *text(const QString &value, VexoTextVariant variant, QWidget *parent,
               VexoTextTone tone = VexoTextTone::primary, VexoTextWeight weight = VexoTextWeight::regular)
{
    VexoText::Options options;
    options.variant = variant;
    options.tone = tone;
    options.weight = weight;
    auto *label = new VexoText(value, options, parent);
    label->setWordWrap(true);
    return label;
}

// A fixed catalogue text that follows the window's language.
using TextOf = QString (S::*)() const;
// Keeps the getter, not a finished string: the binding can then read the text again from whichever
// catalogue it is handed.
VexoText *catalogueText(TextOf getter, VexoTextVariant variant, QWidget *parent,
                        VexoTextTone tone = VexoTextTone::primary, VexoTextWeight weight = VexoTextWeight::regular)
{
    VexoText *label = text({}, variant, parent, tone, weight);
    bindWindowTexts(label, [label, getter](const S &s) { label->setText((s.*getter)()); });
    return label;
}

// The brand pane stands on the style's glows where it has them, on the subtle background otherwise.
class BrandPane : public QWidget
{
public:
    // The ambient widget is both parent and source of the glow setting, so the raw pointer stays
    // valid as long as the pane lives.
    explicit BrandPane(VexoAmbientBackground *ambient) : QWidget(ambient), m_ambient(ambient) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Painting nothing leaves the pane transparent, and the parent's glows show through. A
        // fill here would cover them.
        if (m_ambient->drawsBlobs())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), vexo(this).backgroundSubtle.toQColor());
    }

private:
    VexoAmbientBackground *m_ambient; // the parent
};

// Only the label is escaped. The slug and colour go into the attributes as they are, so callers
// must pass values that need no escaping, such as a fixed word and a "#rrggbb" name. The three
// values are filled in by one arg() call, so a "%1" inside a label is not taken for a placeholder.
QString linkHtml(const QString &label, const QString &slug, const QString &color)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none; font-weight:500\">%3</a>")
        .arg(slug, color, label.toHtmlEscaped());
}

} // namespace

DesktopLoginPage::DesktopLoginPage(std::shared_ptr<AuthService> auth, SessionAuthStateNotifier *state, Options options,
                                   QWidget *parent)
    : QWidget(parent)
    , m_auth(std::move(auth))
    , m_state(state)
    , m_options(std::move(options))
    , m_timer(std::make_unique<QTimer>())
{
    setObjectName(QStringLiteral("desktopLoginPage"));
    m_timer->setInterval(1000);
    connect(m_timer.get(), &QTimer::timeout, this, &DesktopLoginPage::tickCountdown);

    // The style's background (canvas, picture) lies under both panes; the form pane has no fill of
    // its own, so a picture shows through it.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new VexoCanvasBackground(this);
    background->setObjectName(QStringLiteral("authCanvasBackground"));
    outer->addWidget(background);
    auto *content = new QWidget(background);
    background->setChild(content);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Stretch 1 gives the brand pane all the width the form leaves, as the form's own width is
    // fixed.
    row->addWidget(buildBrandPane(content), 1);

    auto *form = new QWidget(content);
    form->setObjectName(QStringLiteral("authFormPane"));
    const VexoSpaceMetrics space = vexoSpace(this);
    // The padding set below comes out of this width on both sides. The content is exactly
    // kAuthContentWidth wide only while sectionSpacious is twice sectionDefault: with 48 and 24,
    // for example, the pane would be 468 wide and 468 - 2 * 24 = 420 would remain.
    form->setFixedWidth(kAuthContentWidth + int(space.sectionSpacious()));
    auto *formLayout = new QVBoxLayout(form);
    const int pad = int(space.sectionDefault());
    formLayout->setContentsMargins(pad, pad, pad, pad);
    // Created before the phone step, whose change callback clears this label.
    m_notice = text({}, VexoTextVariant::body, form, VexoTextTone::danger);
    m_notice->setObjectName(QStringLiteral("authSessionNotice"));
    // Read once, while the page is built. The notice then stays until the phone number is edited
    // or set.
    const bool expired = m_state && m_state->state().sessionExpired;
    setError(m_notice, expired ? Message{&S::meetingSessionExpired} : Message{});
    m_steps = new QStackedWidget(form);
    m_steps->addWidget(buildPhoneStep());
    // This stretch and the equal one after the environment picker centre the column vertically.
    formLayout->addStretch(1);
    formLayout->addWidget(m_notice);
    formLayout->addWidget(m_steps);
    if (m_options.market == AppMarket::overseas) {
        OverseasSignInPanel::Deps deps;
        deps.auth = m_auth;
        deps.state = m_state;
        deps.launcher = m_options.launcher ? m_options.launcher : desktopUrlLauncher();
        deps.bridge = m_options.bridge;
        deps.openAgreement = [this](const QString &slug) { openAgreement(slug); };
        deps.warn = [this](const QString &text) { warn(text); };
        m_overseas = new OverseasSignInPanel(std::move(deps), form);
        // Hidden rather than left out: step(), setPhone(), consentError() and others use the
        // widgets of the phone step without testing for null.
        m_steps->hide();
        formLayout->addWidget(m_overseas);
    }
    m_environmentPicker = new LoginEnvironmentPicker(m_auth, m_state, m_options.devTools,
                                                     [this](const QString &text) { warn(text); }, form);
    formLayout->addSpacing(int(space.sectionDefault()));
    formLayout->addWidget(m_environmentPicker);
    formLayout->addStretch(1);
    row->addWidget(form);
    // The fixed texts have bindings of their own. This one covers what setError() has put into
    // labels and the error inside the code field.
    followWindowTexts(this, [this] { retranslateMessages(); });
}

// A coroutine still waiting for a reply holds its own reference to this flag, so the flag outlives
// the page. Once it is false, a late reply ends the coroutine before it reaches the destroyed
// widgets.
DesktopLoginPage::~DesktopLoginPage()
{
    *m_alive = false;
}

// Returns the ambient widget, which wraps the pane, so the caller places the glows and the texts
// as one.
QWidget *DesktopLoginPage::buildBrandPane(QWidget *parent)
{
    auto *ambient = new VexoAmbientBackground(parent);
    ambient->setObjectName(QStringLiteral("authAmbientBackground"));
    auto *pane = new BrandPane(ambient);
    ambient->setChild(pane);
    pane->setObjectName(QStringLiteral("authBrandPane"));
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(64, 64, 64, 64);
    layout->setSpacing(16);
    // One part of the spare height goes above the texts and two parts below, so they sit above the
    // middle: of 300 spare pixels, 100 are on top and 200 underneath.
    layout->addStretch(1);
    layout->addWidget(text(QStringLiteral("Vexo"), VexoTextVariant::display, pane, VexoTextTone::primary,
                           VexoTextWeight::bold));
    layout->addWidget(catalogueText(&S::authBrandTagline, VexoTextVariant::bodyLarge, pane, VexoTextTone::secondary));
    layout->addSpacing(24);
    // Title and description getters in display order. Storing getters lets each label follow the
    // window's language.
    const std::pair<TextOf, TextOf> features[] = {
        {&S::authBrandFeatureRecordTitle, &S::authBrandFeatureRecordDesc},
        {&S::authBrandFeatureCalendarTitle, &S::authBrandFeatureCalendarDesc},
        {&S::authBrandFeatureBriefTitle, &S::authBrandFeatureBriefDesc},
    };
    for (const auto &[title, desc] : features) {
        layout->addWidget(
            catalogueText(title, VexoTextVariant::titleSmall, pane, VexoTextTone::primary, VexoTextWeight::semibold));
        layout->addWidget(catalogueText(desc, VexoTextVariant::body, pane, VexoTextTone::secondary));
        layout->addSpacing(8);
    }
    layout->addStretch(2);
    return ambient;
}

QWidget *DesktopLoginPage::buildPhoneStep()
{
    // The page is only the first parent; the stacked widget takes the step over when it is added.
    auto *step = new QWidget(this);
    auto *layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(catalogueText(&S::authPhoneTitle, VexoTextVariant::title, step, VexoTextTone::primary,
                                    VexoTextWeight::semibold));
    layout->addWidget(catalogueText(&S::authPhoneSubtitle, VexoTextVariant::body, step, VexoTextTone::secondary));
    layout->addSpacing(12);

    VexoTextField::Options field;
    field.size = VexoTextFieldSize::auth;
    field.autofocus = true;
    m_phone = new VexoTextField(field, step);
    m_phone->setObjectName(QStringLiteral("authPhoneField"));
    bindWindowTexts(m_phone, [this](const S &s) {
        // Starting from the current options keeps the field's size and autofocus when only the
        // label changes.
        VexoTextField::Options options = m_phone->options();
        options.label = s.authPhoneLabel();
        m_phone->setOptions(options);
    });
    // Digits only, as many as a mainland mobile number has.
    if (auto *line = qobject_cast<QLineEdit *>(m_phone->editor())) {
        line->setMaxLength(kPhoneLength);
        // The count starts at 0 so that a short or empty number still passes the validator:
        // QLineEdit does not emit returnPressed for text its validator finds unfinished. Whether
        // the number is complete and valid is decided in requestCode().
        line->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kPhoneLength)), line)); // owned by line
    }
    // An edit makes the earlier messages out of date, the session notice included. The two error
    // labels are created further down, so the field must not report a change before this method
    // has finished.
    m_phone->setOnChanged([this](const QString &value) {
        m_phoneNumber = value.trimmed();
        setError(m_notice, {});
        setError(m_phoneError, {});
        setError(m_consentError, {});
    });
    m_phone->setOnSubmitted([this](const QString &) { requestCode(); });
    layout->addWidget(m_phone);
    m_phoneError = text({}, VexoTextVariant::caption, step, VexoTextTone::danger);
    m_phoneError->setObjectName(QStringLiteral("authPhoneError"));
    // A hidden label takes no room in the layout. setError() shows it once there is a text.
    m_phoneError->hide();
    layout->addWidget(m_phoneError);

    auto *consentRow = new QHBoxLayout();
    consentRow->setSpacing(int(vexoSpace(this).stackRelated()));
    VexoCheckbox::Options box;
    box.size = VexoCheckboxSize::auth;
    m_consent = new VexoCheckbox(box, [this](bool agreed) { setConsent(agreed); }, step);
    m_consent->setObjectName(QStringLiteral("authConsentBox"));
    // The box sits on the first line of the agreement text.
    consentRow->addWidget(m_consent, 0, Qt::AlignTop);
    auto *agreement = text({}, VexoTextVariant::caption, step, VexoTextTone::secondary);
    agreement->setObjectName(QStringLiteral("authConsentText"));
    agreement->setTextFormat(Qt::RichText);
    // The link colour is written into the HTML, so a theme change needs the whole text built
    // again, just as a language change does. It therefore runs once now and is then registered for
    // both.
    const auto paintAgreement = [this, agreement] {
        const S s = texts();
        // Links take the theme's primary text colour, not the stock blue.
        const QString color = vexo(agreement).textPrimary.toQColor().name();
        // Fragments and links in order; languages that space their words get a blank between them.
        const std::pair<QString, const char *> parts[] = { { s.authConsentAgreePrefix(), nullptr },
            { s.authProtocolTerms(), "user" }, { s.authConsentComma(), nullptr }, { s.authProtocolPrivacy(), "privacy" },
            { s.authConsentAnd(), nullptr }, { s.authProtocolBiometric(), "record" } };
        QString html;
        QString previous;
        for (const auto &[part, link] : parts) {
            // The separator stays outside the link, so a blank is neither coloured nor clickable.
            // It is worked out from the plain fragments, as the markup around them would hide
            // which characters really meet.
            html += wordSeparator(previous, part) + (link ? linkHtml(part, link, color) : part.toHtmlEscaped());
            previous = part;
        }
        agreement->setText(html);
        agreement->setAccessibleName(s.authConsentFull());
        m_consent->setAccessibleName(s.authConsentFull());
    };
    paintAgreement();
    VexoThemeScope::follow(agreement, paintAgreement);
    followWindowTexts(agreement, paintAgreement);
    agreement->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The signal carries the link's href, which is the bare slug ("user", "privacy" or "record")
    // that openAgreement() expects.
    connect(agreement, &QLabel::linkActivated, this, &DesktopLoginPage::openAgreement);
    consentRow->addWidget(agreement, 1);
    layout->addLayout(consentRow);
    m_consentError = text({}, VexoTextVariant::caption, step, VexoTextTone::danger);
    m_consentError->hide();
    layout->addWidget(m_consentError);

    VexoButton::Options button;
    button.size = VexoControlSize::lg;
    button.fullWidth = true;
    m_getCode = new VexoButton(QString(), [this] { requestCode(); }, button, step);
    m_getCode->setObjectName(QStringLiteral("authGetCodeButton"));
    // The label depends on m_busy so that a language change while the code is being sent does not
    // bring back the idle text on a disabled button.
    bindWindowTexts(m_getCode, [this](const S &s) { m_getCode->setLabel(m_busy ? s.authSending() : s.authGetCode()); });
    layout->addSpacing(8);
    layout->addWidget(m_getCode);
    layout->addStretch(1);
    return step;
}

// m_code doubles as the sign that the step exists, so a second call adds nothing. The phone step
// was added first, which gives this one index 1, the index requestCode() switches to.
void DesktopLoginPage::ensureCodeStep()
{
    // Built when a code is first sent: until then its texts, cells and links would be measured and
    // shaped (glyphs loaded, a font engine set up for each) for a step nobody sees.
    if (!m_code)
        m_steps->addWidget(buildCodeStep());
}

QWidget *DesktopLoginPage::buildCodeStep()
{
    auto *step = new QWidget(this);
    auto *layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(catalogueText(&S::authCodeTitle, VexoTextVariant::title, step, VexoTextTone::primary,
                                    VexoTextWeight::semibold));
    m_sentTo = text({}, VexoTextVariant::body, step, VexoTextTone::secondary);
    bindWindowTexts(m_sentTo, [this](const S &s) {
        // On the first build no number is stored yet: requestCode() records it only after the step
        // exists, then fills the label itself.
        m_sentTo->setText(m_sentToPhone.isEmpty() ? QString() : sentToText(s, m_sentToPhone));
    });
    layout->addWidget(m_sentTo);
    layout->addSpacing(12);

    VexoOtpField::Options otp;
    otp.length = kCodeLength;
    otp.authLayout = true;
    m_code = new VexoOtpField(otp, [this](const QString &value) { setCode(value); }, step);
    m_code->setObjectName(QStringLiteral("authCodeField"));
    layout->addWidget(m_code, 0, Qt::AlignLeft);
    m_codeStatus = text({}, VexoTextVariant::caption, step, VexoTextTone::secondary);
    m_codeStatus->hide();
    layout->addWidget(m_codeStatus);

    // The links line up with the cell row, not with the wider pane.
    auto *linkRow = new QWidget(step);
    // Taken from the size hint, since the cells have not been laid out yet at this point.
    linkRow->setFixedWidth(m_code->cells()->sizeHint().width());
    auto *links = new QHBoxLayout(linkRow);
    links->setContentsMargins(0, 0, 0, 0);
    m_countdownLabel = text({}, VexoTextVariant::caption, linkRow, VexoTextTone::meta);
    links->addWidget(m_countdownLabel);
    m_resend = new VexoTextLink(QString(), [this] { resend(); }, {}, linkRow);
    // Refreshes the countdown as well, so it changes language at once and not with the next tick.
    bindWindowTexts(m_resend, [this](const S &s) {
        m_resend->text()->setText(s.authResend());
        m_resend->setAccessibleName(s.authResend());
        m_countdownLabel->setText(s.authResendCountdown(m_countdown));
    });
    links->addWidget(m_resend);
    links->addStretch(1);
    auto *change = new VexoTextLink(QString(), [this] { changePhone(); }, {}, linkRow);
    bindWindowTexts(change, [change](const S &s) {
        change->text()->setText(s.authChangePhone());
        change->setAccessibleName(s.authChangePhone());
    });
    links->addWidget(change);
    layout->addWidget(linkRow, 0, Qt::AlignLeft);
    // Both steps share the stack's height: the spare room goes below, not between the lines.
    layout->addStretch(1);
    return step;
}

// Read from the stack, so there is no second record of the step to keep in line with it.
DesktopLoginPage::Step DesktopLoginPage::step() const
{
    return m_steps->currentIndex() == 0 ? Step::phone : Step::code;
}

// An empty message hides the label, so this is also how an error is cleared. The text is worked
// out before the message is moved into m_shown, where it replaces the label's earlier one.
void DesktopLoginPage::setError(QLabel *label, Message message)
{
    const QString value = message.in(texts());
    label->setText(value);
    label->setVisible(!value.isEmpty());
    m_shown.insert(label, std::move(message));
}

// Visibility needs no update, as the messages themselves are the same and only their wording
// changes. Server text has no key and comes out as it was. The code field is handled apart because
// its error travels in its options, not in a label.
void DesktopLoginPage::retranslateMessages()
{
    const S s = texts();
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it)
        it.key()->setText(it.value().in(s));
    if (m_code)
        syncCodeField();
}

QString DesktopLoginPage::notice() const
{
    // isVisibleTo() asks whether the label would show if the page did, so the notice can be read
    // before the page is on screen.
    return m_notice->isVisibleTo(this) ? m_notice->text() : QString();
}

QLineEdit *DesktopLoginPage::codeEditor() const
{
    return m_code ? m_code->editor() : nullptr;
}

// Also writes m_codeValue to the field, through syncCodeField(). Callers that start over clear the
// value first, so that one update empties the cells and sets or clears the error. Before the code
// step exists the message is only stored.
void DesktopLoginPage::setCodeError(Message message)
{
    m_codeError = std::move(message);
    if (m_code)
        syncCodeField();
}

// The one place where value and error reach the field; m_code must not be null. Copying the
// current options keeps the code length and layout, and an empty error is passed as no error at
// all.
void DesktopLoginPage::syncCodeField()
{
    VexoOtpField::Options options = m_code->options();
    options.value = m_codeValue;
    const QString error = m_codeError.in(texts());
    options.errorText = error.isEmpty() ? std::nullopt : std::optional<QString>(error);
    m_code->setOptions(options);
}

QString DesktopLoginPage::phoneError() const
{
    return m_phoneError->text();
}

QString DesktopLoginPage::consentError() const
{
    return m_consentError->text();
}

QString DesktopLoginPage::codeError() const
{
    return m_codeError.in(texts());
}

// Stores the number and clears the messages itself, so the outcome does not depend on the field
// reporting a text that was set from code.
void DesktopLoginPage::setPhone(const QString &phone)
{
    m_phone->setText(phone);
    m_phoneNumber = phone.trimmed();
    setError(m_notice, {});
    setError(m_phoneError, {});
    setError(m_consentError, {});
}

void DesktopLoginPage::setConsent(bool agreed)
{
    // Cleared before the comparison, so a call that repeats the current value still removes the
    // message.
    setError(m_consentError, {});
    // Also ends the round trip if the box reports the value written to it below.
    if (agreed == m_agreed)
        return;
    m_agreed = agreed;
    VexoCheckbox::Options options = m_consent->options();
    options.value = agreed;
    m_consent->setOptions(options);
    m_consent->setAccessibleName(texts().authConsentFull());
}

void DesktopLoginPage::warn(const QString &text)
{
    VexoToastOptions toast;
    toast.tone = VexoTone::warning;
    showVexoToast(this, text, toast);
    emit toastRequested(text);
}

S DesktopLoginPage::texts() const
{
    return windowTexts(this);
}

// The transport check comes first, so any message on such a result is ignored. A null key marks
// server text to be shown word for word. A null fallback is acceptable only if the caller already
// knows the failure is a transport one; otherwise a blank server message would show nothing.
DesktopLoginPage::Message DesktopLoginPage::failureMessage(const AuthStepResult &result,
                                                           QString (S::*fallback)() const)
{
    // A transport failure carries no reason a user can read; the server's own message is theirs.
    if (result.code == ApiService::kNetworkError)
        return {&S::connectivityOfflineBanner};
    const QString message = result.message.trimmed();
    return message.isEmpty() ? Message{fallback} : Message{nullptr, message};
}

// The checks stop at the first failure: with a bad number and no consent, only the number is
// reported. Missing consent appears beside the box and as a toast. Nothing is sent until both
// hold.
void DesktopLoginPage::requestCode()
{
    if (m_busy)
        return;
    const S s = texts();
    if (!isValidChinaMobile(m_phoneNumber)) {
        setError(m_phoneError, {&S::authErrorInvalidPhone});
        return;
    }
    if (!m_agreed) {
        setError(m_consentError, {&S::authConsentRequired});
        warn(s.authConsentRequired());
        return;
    }
    m_busy = true;
    m_getCode->setLabel(s.authSending());
    m_getCode->setEnabled(false);
    const auto alive = m_alive;
    // The lambda captures nothing on purpose: a coroutine's parameters are copied into its frame,
    // while captures would vanish with the temporary lambda at its first suspension. The copied
    // service pointer keeps the service alive until the reply, and the copied phone stays the
    // number actually used even if the field is edited meanwhile.
    [](DesktopLoginPage *self, std::shared_ptr<bool> alive, std::shared_ptr<AuthService> auth,
       QString phone) -> QCoro::Task<void> {
        const AuthStepResult result = co_await auth->sendPhoneCode(phone);
        // Must come before any use of self after the wait, as the page may have been destroyed in
        // between.
        if (!*alive)
            co_return;
        self->m_busy = false;
        // Read again, because the window's language may have changed during the wait.
        const S s = self->texts();
        self->m_getCode->setLabel(s.authGetCode());
        self->m_getCode->setEnabled(true);
        if (!result.ok) {
            self->setError(self->m_phoneError, failureMessage(result, &S::commonErrorGeneric));
            co_return;
        }
        // Has to run before the lines below, which use m_sentTo and m_code; both are null until
        // the step is built.
        self->ensureCodeStep();
        self->m_sentToPhone = phone;
        self->m_sentTo->setText(sentToText(s, phone));
        self->m_codeValue.clear();
        self->setCodeError({});
        self->m_steps->setCurrentIndex(1);
        self->m_code->setFocus();
        self->startCountdown();
    }(this, alive, m_auth, m_phoneNumber);
}

// Starting a running timer restarts its interval, so the first tick comes a full second later. The
// direct update shows 60 at once instead of waiting for that tick.
void DesktopLoginPage::startCountdown()
{
    m_countdown = kResendSeconds;
    m_timer->start();
    updateResend();
}

// From 60, the sixtieth call reaches 0, stops the timer and brings up the resend link. Further
// calls leave the count at 0. The code step must exist, as updateResend() writes to its widgets.
void DesktopLoginPage::tickCountdown()
{
    if (m_countdown > 0)
        --m_countdown;
    if (m_countdown == 0)
        m_timer->stop();
    updateResend();
}

// The countdown and the link exclude each other: at 1 the countdown shows, at 0 the link.
void DesktopLoginPage::updateResend()
{
    m_countdownLabel->setText(texts().authResendCountdown(m_countdown));
    m_countdownLabel->setVisible(m_countdown > 0);
    m_resend->setVisible(m_countdown == 0);
}

// The count is tested here too, since this can be called without the link. Follows the coroutine
// pattern of requestCode(). A failure is shown at the code field, the step the user is on, and
// starts no countdown, so the link stays available for another try.
void DesktopLoginPage::resend()
{
    if (m_countdown > 0 || m_busy)
        return;
    m_busy = true;
    [](DesktopLoginPage *self, std::shared_ptr<bool> alive, std::shared_ptr<AuthService> auth,
       QString phone) -> QCoro::Task<void> {
        const AuthStepResult result = co_await auth->sendPhoneCode(phone);
        if (!*alive)
            co_return;
        self->m_busy = false;
        if (!result.ok) {
            self->setCodeError(failureMessage(result, &S::authErrorResendFailed));
            co_return;
        }
        self->startCountdown();
    }(this, m_alive, m_auth, m_phoneNumber);
}

// Zeroing the countdown lets the next number start afresh. The phone number stays in its field for
// correction. The code is cleared before setCodeError(), whose update then empties the cells.
void DesktopLoginPage::changePhone()
{
    m_timer->stop();
    m_countdown = 0;
    m_codeValue.clear();
    setCodeError({});
    m_steps->setCurrentIndex(0);
    m_phone->setFocus();
}

void DesktopLoginPage::setCode(const QString &code)
{
    // The code cannot change while it is being verified.
    if (m_busy && m_codeValue.size() == kCodeLength)
        return;
    m_codeValue = VexoOtpField::filterCode(code, kCodeLength);
    // An empty value leaves the error standing: submitCode() empties the code just as it sets the
    // error, and an empty report from the field must not wipe that message.
    if (!m_codeValue.isEmpty())
        m_codeError = {};
    // Writes the filtered code back, so the cells show what is stored.
    syncCodeField();
    // "12345" waits for more; "123456" is submitted at once.
    if (m_codeValue.size() == kCodeLength)
        submitCode();
}

void DesktopLoginPage::submitCode()
{
    // Copied because changePhone() may clear m_codeValue while the request is still running.
    const QString code = m_codeValue;
    // One request per entered code, however often the sixth digit is reported.
    if (m_busy)
        return;
    m_busy = true;
    m_code->editor()->setReadOnly(true);
    setError(m_codeStatus, {&S::authVerifying});
    [](DesktopLoginPage *self, std::shared_ptr<bool> alive, std::shared_ptr<AuthService> auth, QString phone,
       QString code) -> QCoro::Task<void> {
        const AuthStepResult result = co_await auth->signInWithPhoneCode(phone, code);
        if (!*alive)
            co_return;
        // The lock and the status text are undone before the result is looked at, so both outcomes
        // leave the field usable.
        self->m_busy = false;
        self->m_code->editor()->setReadOnly(false);
        self->setError(self->m_codeStatus, {});
        if (result.ok) {
            self->m_timer->stop();
            // The notifier is not owned by the page and may be gone, in which case the pointer
            // reads as null. Telling it is the last step, so if a listener closes the page,
            // nothing here still has to run on it.
            if (self->m_state)
                self->m_state->markSignedIn();
            co_return;
        }
        // Cleared code plus an error: the field takes the focus back by itself.
        self->m_codeValue.clear();
        // Any refusal other than a transport failure reads as an incorrect code, whatever the
        // server wrote. The null fallback is never reached, because the condition has already
        // established the transport case.
        self->setCodeError(result.code == ApiService::kNetworkError ? failureMessage(result, nullptr)
                                                                    : Message{&S::authErrorIncorrectCode});
    }(this, m_alive, m_auth, m_phoneNumber, code);
}

// Takes the slug from the agreement links or from the overseas panel. A host made only of blanks
// counts as not configured.
void DesktopLoginPage::openAgreement(const QString &slug)
{
    // Without a front-end host the address would have none; the user learns why nothing opens.
    if (m_options.shareHost.trimmed().isEmpty()) {
        qWarning().noquote() << "[DesktopLogin] no front-end host configured; agreement not opened:" << slug;
        warn(texts().authAgreementUnavailable());
        return;
    }
    const QUrl url = protocolAgreementUrl(m_options.shareHost, slug, m_options.languageTag);
    // A launcher given in the options takes precedence over the desktop's browser, the same choice
    // the overseas panel is given.
    const ExternalUrlLauncher launcher = m_options.launcher ? m_options.launcher : desktopUrlLauncher();
    openExternalUrl(launcher, url.toString());
}

} // namespace vexo
