#pragma once

#include "services/core/desktop_log_export.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace vexo {

class DesktopLogSession;

// Shows an outcome; the design system's toast takes this place once it lands.
using DesktopLogToastPresenter = std::function<void(QWidget *context, const DesktopLogToast &toast)>;

// The save dialog and file manager of an export. Cancel is what the dialog itself reports.
class FileDialogSaveTarget final : public LogExportSaveTarget
{
public:
    explicit FileDialogSaveTarget(QWidget *parent) : m_parent(parent) {}
    LogExportSaveChoice pickSavePath(const std::function<QString(const S &)> &title,
                                     const QString &suggestedName) override;
    // Asks the desktop's file manager to select the file (FileManager1 over D-Bus), else opens
    // its folder.
    bool revealInFileManager(const QString &path) override;

    // Called with the dialog just before it runs; tests answer it from here.
    std::function<void(QDialog &)> onDialogShown;

private:
    QPointer<QWidget> m_parent;
};

// "清空本地日志" confirmation: 420 wide, title, body, "取消" and "清空" right-aligned.
class DesktopLogClearDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit DesktopLogClearDialog(QWidget *parent = nullptr);
};

// Exports the last three days of logs and reports the outcome; never throws. Nothing is shown
// when the user cancelled or the context went away meanwhile.
QCoro::Task<> exportFromOverlay(QWidget *context, DesktopLogSession &logs, LogExportSaveTarget &target,
                                DesktopLogToastPresenter present);
// Asks for confirmation, clears the managed logs and reports the outcome. `confirm` runs the
// dialog (tests answer it directly); empty runs DesktopLogClearDialog on the context's window.
QCoro::Task<> clearFromOverlay(QWidget *context, DesktopLogSession &logs, DesktopLogToastPresenter present,
                               std::function<bool(QWidget *)> confirm = {});

} // namespace vexo
