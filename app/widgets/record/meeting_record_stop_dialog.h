#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class VexoButton;
class VexoDesktopDialogPanel;
class MeetingRecordDialogOutcome;
class VexoDialogRoute;

enum class MeetingRecordStopDialogResult
{
    cancelled,
    endAndTranscribe,
    discard,
};

// What to do with a paused recording the user ends: end and save, discard (after a second
// confirmation, through the caller's discard), or go back. The same body serves the forced choice
// at the recording time limit, without the way back. While the discard runs the dialog is busy:
// nothing closes it and its buttons do not react.
class MeetingRecordStopDialog : public QWidget
{
    Q_OBJECT

public:
    // The caller's discard of the whole recording: true when it was discarded; on false the dialog
    // stays open.
    using DiscardAction = std::function<QCoro::Task<bool>()>;
    enum class Kind
    {
        stop,
        maxDuration,
    };

    // A close without a choice counts as cancelled. Not dismissible by a click outside.
    static QCoro::Task<MeetingRecordStopDialogResult> show(QWidget *context, DiscardAction onDiscard);
    // Opens the dialog of either kind; its outcome carries the result as an int of the enumeration.
    static VexoDialogRoute *open(QWidget *context, Kind kind, DiscardAction onDiscard,
                                 const MeetingRecordDialogOutcome &outcome);

    MeetingRecordStopDialog(Kind kind, DiscardAction onDiscard, QWidget *parent = nullptr);
    ~MeetingRecordStopDialog() override;

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] Kind kind() const { return m_kind; }

private:
    void attach(VexoDialogRoute *route, VexoDesktopDialogPanel *panel, const MeetingRecordDialogOutcome &outcome);
    void setBusy(bool busy);
    void finish(MeetingRecordStopDialogResult result);
    QCoro::Task<> onDiscardPressed();

    Kind m_kind;
    DiscardAction m_onDiscard;
    bool m_busy = false;
    QPointer<VexoDialogRoute> m_route;
    QPointer<VexoDesktopDialogPanel> m_panel;
    std::unique_ptr<MeetingRecordDialogOutcome> m_outcome;
    VexoButton *m_endAndTranscribe = nullptr;
    VexoButton *m_discard = nullptr;
    VexoButton *m_cancel = nullptr;
};

} // namespace vexo
