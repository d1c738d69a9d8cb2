#include "pages/feature_test/desktop_log_overlay_actions.h"

#include "services/core/desktop_log_session.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using vexo::DesktopLogToast;
using vexo::LogExportSaveChoice;

namespace {

class DesktopLogOverlayTest : public ::testing::Test
{
protected:
    QTemporaryDir support;
    QTemporaryDir documents;
    std::unique_ptr<vexo::DesktopLogSession> logs;
    QList<DesktopLogToast> toasts;

    void SetUp() override
    {
        vexo::DesktopLogFileSinkOptions options;
        options.supportFolder = support.path();
        options.documentsFolder = documents.path();
        logs = std::make_unique<vexo::DesktopLogSession>(0, std::move(options));
        ASSERT_TRUE(QCoro::waitFor(logs->start()));
    }

    vexo::DesktopLogToastPresenter presenter()
    {
        return [this](QWidget *, const DesktopLogToast &toast) { toasts << toast; };
    }
};

class CancellingTarget final : public vexo::LogExportSaveTarget
{
public:
    LogExportSaveChoice pickSavePath(const QString &, const QString &) override { return LogExportSaveChoice::cancelled(); }
    bool revealInFileManager(const QString &) override { return true; }
};

} // namespace

TEST_F(DesktopLogOverlayTest, SaveDialogReportsCancelAndPickedPathItself)
{
    QWidget parent;
    vexo::FileDialogSaveTarget target(&parent);
    target.onDialogShown = [](QDialog &dialog) { QTimer::singleShot(0, &dialog, &QDialog::reject); };
    EXPECT_EQ(target.pickSavePath("t", "vexo_logs_x.zip").kind, LogExportSaveChoice::Kind::cancelled);

    const QString chosen = QDir(support.path()).filePath("picked.zip");
    target.onDialogShown = [chosen](QDialog &dialog) {
        auto &fileDialog = static_cast<QFileDialog &>(dialog);
        fileDialog.setOption(QFileDialog::DontUseNativeDialog);
        QTimer::singleShot(0, &dialog, [&fileDialog, chosen] {
            fileDialog.selectFile(chosen);
            static_cast<QDialog &>(fileDialog).done(QDialog::Accepted);
        });
    };
    const LogExportSaveChoice picked = target.pickSavePath("t", "vexo_logs_x.zip");
    EXPECT_EQ(picked.kind, LogExportSaveChoice::Kind::picked);
    EXPECT_EQ(picked.path, chosen);
}

TEST_F(DesktopLogOverlayTest, ClearDialogAnswersWithItsButtons)
{
    vexo::DesktopLogClearDialog dialog;
    EXPECT_EQ(dialog.width(), 420);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton *>("cancel")->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton *>("confirm")->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

TEST_F(DesktopLogOverlayTest, ClearRunsOnlyAfterConfirmationAndReportsTheCount)
{
    QWidget context;
    const QString first = logs->sink().currentFilePath();
    QCoro::waitFor(vexo::clearFromOverlay(&context, *logs, presenter(), [](QWidget *) { return false; }));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(QFile::exists(first));

    QCoro::waitFor(vexo::clearFromOverlay(&context, *logs, presenter(), [](QWidget *) { return true; }));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].tone, DesktopLogToast::Tone::success);
    EXPECT_EQ(toasts[0].text, QStringLiteral("已清空 1 个日志文件"));
    // A fresh session file (within the same second it may reuse the freed name).
    QFile fresh(logs->sink().currentFilePath());
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    EXPECT_EQ(fresh.readAll().count('\n'), 1);
}

TEST_F(DesktopLogOverlayTest, CancelledExportShowsNothing)
{
    QWidget context;
    CancellingTarget target;
    QCoro::waitFor(vexo::exportFromOverlay(&context, *logs, target, presenter()));
    EXPECT_TRUE(toasts.isEmpty());
}
