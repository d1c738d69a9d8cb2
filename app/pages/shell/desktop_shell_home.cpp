#include "pages/shell/desktop_shell_home.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "pages/message_center/message_center_module.h"
#include "pages/shell/desktop_shell_page.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/push/push_landing_target.h"
#include "services/push/silent_push_bus.h"
#include "services/push/silent_push_channel.h"

#include <QDebug>
#include <QVBoxLayout>

namespace vexo {

DesktopShellHome::DesktopShellHome(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_clock(std::make_unique<SystemClock>()),
      m_bus(std::make_unique<SilentPushBus>()), m_dispatcher(std::make_unique<SilentPushDispatcher>(*m_bus)),
      m_channel(std::make_unique<SilentPushChannel>(context.http(), *m_dispatcher, *m_clock))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_shell = new DesktopShellPage(context.providers(), this);
    layout->addWidget(m_shell);
    m_messageCenter = new MessageCenterModule(context.providers(), *m_shell, this);
    m_messageCenter->listenTo(*m_bus);
    m_bus->listen(this, [this](const SilentPushEvent &event) { applySilentPushLanding(m_context.providers(), event); });
    m_channel->start();
}

DesktopShellHome::~DesktopShellHome()
{
    // Stop reading before the bus and the dispatcher go.
    m_channel->stop();
    m_bus->clear();
}

bool applySilentPushLanding(ProviderContainer &providers, const SilentPushEvent &event)
{
    const auto landing = event.kind == QLatin1String("message") ? event.effectiveLandingPage() : event.landingPage;
    if (!landing)
        return false;
    const auto target = PushLandingTarget::parse(*landing);
    // Settings and upgrade targets wait for their pages; a meeting target opens the recordings.
    if (!target || target->kind != PushLandingTarget::Kind::Meeting)
        return false;
    qInfo() << "[Shell] push landing" << target->navId;
    providers.read(shellNavIdProvider)->setState(target->navId);
    return true;
}

} // namespace vexo
