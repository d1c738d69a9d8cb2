/*
 * Asks one confirmation question through askVexoConfirmation and passes its answer on to the
 * awaiting caller as a bool.
 */
#include "widgets/chat/connector_incomplete_permissions_dialog.h"

#include "generated/l10n.h"
#include "widgets/base/vexo_confirmation_ask.h"

namespace vexo {

QCoro::Task<bool> showConnectorIncompletePermissionsDialog(QWidget *context)
{
    // Without a widget there is no window to ask in, which counts the same as declining.
    if (!context)
        co_return false;
    VexoConfirmationOptions options;
    options.barrierDismissible = false;
    options.width = VexoDesktopDialogWidth::compact;
    QCoro::Task<bool> asking = askVexoConfirmation(
        context, QStringLiteral("connector-incomplete-permissions-dialog"),
        [](const S &s) {
            // Filled by position: title, message, the text for going on, the text for later.
            return VexoConfirmationTexts{s.connectorIncompletePermissionsTitle(),
                                         s.connectorIncompletePermissionsMessage(),
                                         s.connectorIncompletePermissionsContinue(),
                                         s.connectorIncompletePermissionsLater()};
        },
        options);
    co_return co_await asking;
}

} // namespace vexo
