#include "pages/shell/desktop_shell_home.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "pages/shell/desktop_shell_page.h"
#include "providers/app_providers.h"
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
    m_bus->listen(this, [this](const SilentPushEvent &event) { onPush(event); });
    m_channel->start();
}

DesktopShellHome::~DesktopShellHome()
{
    // Stop reading before the bus and the dispatcher go.
    m_channel->stop();
    m_bus->clear();
}

void DesktopShellHome::onPush(const SilentPushEvent &event)
{
    const auto landing = event.kind == QLatin1String("message") ? event.effectiveLandingPage() : event.landingPage;
    if (!landing)
        return;
    const auto target = PushLandingTarget::parse(*landing);
    if (!target)
        return;
    // Settings and upgrade targets wait for their pages; a meeting target opens the recordings.
    if (target->kind == PushLandingTarget::Kind::Meeting)
        m_context.providers().read(shellNavIdProvider)->setState(target->navId);
    qInfo() << "[Shell] push landing" << target->navId;
}

} // namespace vexo
