#include "widgets/base/desktop_file_preview_screen.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "generated/l10n.h"
#include "widgets/base/vexo_document_dialog.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>
#include <QVBoxLayout>


#include <memory>

namespace vexo {

namespace {

// The whole file as UTF-8; none when it cannot be read or is no valid UTF-8.
std::optional<QString> readUtf8File(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

FilePreviewScreen desktopFilePreviewScreen(QWidget *screen)
{
    const QPointer<QWidget> owner(screen);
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
        dialog->move(owner->window()->mapToGlobal(QPoint(0, 0)));
        dialog->show();
        *progress = dialog;
    };
    hooks.openWithSystem = [](QString path, QString) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    hooks.openMarkdown = [owner](QString path, QString) -> QCoro::Task<bool> {
        if (!owner)
            co_return false;
        const std::optional<QString> text = readUtf8File(path);
        VexoProtocolMarkdownDialogOptions options;
        // Shown as Markdown without raw HTML; a file that cannot be read says so instead.
        options.markdown = text ? *text : windowTexts(owner).filePreviewReadFailed();
        auto closed = std::make_shared<OneShotSignal>();
        showProtocolMarkdownDialog(owner, std::move(options), [closed] { closed->fire(); });
        if (!closed->done())
            co_await nextSignal(closed.get(), &OneShotSignal::fired);
        co_return text.has_value();
    };
    hooks.toast = [owner](QString message) {
        if (owner)
            showVexoToast(owner, message);
    };
    return hooks;
}

} // namespace vexo
