/*
 * Builds a single-choice list of environments and carries out the switch a pick asks for. Texts
 * and rows are made at the first show; a null m_choices marks the time before that. A pick goes to
 * choose(), which starts the runSwitch() coroutine and returns without waiting for it. When the
 * switch ends, the callback clears m_switching and sets the list to whatever environment the
 * service then reports, so the selection follows the service and not the click.
 */
#include "pages/auth/login_environment_picker.h"

#include "app/vexo_dev_tools_unlock.h"
#include "providers/auth_state.h"
#include "services/auth/auth_service.h"
#include "services/dev/feature_test_user_info_rows.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QDebug>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Row order in the list, top to bottom.
constexpr AppEnvironment kEnvironments[] = {AppEnvironment::pro, AppEnvironment::canal, AppEnvironment::pre,
                                            AppEnvironment::dev};

// The pointers are taken by value, so they live in the coroutine's frame across the wait; the
// callback holds a bare this and may run only while the picker lives.
QCoro::Task<> runSwitch(QPointer<LoginEnvironmentPicker> picker, QPointer<AuthStateNotifier> state,
                        AppEnvironment environment, std::function<void(bool)> done)
{
    // Ending here skips the callback, which would leave m_switching set; choose() therefore tests
    // its notifier before it raises the flag.
    if (!state)
        co_return;
    const bool switched = co_await state->switchEnvironment(environment);
    // A switch may replace the sign-in page, and this picker with it.
    if (picker)
        done(switched);
}

} // namespace

LoginEnvironmentPicker::LoginEnvironmentPicker(std::shared_ptr<AuthService> auth, AuthStateNotifier *state,
                                               const VexoDevToolsUnlock *devTools,
                                               std::function<void(const QString &)> warn, QWidget *parent)
    : QWidget(parent)
    , m_auth(std::move(auth))
    , m_state(state)
    , m_warn(std::move(warn))
    , m_title(new VexoText(QString(), {.variant = VexoTextVariant::label, .tone = VexoTextTone::secondary,
                                       .weight = VexoTextWeight::semibold},
                           this))
    , m_hint(new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary}, this))
{
    setObjectName(QStringLiteral("authEnvironmentPicker"));
    m_title->setObjectName(QStringLiteral("authEnvironmentTitle"));
    m_hint->setObjectName(QStringLiteral("authEnvironmentHint"));
    m_hint->setWordWrap(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_title);
    column->addWidget(m_hint);
    // Hidden until the tools are unlocked, which nearly no start is: the texts and rows are made
    // when it first shows, and follow the window's language from then on.
    followWindowTexts(this, [this] {
        // Before the first show there is nothing to translate: fill() reads the language when it
        // runs.
        if (m_choices)
            fill();
    });
    // Without a tools object the picker counts as locked and stays hidden.
    const bool unlocked = devTools && devTools->isUnlocked();
    // An explicit hide outlasts the parent's own show, so a locked picker does not appear along
    // with the page.
    setVisible(unlocked);
    if (devTools)
        connect(devTools, &VexoDevToolsUnlock::changed, this, [this](bool on) { setVisible(on); });
}

void LoginEnvironmentPicker::showEvent(QShowEvent *event)
{
    // Later shows keep the rows already built.
    if (!m_choices)
        fill();
    QWidget::showEvent(event);
}

void LoginEnvironmentPicker::fill()
{
    const S s = windowTexts(this);
    m_title->setText(s.authSelectEnvironment());
    m_hint->setText(s.authSwitchEnvHint());
    rebuildChoices();
}

AppEnvironment LoginEnvironmentPicker::current() const
{
    // With no service to ask, pro is taken as the current one.
    return m_auth ? m_auth->environment() : AppEnvironment::pro;
}

// The rows carry their labels; a language change lays them out anew.
void LoginEnvironmentPicker::rebuildChoices()
{
    const S s = windowTexts(this);
    QList<VexoSingleSelectOption> options;
    for (const AppEnvironment environment : kEnvironments)
        options.append({.value = int(environment), .label = FeatureTestUserInfoRows::environmentLabel(environment, s)});
    auto *choices = new VexoSingleSelectList(
        options, int(current()), [this](const QVariant &value) { choose(AppEnvironment(value.toInt())); },
        s.authSelectEnvironment(), VexoSingleSelectDensity::compact, this);
    choices->setObjectName(QStringLiteral("authEnvironmentChoices"));
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_choices) {
        column->replaceWidget(m_choices, choices);
        // Gone from view at once; deleted once the event that rebuilt it is over.
        m_choices->hide();
        m_choices->deleteLater();
    } else {
        // The title is at 0 and the hint at 1, so inserting at 1 gives title, list, hint.
        column->insertWidget(1, choices);
    }
    m_choices = choices;
}

void LoginEnvironmentPicker::choose(AppEnvironment environment)
{
    // A pick during a running switch, without a notifier, or of the current environment starts
    // nothing; the list is set back, since the click may already have moved its selection.
    if (m_switching || !m_state || environment == current()) {
        if (m_choices)
            m_choices->setValue(int(current()));
        return;
    }
    // Raised before the coroutine starts: it may finish within the call, and raising the flag
    // afterwards would then block later picks.
    m_switching = true;
    const QPointer<LoginEnvironmentPicker> self(this);
    (void)runSwitch(self, m_state, environment, [this, environment](bool switched) {
        m_switching = false;
        if (m_choices)
            m_choices->setValue(int(current()));
        if (!switched) {
            qWarning().noquote() << "Login switch env failed: to=" + appEnvironmentName(environment);
            if (m_warn)
                m_warn(windowTexts(this).devEnvSwitchFailed());
        }
    });
}

} // namespace vexo
