#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace vexo {

class VexoDialogRoute;

// "Cancel your subscription first": shown when an account with a live subscription is to be
// deleted, with the steps for the channel it was bought through (none reads as Alipay). The close
// button, the confirm action and the barrier only close it. The route emits closed() when it goes.
VexoDialogRoute *showCancelSubscriptionBeforeDeleteDialog(QWidget *context, const std::optional<QString> &channel);

} // namespace vexo
