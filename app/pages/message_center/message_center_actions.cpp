/*
 * Runs a message center feed's server requests as coroutines and reports their outcome in toasts
 * over a widget. Opening an unread item starts the read request and queues the landing without
 * waiting for its answer; clearing starts only after a confirmed dialog. Widgets are held through
 * QPointer because they may be destroyed while a request or dialog is pending.
 */
#include "pages/message_center/message_center_actions.h"

#include "generated/l10n.h"
#include "models/message_center_item.h"
#include "services/message_center/message_center_feed.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

namespace vexo {

namespace {

QCoro::Task<> clearAndTell(MessageCenterFeed &feed, QPointer<QWidget> context, std::function<void(bool)> onBusy)
{
    if (onBusy)
        onBusy(true);
    QCoro::Task<bool> clearing = feed.clear();
    const bool ok = co_await clearing;
    // With context gone, onBusy never hears false, so whatever it captured from that widget is not
    // touched.
    if (!context)
        co_return;
    if (onBusy)
        onBusy(false);
    const S s = windowTexts(context);
    showVexoToast(context, ok ? s.shellMessagesCleared() : s.shellClearFailed(),
                  {.tone = ok ? VexoTone::success : VexoTone::danger});
}

} // namespace

// The QPointer is taken by value, so it lives in the coroutine's frame across the wait; success
// shows nothing.
QCoro::Task<> markMessageReadOrTell(MessageCenterFeed &feed, QString messageId, QPointer<QWidget> context)
{
    QCoro::Task<bool> reading = feed.markRead(std::move(messageId));
    const bool ok = co_await reading;
    if (context && !ok)
        showVexoToast(context, windowTexts(context).messageCenterMarkReadFailed(), {.tone = VexoTone::danger});
}

void openMessageItem(MessageCenterFeed &feed, const MessageCenterItem &item, QWidget *context,
                     const std::function<void(const MessageCenterItem &)> &onOpen)
{
    if (!item.isRead())
        markMessageReadOrTell(feed, item.messageId, context);
    // Copies onOpen and item, since the caller's references may be dead by then; Qt drops the
    // queued call if context is destroyed first.
    if (onOpen)
        QMetaObject::invokeMethod(context, [onOpen, item] { onOpen(item); }, Qt::QueuedConnection);
}

void askToClearMessages(QWidget *context, MessageCenterFeed &feed, std::function<void(bool busy)> onBusy)
{
    // The feed outlives the page and the panel that ask; the context guards the rest.
    QPointer<QWidget> guard(context);
    QPointer<MessageCenterFeed> feedGuard(&feed);
    showVexoConfirmationDialog(context,
                               [](const S &s) {
                                   return VexoConfirmationTexts{s.shellClearMessages(), s.shellClearAllMessagesConfirm(),
                                                                s.shellClearAll(), std::nullopt};
                               },
                               {.confirmVariant = VexoButtonVariant::danger},
                               [guard, feedGuard, onBusy](std::optional<bool> confirmed) {
                                   // A dialog closed without an answer gives nullopt, which counts
                                   // as no.
                                   if (guard && feedGuard && confirmed.value_or(false))
                                       clearAndTell(*feedGuard, guard, onBusy);
                               });
}

} // namespace vexo
