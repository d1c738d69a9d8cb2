#pragma once

#include "services/recording/meeting_record_prompts.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

class MeetingRecordDialogOutcome;
class VexoDesktopDialogPanel;
class VexoDialogRoute;
class VexoText;

// The question before the recording window goes while audio the disk refused lives only in memory.
// "Try again" runs the caller's retry with the question kept up and busy (its button loading,
// "Exit anyway" and the close icon out of reach, nothing closing it); a retry that leaves the audio
// in memory brings the question back with a line saying so, one that saves it all closes it. The
// close icon puts the close off; "Exit anyway" loses the audio. This widget is the panel's body.
class MeetingRecordHeldAudioDialog : public QWidget
{
    Q_OBJECT

public:
    using Retry = MeetingRecordPrompts::HeldAudioRetry;

    // True: a retry left nothing only in memory; false: exit anyway, or the window went; none:
    // closed with its icon.
    static QCoro::Task<std::optional<bool>> ask(QWidget *context, Retry retry);

    MeetingRecordHeldAudioDialog(Retry retry, QWidget *parent = nullptr);
    ~MeetingRecordHeldAudioDialog() override;

    [[nodiscard]] bool busy() const { return m_busy; }
    // The line a retry that left the audio in memory shows; hidden until then.
    [[nodiscard]] VexoText *retryFailedNote() const { return m_note; }

private:
    void attach(VexoDialogRoute *route, const MeetingRecordDialogOutcome &outcome);
    [[nodiscard]] VexoDesktopDialogPanel *panel() const;
    void setBusy(bool busy);
    void finish(const QVariant &value);
    QCoro::Task<> onRetryPressed();

    Retry m_retry;
    bool m_busy = false;
    QPointer<VexoDialogRoute> m_route;
    std::unique_ptr<MeetingRecordDialogOutcome> m_outcome;
    VexoText *m_note = nullptr;
};

} // namespace vexo
