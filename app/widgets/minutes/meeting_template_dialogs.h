#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class VexoDesktopDialogPanel;
class VexoDialogRoute;

// The notice that a meeting holds as many template notes as it may: both buttons, the close
// control and the barrier only close it.
VexoDialogRoute *showMeetingTemplateLimitDialog(QWidget *context, std::function<void()> onClosed = {});

struct MeetingTemplateDeleteDialogOptions
{
    QString title;
    QString message;
    QString confirmLabel;
    // Deletes; completes with none on success or the text to show. Must not throw.
    std::function<QCoro::Task<std::optional<QString>>()> onConfirm;
};

// Runs the delete dialog's panel; lives on its route. While the deletion runs the dialog cannot
// be closed in any way.
class MeetingTemplateDeleteDialog : public QObject
{
    Q_OBJECT

public:
    MeetingTemplateDeleteDialog(MeetingTemplateDeleteDialogOptions options, VexoDialogRoute *route, QWidget *context);

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] VexoDesktopDialogPanel *panel() const { return m_panel; }
    [[nodiscard]] static MeetingTemplateDeleteDialog *of(VexoDialogRoute *route);
    void confirm();

private:
    void setBusy(bool busy);

    MeetingTemplateDeleteDialogOptions m_options;
    VexoDialogRoute *m_route;
    QPointer<QWidget> m_context; // the page that opened it, for the success notice
    VexoDesktopDialogPanel *m_panel = nullptr;
    bool m_busy = false;
};

// Asks before deleting a template note. onResult gets true exactly when the note was deleted.
VexoDialogRoute *showMeetingTemplateDeleteDialog(QWidget *context, MeetingTemplateDeleteDialogOptions options,
    std::function<void(bool)> onResult);

} // namespace vexo
