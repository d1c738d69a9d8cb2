/*
 * Asks the user which part of a repeating series a delete or edit applies to, and hands the answer
 * back as a coroutine result. The two public functions supply the texts, button styles and scope
 * numbers, and one shared coroutine builds the dialog. Its buttons close the route with a number
 * or with nothing, the route's callback stores that result, and a one-shot signal resumes the
 * waiting coroutine.
 */
#include "widgets/calendar/calendar_recurring_scope_dialog.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/window_texts.h"

#include <QVBoxLayout>

#include <array>
#include <memory>

namespace vexo {

namespace {

struct ScopeChoice
{
    QString label;
    VexoButtonVariant variant;
    const char *key;
    // Empty for the cancel button, which then closes the route without a result.
    std::optional<int> scope;
};

// One body for both questions: a narrow panel with a button per scope and a cancel.
QCoro::Task<std::optional<int>> askScope(QWidget *context, QString routeName, QString title,
                                         std::array<ScopeChoice, 4> choices)
{
    // The texts and choices are taken by value because the coroutine suspends, while context is
    // only used before the wait.
    QWidget *window = context ? VexoOverlayRoot::of(context) : nullptr;
    if (!window)
        co_return std::nullopt;
    // Shared between this coroutine and the callbacks, so both objects stay valid whichever of
    // them finishes last.
    auto answered = std::make_shared<OneShotSignal>();
    auto chosen = std::make_shared<std::optional<int>>();
    // Only an int result counts as an answer; any other close leaves chosen empty but still fires,
    // so the caller is released.
    auto *route = new VexoDialogRoute(window, true, [answered, chosen](std::optional<QVariant> result) {
        if (result && result->typeId() == QMetaType::Int)
            *chosen = result->toInt();
        answered->fire();
    }); // owned by window
    route->setObjectName(routeName);
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body); // owned by body
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(vexoSpace(context).stackRelated()));
    for (const ScopeChoice &choice : choices) {
        // The second button closes with 2, for instance, and cancel closes with no value.
        const auto close = choice.scope ? route->closer(QVariant(*choice.scope)) : route->closer();
        column->addWidget(createVexoActionButton(
            {.label = choice.label, .onPressed = close, .variant = choice.variant, .buttonKey = QLatin1String(choice.key)},
            true, "calendar", body));
    }
    VexoDesktopDialogPanel::Options panel;
    panel.title = title;
    panel.onClose = route->closer();
    panel.body = body;
    panel.width = VexoDesktopDialogWidth::narrow;
    route->setPanel(new VexoDesktopDialogPanel(std::move(panel), route)); // owned by route
    // If the window takes the route down with it, this still ends the wait, and the answer is
    // none.
    QObject::connect(route, &QObject::destroyed, answered.get(), [answered] { answered->fire(); });
    // A signal that has already fired would not be seen by a later wait, so the state is checked
    // first.
    if (!answered->done())
        co_await nextSignal(answered.get(), &OneShotSignal::fired);
    co_return *chosen;
}

} // namespace

QCoro::Task<std::optional<int>> askCalendarRecurringDeleteScope(QWidget *context)
{
    // The texts are looked up through context before askScope makes its own null check.
    if (!context)
        co_return std::nullopt;
    const S s = windowTexts(context);
    auto asking = askScope(context, QStringLiteral("calendar-delete-scope-dialog"), s.calendarDeleteRecurringConfirmTitle(),
                           {{{s.calendarDeleteThisOnly(), VexoButtonVariant::danger, "calendar-delete-this-only", 1},
                             {s.calendarDeleteThisAndFuture(), VexoButtonVariant::danger, "calendar-delete-this-and-future", 2},
                             {s.calendarDeleteAllInSeries(), VexoButtonVariant::danger, "calendar-delete-all", 3},
                             {s.calendarCancel(), VexoButtonVariant::secondary, "calendar-delete-cancel", std::nullopt}}});
    const std::optional<int> scope = co_await asking;
    co_return scope;
}

// Returns the same numbers as the delete question, but the scope buttons use the primary style
// instead of danger.
QCoro::Task<std::optional<int>> askCalendarRecurringModifyScope(QWidget *context)
{
    if (!context)
        co_return std::nullopt;
    const S s = windowTexts(context);
    auto asking = askScope(context, QStringLiteral("calendar-modify-scope-dialog"), s.calendarModifyRecurringConfirmTitle(),
                           {{{s.calendarModifyThisOnly(), VexoButtonVariant::primary, "calendar-modify-this-only", 1},
                             {s.calendarModifyThisAndFuture(), VexoButtonVariant::primary, "calendar-modify-this-and-future", 2},
                             {s.calendarModifyAllInSeries(), VexoButtonVariant::primary, "calendar-modify-all", 3},
                             {s.calendarCancel(), VexoButtonVariant::secondary, "calendar-modify-cancel", std::nullopt}}});
    const std::optional<int> scope = co_await asking;
    co_return scope;
}

} // namespace vexo
