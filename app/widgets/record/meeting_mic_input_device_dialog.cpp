/*
 * Lets the user pick a microphone in a modal dialog and hands the choice back to the awaiting
 * caller. The device list becomes a single-select list, or a short notice when it is empty. Every
 * way out ends in one outcome object: a picked row passes its device id, a plain close passes no
 * value. The coroutine resumes on that outcome and maps the id back to a device.
 */
#include "widgets/record/meeting_mic_input_device_dialog.h"

#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_dialog_outcome.h"

namespace vexo {

QCoro::Task<std::optional<AudioInputDevice>> MeetingMicInputDeviceDialog::show(QWidget *context,
                                                                               AudioInputDeviceList devices,
                                                                               std::optional<AudioInputDevice> current,
                                                                               std::optional<QString> defaultId)
{
    MeetingRecordDialogOutcome outcome;
    const S s = windowTexts(context);
    const std::optional<AudioInputDevice> preselected = resolveDisplayInputDevice(devices, current, defaultId);
    VexoDialogRoute *route = showVexoDialog(
        context,
        [&](VexoDialogRoute *r) -> QWidget * {
            QWidget *body = nullptr;
            if (devices.isEmpty()) {
                auto *empty = new VexoText(s.meetingMicInputEmpty(), {VexoTextVariant::body, VexoTextTone::secondary}, r);
                empty->setWordWrap(true);
                body = empty;
            } else {
                QList<VexoSingleSelectOption> options;
                for (const AudioInputDevice &device : devices)
                    options.append({device.id, s.meetingMicInputLabeled(device.displayLabel().trimmed())});
                // The list's callback can run later than this builder, so it holds the route
                // weakly and does nothing once the route is gone.
                QPointer<VexoDialogRoute> guard(r);
                auto *list = new VexoSingleSelectList(
                    options, preselected ? QVariant(preselected->id) : QVariant(QString()),
                    [outcome, guard](const QVariant &value) {
                        // closer() only makes the closing function; the second pair of parentheses
                        // runs it at once with the chosen id.
                        if (guard)
                            outcome.closer(guard, value)();
                    },
                    s.meetingMicInputPickerTitle(), VexoSingleSelectDensity::compact, r);
                list->setObjectName(QStringLiteral("meeting-record-mic-input-list"));
                body = list;
            }
            VexoDesktopDialogPanel::Options panel;
            panel.title = s.meetingMicInputPickerTitle();
            panel.onClose = r->closer();
            panel.body = body;
            panel.width = VexoDesktopDialogWidth::compact;
            return new VexoDesktopDialogPanel(std::move(panel), r);
        },
        {.barrierDismissible = true, .dialogWidth = VexoDesktopDialogWidth::compact}, outcome.resultCallback());
    outcome.watch(route);
    const std::optional<QVariant> chosen = co_await outcome.result();
    // No value means the dialog was closed without a choice, which the caller can tell apart from
    // picking the current device again.
    if (!chosen)
        co_return std::nullopt;
    // The rows carry only ids, so the id is looked up in the same device list that built them.
    co_return pickInputDevice(devices, chosen->toString());
}

} // namespace vexo
