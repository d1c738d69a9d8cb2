#pragma once

#include "models/meeting_service_records.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class VexoBanner;
class VexoDesktopDialogPanel;
class VexoDialogRoute;
class VexoTextArea;

// Tells the AI who the user was in this meeting: a free-text description sent through onSubmit.
// A failed save keeps the dialog open with the text and shows the message until the next apply;
// while a submission runs nothing can be edited, cancelled or closed.
class MeetingInsightIdentityDialog : public QWidget
{
    Q_OBJECT

public:
    using Submit = std::function<QCoro::Task<MeetingActionResult>(QString description)>;

    // close(true) after a successful save, close(false) for cancel and close.
    MeetingInsightIdentityDialog(Submit onSubmit, std::function<void(bool)> close, QWidget *parent = nullptr);
    ~MeetingInsightIdentityDialog() override;

    [[nodiscard]] VexoDesktopDialogPanel *panel() const { return m_panel; }
    [[nodiscard]] VexoTextArea *field() const { return m_field; }
    [[nodiscard]] bool submitting() const { return m_submitting; }
    [[nodiscard]] const std::optional<QString> &saveError() const { return m_saveError; }

    void submit();

private:
    QCoro::Task<> runSubmit(QString text);
    void restyle();

    Submit m_onSubmit;
    std::function<void(bool)> m_close;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_submitting = false;
    std::optional<QString> m_saveError;
    VexoDesktopDialogPanel *m_panel = nullptr;
    VexoTextArea *m_field = nullptr;
    QPointer<VexoBanner> m_banner;
};

// Opens the dialog over the context's window; the barrier does not close it. onResult gets true
// after a successful save only.
VexoDialogRoute *showMeetingInsightIdentityDialog(QWidget *context, MeetingInsightIdentityDialog::Submit onSubmit,
                                                  std::function<void(bool)> onResult);

} // namespace vexo
