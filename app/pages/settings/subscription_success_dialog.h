#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vexo {

class ProviderContainer;

// The welcome after a paid plan: the plan, the date it is valid until (none without a positive
// time) and its benefits. "View billing" also opens the settings at the subscription and usage
// entry. Completes when the dialog has closed, however it closed.
QCoro::Task<> showSubscriptionSuccessDialog(QWidget *context, ProviderContainer &providers, QStringList benefits,
                                            std::optional<qint64> validUntil, QString planName);

} // namespace vexo
