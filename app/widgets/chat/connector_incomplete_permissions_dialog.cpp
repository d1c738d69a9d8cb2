#include "widgets/chat/connector_incomplete_permissions_dialog.h"

#include "generated/l10n.h"
#include "widgets/base/vexo_confirmation_ask.h"
#include "widgets/base/window_texts.h"

namespace vexo {

QCoro::Task<bool> showConnectorIncompletePermissionsDialog(QWidget *context)
{
    if (!context)
        co_return false;
    const S s = windowTexts(context);
    VexoConfirmationOptions options;
    options.barrierDismissible = false;
    options.cancelLabel = s.connectorIncompletePermissionsLater();
    options.width = VexoDesktopDialogWidth::compact;
    QCoro::Task<bool> asking =
        askVexoConfirmation(context, QStringLiteral("connector-incomplete-permissions-dialog"),
                            s.connectorIncompletePermissionsTitle(), s.connectorIncompletePermissionsMessage(),
                            s.connectorIncompletePermissionsContinue(), options);
    co_return co_await asking;
}

} // namespace vexo
