#include "widgets/calendar/calendar_recurring_scope_dialog.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/window_texts.h"

#include <QVBoxLayout>

#include <memory>

namespace vexo {

QCoro::Task<std::optional<int>> askCalendarRecurringDeleteScope(QWidget *context)
{
    QWidget *window = context ? VexoOverlayRoot::of(context) : nullptr;
    if (!window)
        co_return std::nullopt;
    const S s = windowTexts(context);
    auto answered = std::make_shared<OneShotSignal>();
    auto chosen = std::make_shared<std::optional<int>>();
    auto *route = new VexoDialogRoute(window, true, [answered, chosen](std::optional<QVariant> result) {
        if (result && result->typeId() == QMetaType::Int)
            *chosen = result->toInt();
        answered->fire();
    }); // owned by window
    route->setObjectName(QStringLiteral("calendar-delete-scope-dialog"));
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body); // owned by body
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(vexoSpace(context).stackRelated()));
    struct Choice
    {
        QString label;
        VexoButtonVariant variant;
        const char *key;
        std::optional<int> scope;
    };
    const Choice choices[] = {
        {s.calendarDeleteThisOnly(), VexoButtonVariant::danger, "calendar-delete-this-only", 1},
        {s.calendarDeleteThisAndFuture(), VexoButtonVariant::danger, "calendar-delete-this-and-future", 2},
        {s.calendarDeleteAllInSeries(), VexoButtonVariant::danger, "calendar-delete-all", 3},
        {s.calendarCancel(), VexoButtonVariant::secondary, "calendar-delete-cancel", std::nullopt},
    };
    for (const Choice &choice : choices) {
        const auto close = choice.scope ? route->closer(QVariant(*choice.scope)) : route->closer();
        column->addWidget(createVexoActionButton(
            {.label = choice.label, .onPressed = close, .variant = choice.variant, .buttonKey = QLatin1String(choice.key)},
            true, "calendar", body));
    }
    VexoDesktopDialogPanel::Options panel;
    panel.title = s.calendarDeleteRecurringConfirmTitle();
    panel.onClose = route->closer();
    panel.body = body;
    panel.width = VexoDesktopDialogWidth::narrow;
    route->setPanel(new VexoDesktopDialogPanel(std::move(panel), route)); // owned by route
    QObject::connect(route, &QObject::destroyed, answered.get(), [answered] { answered->fire(); });
    if (!answered->done())
        co_await nextSignal(answered.get(), &OneShotSignal::fired);
    co_return *chosen;
}

} // namespace vexo
