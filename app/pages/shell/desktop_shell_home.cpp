#include "pages/shell/desktop_shell_home.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "pages/chat/chat_composer_page.h"
#include "pages/meetings/meeting_section.h"
#include "pages/message_center/message_center_module.h"
#include "pages/shell/desktop_shell_page.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/push/silent_push_bus.h"
#include "services/push/silent_push_channel.h"
#include "services/push/silent_push_router.h"

#include <QVBoxLayout>

namespace vexo {

DesktopShellHome::DesktopShellHome(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_clock(std::make_unique<SystemClock>()),
      m_bus(context.providers().read(silentPushBusProvider)),
      m_dispatcher(std::make_unique<SilentPushDispatcher>(*m_bus)),
      m_channel(std::make_unique<SilentPushChannel>(context.http(), *m_dispatcher, *m_clock))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_shell = new DesktopShellPage(context.providers(), this);
    layout->addWidget(m_shell);
    SilentPushConsumers consumers;
    consumers.openSettings = [this](AccountMenuKey key) { m_shell->openSettings(key); };
    consumers.reloadMeetingBadge = [this] { m_shell->reloadMeetingBadge(); };
    m_router = new SilentPushRouter(context.providers(), std::move(consumers), this); // owned by this
    m_router->attach(*m_bus);
    new MessageCenterModule(context.providers(), *m_shell, *m_router, this); // owned by this
    // The chat destination: the composer over an empty conversation for now.
    m_shell->setPageFactory(QStringLiteral("home"), [&context](QWidget *parent) -> QWidget * {
        return new ChatComposerPage(context, nullptr, nullptr, parent);
    });
    // The recordings: the detail page and the record window plug in through the section's hooks.
    m_shell->setPageFactory(QStringLiteral("meeting"), [this, &context](QWidget *parent) -> QWidget * {
        MeetingSection::Hooks hooks;
        hooks.onMeetingDetailOpened = [this] { m_shell->scheduleMeetingUnreadRefreshAfterDetail(); };
        hooks.onTranscribedMeetingsChanged = [this](bool) { m_shell->reloadMeetingBadge(); };
        return new MeetingSection(context, std::move(hooks), parent);
    });
    m_channel->setProbe(SilentPushChannel::gatewayProbe(context.http()));
    m_channel->start();
}

DesktopShellHome::~DesktopShellHome()
{
    // Stop reading before the dispatcher goes.
    m_channel->stop();
}

} // namespace vexo
