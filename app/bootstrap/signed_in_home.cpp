/*
 * Shows one page at a time in a stacked layout and swaps it as the onboarding check changes state.
 * Every change runs update, which turns the check's state and the remembered answer into a page
 * kind; show then replaces the widget only if that kind differs from the one on screen. Pages are
 * built at the moment of the swap, with a plain message page where no factory was given.
 */
#include "bootstrap/signed_in_home.h"

#include "app/app_context.h"
#include "bootstrap/bootstrap_texts.h"
#include "bootstrap/vexo_desktop_app.h"
#include "generated/l10n.h"
#include "providers/onboarding_providers.h"
#include "providers/provider_container.h"
#include "widgets/base/window_texts.h"

#include <QDebug>
#include <QStackedLayout>

namespace vexo {

QWidget *createOnboardingPlaceholder(QWidget *parent)
{
    QWidget *page = createMessagePage(windowTexts(parent).onboardingSetupTitle(), parent);
    page->setObjectName(QStringLiteral("onboardingPlaceholder"));
    return page;
}

SignedInHome::SignedInHome(AppContext &context, PageFactory createShell, PageFactory createOnboarding,
                           QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_createShell(std::move(createShell))
    , m_createOnboarding(std::move(createOnboarding))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("signedInHome"));
    const auto notifier = m_context.providers().read(needsFirstOnboardingProvider);
    if (notifier)
        connect(notifier.get(), &StateHolderBase::changed, this, &SignedInHome::update);
    // The signal reports later changes only, so the first page is chosen here.
    update();
}

QWidget *SignedInHome::currentPage() const
{
    return m_current;
}

void SignedInHome::update()
{
    const auto notifier = m_context.providers().read(needsFirstOnboardingProvider);
    using Status = NeedsFirstOnboardingNotifier::Status;
    // Without a notifier the check counts as failed, which leads to the shell.
    const NeedsFirstOnboardingNotifier::State state =
        notifier ? notifier->state() : NeedsFirstOnboardingNotifier::State{Status::error, std::nullopt, {}};
    // Only a delivered value replaces the answer. After true, a loading or error state keeps the
    // onboarding; a later false moves on to the shell.
    if (state.status == Status::data && state.value)
        m_lastAnswer = *state.value;
    if (state.status == Status::error && !m_lastAnswer)
        qWarning().noquote() << "[SignedInHome] onboarding check failed, showing the shell:" << state.error;
    // Tests whether there is an answer, not what it says: a stored false still counts and selects
    // the shell.
    if (m_lastAnswer)
        show(*m_lastAnswer ? Page::onboarding : Page::shell);
    else
        show(state.status == Status::loading ? Page::progress : Page::shell);
}

void SignedInHome::show(Page page)
{
    // m_page starts as progress, so without m_shown a first request for the progress page would
    // return here and leave the stack empty.
    if (m_shown && page == m_page)
        return;
    // Recorded before the page is built, so a request for the same page made during its
    // construction returns above.
    m_shown = true;
    m_page = page;
    // Later, not now: the page that asked for the change (a finished onboarding) is still on the stack.
    if (m_current) {
        m_stack->removeWidget(m_current);
        // Off the layout it is still a child of this widget, so it is hidden until the event loop
        // deletes it.
        m_current->hide();
        m_current->deleteLater();
    }
    QWidget *widget = nullptr;
    switch (page) {
    case Page::progress: widget = createProgressPage(this); break;
    case Page::onboarding:
        widget = m_createOnboarding ? m_createOnboarding(m_context, this) : createOnboardingPlaceholder(this);
        break;
    case Page::shell:
        widget = m_createShell ? m_createShell(m_context, this) : createMessagePage(bootstrap_texts::signedInPending(), this);
        break;
    }
    m_current = widget;
    m_stack->addWidget(widget);
    m_stack->setCurrentWidget(widget);
}

} // namespace vexo
