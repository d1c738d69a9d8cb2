#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vexo {

class MessageCenterFeed;
struct MessageCenterItem;

// Marks the message read; a refusal is told in a toast over context (when it still lives).
QCoro::Task<> markMessageReadOrTell(MessageCenterFeed &feed, QString messageId, QPointer<QWidget> context);

// Opens a message: marks it read when it is unread (a refusal is told over context), then hands it to
// onOpen on context's next turn, since the landing may replace the widget whose click asked.
void openMessageItem(MessageCenterFeed &feed, const MessageCenterItem &item, QWidget *context,
                     const std::function<void(const MessageCenterItem &)> &onOpen);

// Asks whether to clear every message; on yes clears and tells how it went in a toast. onBusy
// hears true while the server is asked and false after.
void askToClearMessages(QWidget *context, MessageCenterFeed &feed, std::function<void(bool busy)> onBusy);

} // namespace vexo
