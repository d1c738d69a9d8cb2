/*
 * Builds the set of callbacks through which a file preview reaches one widget. Those that use the
 * widget hold a guarded pointer and do nothing once it is gone, so the set may outlive it. The
 * progress callback also keeps its dialog between calls.
 */
#include "widgets/base/desktop_file_preview_screen.h"

#include "widgets/base/markdown_file_preview_page.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_toast.h"

#include <QDesktopServices>
#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace vexo {

FilePreviewScreen desktopFilePreviewScreen(QWidget *screen)
{
    const QPointer<QWidget> owner(screen);
    // On the heap, so that copies of the callback share one dialog; the inner QPointer clears
    // itself if the window destroys the dialog first.
    auto progress = std::make_shared<QPointer<QDialog>>();
    FilePreviewScreen hooks;
    hooks.isShown = [owner] { return owner && owner->isVisible(); };
    hooks.showProgress = [owner, progress](bool visible) {
        if (!visible) {
            if (*progress)
                (*progress)->deleteLater();
            *progress = nullptr;
            return;
        }
        // Showing twice keeps the first dialog, so one hide is enough.
        if (!owner || *progress)
            return;
        auto *dialog = new QDialog(owner->window(), Qt::Dialog | Qt::FramelessWindowHint); // owned by the window
        dialog->setModal(true);
        dialog->setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(dialog);
        auto *spinner = new VexoSpinner(dialog);
        spinner->setSize(36);
        layout->addWidget(spinner, 0, Qt::AlignCenter);
        dialog->resize(owner->window()->size());
        // The dialog is a window of its own, so it is placed in global coordinates.
        dialog->move(owner->window()->mapToGlobal(QPoint(0, 0)));
        dialog->show();
        *progress = dialog;
    };
    hooks.openWithSystem = [](QString path, QString) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    hooks.openMarkdown = [owner](QString path, QString displayName) -> QCoro::Task<bool> {
        // Answers false without opening a page when the widget is gone.
        if (!owner)
            co_return false;
        co_return co_await showMarkdownFilePreviewPage(owner, std::move(path), std::move(displayName));
    };
    hooks.toast = [owner](QString message) {
        if (owner)
            showVexoToast(owner, message);
    };
    return hooks;
}

} // namespace vexo
