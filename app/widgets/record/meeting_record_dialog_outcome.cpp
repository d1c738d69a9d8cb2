/*
 * Turns the ways a dialog can end into one value that a coroutine can await. Button handlers, the
 * route's result callback and the destruction of route or window all resolve the same shared
 * Completion, and result() waits on it. The two free functions build on this: one shows a panel in
 * a route and leaves the awaiting to its caller, the other shows a confirmation and awaits it
 * itself. The watch has to be in place before the route can close, since it learns of the end
 * through signals.
 */
#include "widgets/record/meeting_record_dialog_outcome.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/window_texts.h"

#include <QPointer>

#include <memory>

namespace vexo {

// Captures a copy of the completion and not this, so the callback stays usable after the outcome
// object it came from is gone.
VexoDialogRoute::ResultCallback MeetingRecordDialogOutcome::resultCallback() const
{
    return [done = m_done](std::optional<QVariant> value) { done.resolve(std::move(value)); };
}

void MeetingRecordDialogOutcome::watch(VexoDialogRoute *route) const
{
    if (!route) {
        m_done.resolve(std::optional<QVariant>());
        return;
    }
    // A closed route sends its result a turn later through its window; a route deleted with its
    // window, or a window gone before that turn, sends none.
    auto closed = std::make_shared<bool>(false);
    QObject::connect(route, &VexoDialogRoute::closed, [closed] { *closed = true; });
    // Destroyed after closing is the normal end, where the result is still on its way, so none is
    // sent here; it would arrive first and win over the real value.
    QObject::connect(route, &QObject::destroyed, [done = m_done, closed] {
        if (!*closed)
            done.resolve(std::optional<QVariant>());
    });
    if (QWidget *window = route->parentWidget())
        QObject::connect(window, &QObject::destroyed, [done = m_done] { done.resolve(std::optional<QVariant>()); });
}

// The handler can outlive the route and can be pressed twice: the guard catches a deleted route,
// isClosed() a second press.
std::function<void()> MeetingRecordDialogOutcome::closer(VexoDialogRoute *route, QVariant value) const
{
    return [done = m_done, guard = QPointer<VexoDialogRoute>(route), value = std::move(value)] {
        if (!guard || guard->isClosed())
            return;
        done.resolve(std::optional<QVariant>(value));
        guard->close(value);
    };
}

QCoro::Task<std::optional<QVariant>> MeetingRecordDialogOutcome::result() const
{
    // A completion that ends without an ok result reads as none, the same as a dismissed dialog.
    Result<std::optional<QVariant>> outcome = co_await m_done;
    co_return outcome.ok() ? outcome.value() : std::nullopt;
}

VexoDialogRoute *showMeetingRecordPanelDialog(QWidget *context, const MeetingRecordDialogOutcome &outcome,
                                             const std::function<VexoDesktopDialogPanel::Options(VexoDialogRoute *)> &panel,
                                             std::function<VexoConfirmationTexts(const S &)> words)
{
    QWidget *window = context ? VexoOverlayRoot::of(context) : nullptr;
    VexoDialogRoute *route = nullptr;
    if (window) {
        // The route comes before the panel because the panel's options are built from it, which
        // lets its buttons close it.
        route = new VexoDialogRoute(window, false, outcome.resultCallback()); // owned by window
        auto *shown = new VexoDesktopDialogPanel(panel(route), route);      // owned by route
        route->setPanel(shown);
        if (words) {
            followWindowTexts(shown, [shown, words = std::move(words)] {
                const VexoConfirmationTexts again = words(windowTexts(shown));
                // Read from the button at the time of rewording; a panel without a second button
                // gives an empty text.
                const QString second = shown->secondaryButton() ? shown->secondaryButton()->label() : QString();
                shown->reword(again.title, again.message, again.confirmLabel, again.cancelLabel.value_or(second));
            });
        }
    }
    // Also called without a route, when there is no window: the outcome then resolves to none at
    // once and a waiting caller goes on.
    outcome.watch(route);
    return route;
}

QCoro::Task<std::optional<bool>> askMeetingRecordConfirmation(QWidget *context,
                                                              std::function<VexoConfirmationTexts(const S &)> texts,
                                                              VexoConfirmationOptions options)
{
    MeetingRecordDialogOutcome outcome;
    VexoDialogRoute *route = showVexoConfirmationDialog(context, std::move(texts), std::move(options),
                                                        [outcome](std::optional<bool> answer) {
                                                            // Keeps "no" apart from "no answer": false travels
                                                            // as a QVariant holding false and comes back as
                                                            // false, while none stays none.
                                                            outcome.resolve(answer ? std::optional<QVariant>(*answer)
                                                                                   : std::nullopt);
                                                        });
    outcome.watch(route);
    const std::optional<QVariant> value = co_await outcome.result();
    if (!value)
        co_return std::nullopt;
    co_return value->toBool();
}

} // namespace vexo
