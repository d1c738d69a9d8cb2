// What the cloud panel's rows do: open or preview, download and delete.
#include "pages/settings/cloud_storage_panel.h"

#include "app/app_context.h"
#include "pages/settings/settings_panel_frame.h"
#include "providers/app_providers.h"
#include "providers/cloud_storage_providers.h"
#include "providers/provider_container.h"
#include "services/media/file_preview_service.h"
#include "services/private_cloud/cloud_download_names.h"
#include "services/private_cloud/cloud_storage_files_notifier.h"
#include "services/private_cloud/cloud_storage_overview_notifier.h"
#include "services/private_cloud/cloud_storage_repository.h"
#include "widgets/base/desktop_file_preview_screen.h"
#include "widgets/base/image_preview.h"
#include "widgets/base/qt_dialog_translations.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/window_texts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QtDebug>

namespace vexo {

namespace {

// A spinner over the window that nobody can dismiss: it keeps a second action from starting while
// a network step runs. Closed by the caller once that step is done.
QPointer<VexoDialogRoute> openBlockingLoader(QWidget *context)
{
    // The spinner has no button and a click outside does not close it, so each caller must pass
    // the returned pointer to closeBlockingLoader on success and failure alike; a missed close
    // would leave the window blocked.
    return showVexoDialog(
        context,
        [](VexoDialogRoute *) -> QWidget * {
            auto *box = new QWidget;
            box->setObjectName(QStringLiteral("cloudBlockingLoader"));
            auto *layout = new QVBoxLayout(box);
            // The margins and the spinner fill the dialog's width exactly: 22 + 36 + 22 = 80, the
            // width given below. Change one and the others must follow.
            layout->setContentsMargins(22, 22, 22, 22);
            auto *spinner = new VexoSpinner(box);
            spinner->setSize(36);
            layout->addWidget(spinner, 0, Qt::AlignCenter);
            return box;
        },
        {.barrierDismissible = false, .width = 80});
}

// Does nothing when the dialog is already gone, for example destroyed along with its window during
// the wait, because the QPointer is then null.
void closeBlockingLoader(const QPointer<VexoDialogRoute> &loader)
{
    if (loader)
        loader->close();
}

} // namespace

// Destroying the panel does not cancel a running network step: its coroutine holds the repository
// by shared pointer and sees the panel's end through a null QPointer.
CloudStoragePanel::~CloudStoragePanel() = default;

void CloudStoragePanel::openItem(const CloudFileGroupItem &item)
{
    if (item.isMeetingNavigation()) {
        // A missing resource id becomes an empty string, which is still handed to the callback.
        const QString meetingId = item.resourceId.value_or(QString()).trimmed();
        qInfo().noquote() << QStringLiteral("[cloud-storage] open meeting resourceId=%1 groupId=%2 name=%3")
                                 .arg(meetingId, item.groupId, item.title);
        // Calling an empty std::function throws, hence the test. A meeting item ends here even
        // without a callback and does not fall through to the preview.
        if (m_onOpenMeeting)
            m_onOpenMeeting(meetingId);
        return;
    }
    showTarget(item);
}

// Resolves the item's address behind the blocking spinner, then picks one of three ways to show
// it: the browser, the image viewer or the file preview. Each failure before that ends in a tip.
void CloudStoragePanel::showTarget(const CloudFileGroupItem &item)
{
    QPointer<VexoDialogRoute> loader = openBlockingLoader(this);
    QCoro::Task<std::optional<CloudFileOpenTarget>> resolving = m_repository->resolvePreviewTarget(item);
    // The lambda captures nothing on purpose: its closure dies at the end of this statement while
    // the coroutine lives on. Parameters are copied or moved into the coroutine's frame, so they
    // stay valid after the first suspension; captures would dangle.
    [](QPointer<CloudStoragePanel> self, std::shared_ptr<CloudStorageRepository> keep, QPointer<VexoDialogRoute> loader,
       QCoro::Task<std::optional<CloudFileOpenTarget>> resolving) -> QCoro::Task<> {
        // Held only for its lifetime: the repository must outlive the request even if the panel,
        // its other owner here, is destroyed meanwhile.
        Q_UNUSED(keep);
        const std::optional<CloudFileOpenTarget> target = co_await std::move(resolving);
        // Closed before the panel is checked, so the spinner also goes away when the panel was
        // destroyed during the wait.
        closeBlockingLoader(loader);
        if (!self)
            co_return;
        const S s = windowTexts(self);
        if (!target) {
            showSettingsTip(self, s.settingsCloudNoOpenUrl());
            co_return;
        }
        if (target->opensExternally) {
            const QUrl url(target->url, QUrl::StrictMode);
            // Only the web opens in the browser: a stored "file:" or script link is refused.
            if (!url.isValid() || !isHttpLink(target->url)) {
                showSettingsTip(self, s.settingsCloudInvalidUrl());
                co_return;
            }
            if (!QDesktopServices::openUrl(url))
                showSettingsTip(self, s.settingsCloudOpenFailed());
            co_return;
        }
        // The in-app viewers get the same web-only rule as the browser branch above.
        if (!isHttpLink(target->url)) {
            showSettingsTip(self, s.settingsCloudInvalidUrl());
            co_return;
        }
        // Images must branch off before the general preview, which would otherwise take them too.
        if (target->isImage()) {
            ImagePreview::show(self, target->url, target->fileName, std::nullopt, target->mimeType);
            co_return;
        }
        // The object-store path is a key on the server, never a file on this computer: the
        // preview always starts from the address.
        FilePreviewRequest request;
        request.mimeType = target->mimeType.value_or(QString());
        request.fileName = target->fileName;
        // An unknown size is passed as 0.
        request.expectedSize = target->sizeBytes.value_or(0);
        request.url = target->url;
        QCoro::Task<void> previewing = FilePreviewService::of(self->m_context)
                                           .previewWithFeedback(desktopFilePreviewScreen(self), std::move(request), s);
        // The panel is not touched after this wait, so no further check of self is needed.
        co_await std::move(previewing);
    }(QPointer<CloudStoragePanel>(this), m_repository, loader, std::move(resolving));
}

// Resolves first and asks second, so the save dialog opens only for an item that has an address.
// The chosen path then reaches saveTarget through askWhereToSave.
void CloudStoragePanel::downloadItem(const CloudFileGroupItem &item)
{
    QPointer<VexoDialogRoute> loader = openBlockingLoader(this);
    QCoro::Task<std::optional<CloudFileOpenTarget>> resolving = m_repository->resolveDownloadTarget(item);
    [](QPointer<CloudStoragePanel> self, std::shared_ptr<CloudStorageRepository> keep, QPointer<VexoDialogRoute> loader,
       QCoro::Task<std::optional<CloudFileOpenTarget>> resolving) -> QCoro::Task<> {
        Q_UNUSED(keep);
        const std::optional<CloudFileOpenTarget> target = co_await std::move(resolving);
        closeBlockingLoader(loader);
        if (!self)
            co_return;
        // Nothing to save: no save dialog is offered.
        if (!target || target->url.trimmed().isEmpty()) {
            showSettingsTip(self, windowTexts(self).settingsCloudNoOpenUrl());
            co_return;
        }
        self->askWhereToSave(*target);
    }(QPointer<CloudStoragePanel>(this), m_repository, loader, std::move(resolving));
}

// Returns at once: the dialog is opened without blocking, and the download starts later from its
// fileSelected signal. Cancelling emits no such signal, so nothing is saved.
void CloudStoragePanel::askWhereToSave(const CloudFileOpenTarget &target)
{
    const S s = windowTexts(this);
    // The downloads folder when there is one, else the home folder (never the working directory).
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString suggested = safeCloudFileName(target.fileName, s.settingsCloudUntitledFile());
    // Another window may have set Qt's texts to its language since.
    followQtTranslationsOf(this);
    // A full path preselects both folder and name: "/home/me/Downloads" and "notes.pdf" open the
    // dialog in that folder with "notes.pdf" filled in.
    auto *dialog = new QFileDialog(window(), QString(), QDir(folder).filePath(suggested));
    bindWindowTexts(dialog, [dialog](const S &texts) { dialog->setWindowTitle(texts.commonDownloadLocal()); });
    dialog->setObjectName(QStringLiteral("cloudSaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user type a name that does not exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    // No caller keeps the dialog after open() returns, so it has to free itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    keepQtDialogButtonsTextOnly(dialog);
    QPointer<CloudStoragePanel> self(this);
    // The target is captured by value because the caller's copy is gone by the time the user
    // chooses.
    connect(dialog, &QFileDialog::fileSelected, this, [self, target](const QString &path) {
        // The path is split for saveTarget: "/tmp/a/report.pdf" gives folder "/tmp/a" and name
        // "report.pdf".
        if (self && !path.trimmed().isEmpty())
            self->saveTarget(target, QFileInfo(path).absolutePath(), QFileInfo(path).fileName());
    });
    dialog->open();
}

// Takes the same route as downloadItem but skips the dialog, since folder and name are already
// known. The address is resolved anew on each call.
void CloudStoragePanel::downloadInto(const CloudFileGroupItem &item, const QString &folder, const QString &name)
{
    QPointer<VexoDialogRoute> loader = openBlockingLoader(this);
    QCoro::Task<std::optional<CloudFileOpenTarget>> resolving = m_repository->resolveDownloadTarget(item);
    // Folder and name are taken by value: the references this method received may be dead once the
    // coroutine resumes.
    [](QPointer<CloudStoragePanel> self, std::shared_ptr<CloudStorageRepository> keep, QPointer<VexoDialogRoute> loader,
       QCoro::Task<std::optional<CloudFileOpenTarget>> resolving, QString folder, QString name) -> QCoro::Task<> {
        Q_UNUSED(keep);
        const std::optional<CloudFileOpenTarget> target = co_await std::move(resolving);
        closeBlockingLoader(loader);
        if (!self)
            co_return;
        if (!target || target->url.trimmed().isEmpty()) {
            showSettingsTip(self, windowTexts(self).settingsCloudNoOpenUrl());
            co_return;
        }
        self->saveTarget(*target, folder, name);
    }(QPointer<CloudStoragePanel>(this), m_repository, loader, std::move(resolving), folder, name);
}

// The last step of both download routes. It opens its own spinner, so callers close theirs first.
void CloudStoragePanel::saveTarget(const CloudFileOpenTarget &target, const QString &folder, const QString &name)
{
    const S s = windowTexts(this);
    // The user's name when given, else the server's; either loses separators and control characters.
    const QString wanted = name.trimmed().isEmpty() ? target.fileName : name;
    const std::optional<QString> path = cloudDownloadPathIn(folder, wanted, s.settingsCloudUntitledFile());
    // Without a usable path it stops before any spinner or request starts.
    if (!path) {
        showSettingsTip(this, s.settingsCloudDownloadFailed(), VexoTone::danger);
        return;
    }
    QPointer<VexoDialogRoute> loader = openBlockingLoader(this);
    QCoro::Task<bool> downloading = m_repository->downloadToPath(*path, target.url);
    [](QPointer<CloudStoragePanel> self, std::shared_ptr<CloudStorageRepository> keep, QPointer<VexoDialogRoute> loader,
       QCoro::Task<bool> downloading) -> QCoro::Task<> {
        Q_UNUSED(keep);
        // The result is one yes or no, so every failed download shows the same tip.
        const bool saved = co_await std::move(downloading);
        closeBlockingLoader(loader);
        if (!self)
            co_return;
        const S s = windowTexts(self);
        if (saved)
            showSettingsTip(self, s.settingsCloudDownloadSaved());
        else
            showSettingsTip(self, s.settingsCloudDownloadFailed(), VexoTone::danger);
    }(QPointer<CloudStoragePanel>(this), m_repository, loader, std::move(downloading));
}

void CloudStoragePanel::confirmDelete(const CloudFileGroupItem &item)
{
    // The answer may come after the panel is gone, so the callback holds a guarded pointer and its
    // own copy of the item.
    QPointer<CloudStoragePanel> self(this);
    showVexoConfirmationDialog(
        this,
        [](const S &t) {
            return VexoConfirmationTexts{t.settingsCloudDeleteTitle(), t.settingsCloudDeleteDesc(), t.commonDelete(),
                                         std::nullopt};
        },
        {.confirmVariant = VexoButtonVariant::danger, .width = VexoDesktopDialogWidth::compact},
        [self, item](std::optional<bool> answer) {
            // An empty optional also differs from true, so dismissing the dialog counts as a
            // refusal just like false.
            if (!self || answer != true)
                return;
            // The user is read when the deletion is confirmed, not when the dialog opens; with
            // nobody signed in the id is an empty string.
            const QString userId = signedInUserId(self->m_context.providers()).value_or(QString()).trimmed();
            QPointer<VexoDialogRoute> loader = openBlockingLoader(self);
            // Deletion works on the whole group by its id, not on a single file.
            QCoro::Task<bool> deleting = self->m_repository->deleteFileGroup(item.groupId, userId);
            [](QPointer<CloudStoragePanel> self, std::shared_ptr<CloudStorageRepository> keep,
               QPointer<VexoDialogRoute> loader, QCoro::Task<bool> deleting) -> QCoro::Task<> {
                Q_UNUSED(keep);
                const bool deleted = co_await std::move(deleting);
                closeBlockingLoader(loader);
                if (!self)
                    co_return;
                const S s = windowTexts(self);
                // A failed deletion leaves the list and the usage figures as they were.
                if (!deleted) {
                    showSettingsTip(self, s.commonDeleteFailed(), VexoTone::danger);
                    co_return;
                }
                showSettingsTip(self, s.commonDeleted());
                self->reloadAfterChange();
            }(self, self->m_repository, loader, std::move(deleting));
        });
}

void CloudStoragePanel::reloadAfterChange()
{
    // Passing the current filter back in keeps the user's selection.
    chooseFilter(m_filter);
    // The usage figures come from a separate provider, so they need their own refresh; it is
    // skipped when the provider yields nothing.
    if (auto overview = m_context.providers().read(cloudStorageOverviewProvider)) {
        QCoro::Task<> refreshing = overview->refreshSilently();
        // Dropping a QCoro task does not cancel it: the refresh has already started and runs on
        // without anyone waiting for it.
        Q_UNUSED(refreshing);
    }
}

} // namespace vexo
