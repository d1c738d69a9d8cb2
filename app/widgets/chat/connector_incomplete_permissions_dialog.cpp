#include "widgets/chat/connector_incomplete_permissions_dialog.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "generated/l10n.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"

#include <QPointer>


#include <memory>

namespace vexo {

QCoro::Task<bool> showConnectorIncompletePermissionsDialog(QWidget *context)
{
    if (!context)
        co_return false;
    const S s = windowTexts(context);
    auto answered = std::make_shared<OneShotSignal>();
    auto confirmed = std::make_shared<bool>(false);
    VexoConfirmationOptions options;
    options.barrierDismissible = false;
    options.cancelLabel = s.connectorIncompletePermissionsLater();
    options.width = VexoDesktopDialogWidth::compact;
    VexoDialogRoute *route = showVexoConfirmationDialog(
        context, s.connectorIncompletePermissionsTitle(), s.connectorIncompletePermissionsMessage(),
        s.connectorIncompletePermissionsContinue(), options, [answered, confirmed](std::optional<bool> result) {
            *confirmed = result.value_or(false);
            answered->fire();
        });
    if (!route)
        co_return false;
    route->setObjectName(QStringLiteral("connector-incomplete-permissions-dialog"));
    // A window closed under the dialog answers "not now".
    QObject::connect(route, &QObject::destroyed, answered.get(), [answered] { answered->fire(); });
    if (!answered->done())
        co_await nextSignal(answered.get(), &OneShotSignal::fired);
    co_return *confirmed;
}

} // namespace vexo
