#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

// The scope of a change to a repeating schedule: 1 this occurrence, 2 this and the following
// ones, 3 the whole series; none when the user cancels, closes or clicks beside the panel.
// The route is named "calendar-delete-scope-dialog" for tests and tools.
QCoro::Task<std::optional<int>> askCalendarRecurringDeleteScope(QWidget *context);
// The same question before an edit is saved; its route is "calendar-modify-scope-dialog".
QCoro::Task<std::optional<int>> askCalendarRecurringModifyScope(QWidget *context);

} // namespace vexo
