/*
 * Runs the export and the clearing of desktop logs for an overlay, as coroutines that end by
 * handing a toast to the presenter. Exporting asks a save target for a path, and the one here
 * answers from a Qt file dialog; clearing first needs a yes from a modal dialog. The overlay can
 * close during either wait, so both coroutines hold its widget through a QPointer and look at it
 * again before showing a result.
 */
#include "pages/feature_test/desktop_log_overlay_actions.h"

#include "services/core/desktop_log_session.h"
#include "widgets/base/qt_dialog_translations.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vexo {

LogExportSaveChoice FileDialogSaveTarget::pickSavePath(const std::function<QString(const S &)> &title,
                                                       const QString &suggestedName)
{
    // A widget dialog needs a QApplication; under a plain QCoreApplication the choice is left to
    // the fallback instead.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return LogExportSaveChoice::fallback();
    QFileDialog dialog(m_parent);
    if (title)
        bindWindowTexts(&dialog, [&dialog, title](const S &s) { dialog.setWindowTitle(title(s)); });
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("zip (*.zip)"));
    dialog.setDefaultSuffix(QString());
    dialog.selectFile(suggestedName);
    keepQtDialogButtonsTextOnly(&dialog);
    // The hook runs after the dialog is fully set up and before exec() blocks, so it sees the
    // final settings and can still change them.
    if (onDialogShown)
        onDialogShown(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return LogExportSaveChoice::cancelled();
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().trimmed().isEmpty())
        return LogExportSaveChoice::cancelled();
    return LogExportSaveChoice::picked(files.first());
}

bool FileDialogSaveTarget::revealInFileManager(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // The call blocks for at most 3000 ms. An error reply or a timeout is not a ReplyMessage,
        // so both fall through to opening the folder.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

DesktopLogClearDialog::DesktopLogClearDialog(QWidget *parent)
    : QDialog(parent)
{
    setFixedWidth(420);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto *body = new QLabel(this);
    body->setObjectName(QStringLiteral("body"));
    body->setWordWrap(true);
    body->setTextFormat(Qt::PlainText);
    title->setTextFormat(Qt::PlainText);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *confirm = new QPushButton(this);
    confirm->setObjectName(QStringLiteral("confirm"));
    // It may stay open while its window switches language.
    bindWindowTexts(this, [this, title, body, cancel, confirm](const S &s) {
        setWindowTitle(s.devLogClearTitle());
        title->setText(s.devLogClearTitle());
        body->setText(s.devLogClearBody());
        cancel->setText(s.commonCancel());
        confirm->setText(s.devLogClearConfirm());
    });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<> exportFromOverlay(QWidget *context, DesktopLogSession &logs, LogExportSaveTarget &target,
                                DesktopLogToastPresenter present)
{
    // Taken before the first suspension: the widget may be deleted while the export is awaited,
    // and the QPointer then reads null where the raw pointer would dangle.
    QPointer<QWidget> mounted(context);
    DesktopLogExport exporter = logs.makeExport();
    auto exporting = exporter.exportRecentDays(target, [](const S &s) { return s.devLogExportDialogTitle(); });
    const std::optional<DesktopLogExportResult> result = co_await exporting;
    if (!mounted)
        co_return;
    // An outcome without a toast, or an empty presenter, ends the task silently.
    if (const auto toast = DesktopLogExport::outcomeToast(result, windowTexts(mounted)); toast && present)
        present(mounted, *toast);
}

QCoro::Task<> clearFromOverlay(QWidget *context, DesktopLogSession &logs, DesktopLogToastPresenter present,
                               std::function<bool(QWidget *)> confirm)
{
    QPointer<QWidget> mounted(context);
    if (!mounted)
        co_return;
    QWidget *root = mounted->window();
    // Confirming runs a nested event loop, in which the context itself can be destroyed. That is
    // why the test below asks for the widget again as well as for the answer.
    const bool agreed = confirm ? confirm(root) : [root] {
        DesktopLogClearDialog dialog(root);
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!agreed || !mounted)
        co_return;
    // Created after the yes, so a refusal leaves the logs untouched. It lives in the coroutine's
    // frame until the awaited clearing is done.
    DesktopLogClear clear = logs.makeClear();
    const DesktopLogClearResult result = co_await clear.clearManagedLogs();
    // The clearing is not undone when the widget has gone meanwhile; just its toast is dropped.
    if (mounted && present)
        present(mounted, DesktopLogClear::outcomeToast(result, windowTexts(mounted)));
}

} // namespace vexo
