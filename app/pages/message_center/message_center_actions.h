#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vexo {

class MessageCenterFeed;

// Marks the message read; a refusal is told in a toast over context (when it still lives).
QCoro::Task<> markMessageReadOrTell(MessageCenterFeed &feed, QString messageId, QPointer<QWidget> context);

// Asks whether to clear every message; on yes clears and tells how it went in a toast. onBusy
// hears true while the server is asked and false after.
void askToClearMessages(QWidget *context, MessageCenterFeed &feed, std::function<void(bool busy)> onBusy);

} // namespace vexo
