/*
 * Shows a confirmation dialog and suspends the caller until it is answered, turning the dialog's
 * result callback into a one-shot signal that a coroutine can await. The flag and the signal are
 * shared with the callbacks, so they outlive the side that ends first.
 */
#include "widgets/base/vexo_confirmation_ask.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"

#include <memory>

namespace vexo {

QCoro::Task<bool> askVexoConfirmation(QWidget *context, QString objectName,
                                      std::function<VexoConfirmationTexts(const S &)> texts,
                                      VexoConfirmationOptions options)
{
    if (!context)
        co_return false;
    auto answered = std::make_shared<OneShotSignal>();
    auto confirmed = std::make_shared<bool>(false);
    VexoDialogRoute *route = showVexoConfirmationDialog(context, std::move(texts), std::move(options),
                                                        [answered, confirmed](std::optional<bool> result) {
                                                            *confirmed = result.value_or(false);
                                                            answered->fire();
                                                        });
    if (!route)
        co_return false;
    route->setObjectName(objectName);
    // If the window dies first, the queued result callback is dropped; the route's destruction
    // then wakes the caller with the flag still false.
    QObject::connect(route, &QObject::destroyed, answered.get(), [answered] { answered->fire(); });
    // Awaiting a signal that has already fired would never resume.
    if (!answered->done())
        co_await nextSignal(answered.get(), &OneShotSignal::fired);
    co_return *confirmed;
}

} // namespace vexo
