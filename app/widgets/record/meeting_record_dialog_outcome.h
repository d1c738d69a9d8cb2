#pragma once

#include "services/media/audio_task.h"
#include "widgets/base/vexo_dialog.h"

#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

// The outcome of one dialog route as something a coroutine awaits: the value a button closed it
// with, or none when it closed any other way, including the window taking the route down with it,
// so no waiter is left hanging. Copies share one outcome; the first value wins. UI thread only.
class MeetingRecordDialogOutcome
{
public:
    // The route's result callback, for showVexoDialog or the route's constructor.
    [[nodiscard]] VexoDialogRoute::ResultCallback resultCallback() const;
    // Resolves none once the route is gone without a result; none at once without a route.
    void watch(VexoDialogRoute *route) const;
    // Settles the value first, then closes the route, so the value wins over the route's end.
    [[nodiscard]] std::function<void()> closer(VexoDialogRoute *route, QVariant value) const;
    void resolve(std::optional<QVariant> value) const { m_done.resolve(std::move(value)); }
    [[nodiscard]] bool isDone() const { return m_done.isDone(); }
    [[nodiscard]] QCoro::Task<std::optional<QVariant>> result() const;

private:
    Completion<std::optional<QVariant>> m_done;
};

// A plain modal dialog over context's window holding the panel built for its route, centred with a
// margin and not dismissible by a click outside; outcome watches it. None without a window.
// words, when given, words the panel's title, message and buttons again after each language
// switch of the window (a cancel label of none leaves the second button's label as it is).
VexoDialogRoute *showMeetingRecordPanelDialog(QWidget *context, const MeetingRecordDialogOutcome &outcome,
                                             const std::function<VexoDesktopDialogPanel::Options(VexoDialogRoute *)> &panel,
                                             std::function<VexoConfirmationTexts(const S &)> words = {});

// A yes/no confirmation as a task: true for confirm, false for cancel or the close icon, none when
// dismissed or gone with its window. texts words it in its window's language, then and after
// each switch.
[[nodiscard]] QCoro::Task<std::optional<bool>>
askMeetingRecordConfirmation(QWidget *context, std::function<VexoConfirmationTexts(const S &)> texts,
                             VexoConfirmationOptions options);

// The value a closed dialog carried as an enumeration of type E; none for none or another type.
template<typename E> [[nodiscard]] std::optional<E> meetingRecordDialogChoice(const std::optional<QVariant> &value)
{
    if (!value || !value->canConvert<int>())
        return std::nullopt;
    return static_cast<E>(value->toInt());
}

} // namespace vexo
