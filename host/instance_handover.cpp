/*
 * Queues activate ahead of the optional URL and sends them under the single-instance name on which
 * the running window's hand-over server listens.
 */
#include "host/instance_handover.h"

#include "host/desktop_protocol_channel.h"
#include "host/host_constants.h"
#include "host/url_protocol.h"

namespace vexo::host {

os::HandoverResult activateExistingInstance(const QString &url)
{
    QList<os::HandoverMessage> messages{{kHandoverActivate, {}}};
    if (!url.isEmpty())
        messages.append({kHandoverOpenUrl, handoverPayloadFromUrl(url)});
    return os::sendHandover(singleInstanceMutexName(), messages);
}

} // namespace vexo::host
