/*
 * Tests the log overlay's save dialog, its clear dialog and the two coroutines that clear and
 * export logs. Each test gets a started log session in temporary folders and a presenter that
 * records toasts instead of showing them. Dialogs that block are answered from timers queued
 * beforehand, and coroutines are run to their end with QCoro::waitFor. For clearing and exporting,
 * the user's answer is replaced by a lambda or a stub target, and the recorded toasts tell what
 * the user would have been told.
 */
#include "pages/feature_test/desktop_log_overlay_actions.h"

#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "services/core/desktop_log_session.h"
#include "widgets/base/window_texts.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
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
    // The folders are declared before the session, so the session is destroyed first and its
    // files' folders are removed only afterwards.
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
        // The session has to be running before a test asks for its current file, so a failed start
        // ends the test here.
        ASSERT_TRUE(QCoro::waitFor(logs->start()));
    }

    vexo::DesktopLogToastPresenter presenter()
    {
        // Captures the fixture, so the presenter must not be used after the test has ended.
        return [this](QWidget *, const DesktopLogToast &toast) { toasts << toast; };
    }
};

// Answers as a user who dismisses the save dialog, without opening one.
class CancellingTarget final : public vexo::LogExportSaveTarget
{
public:
    LogExportSaveChoice pickSavePath(const std::function<QString(const vexo::S &)> &, const QString &) override
    {
        return LogExportSaveChoice::cancelled();
    }
    bool revealInFileManager(const QString &) override { return true; }
};

} // namespace

TEST_F(DesktopLogOverlayTest, SaveDialogReportsCancelAndPickedPathItself)
{
    QWidget parent;
    vexo::FileDialogSaveTarget target(&parent);
    // pickSavePath returns only once the dialog is answered, so the answer is queued from the hook
    // and runs in the dialog's event loop. With the dialog as context, the timer is dropped if the
    // dialog goes first.
    target.onDialogShown = [](QDialog &dialog) { QTimer::singleShot(0, &dialog, &QDialog::reject); };
    EXPECT_EQ(target.pickSavePath([](const vexo::S &) { return QStringLiteral("t"); }, "vexo_logs_x.zip").kind, LogExportSaveChoice::Kind::cancelled);

    const QString chosen = QDir(support.path()).filePath("picked.zip");
    // The path is captured by value, because the inner timer runs after this hook has returned.
    target.onDialogShown = [chosen](QDialog &dialog) {
        auto &fileDialog = static_cast<QFileDialog &>(dialog);
        // Makes Qt use its own widget dialog, which the test can steer; a native one would be run
        // by the platform.
        fileDialog.setOption(QFileDialog::DontUseNativeDialog);
        QTimer::singleShot(0, &dialog, [&fileDialog, chosen] {
            fileDialog.selectFile(chosen);
            // QFileDialog makes done() protected, so the call goes through the public one of its
            // base class; being virtual, it still reaches the file dialog's version.
            static_cast<QDialog &>(fileDialog).done(QDialog::Accepted);
        });
    };
    const LogExportSaveChoice picked = target.pickSavePath([](const vexo::S &) { return QStringLiteral("t"); }, "vexo_logs_x.zip");
    EXPECT_EQ(picked.kind, LogExportSaveChoice::Kind::picked);
    // The path is the one selected in the dialog, not the file name suggested in the call.
    EXPECT_EQ(picked.path, chosen);
}

// A window in Chinese whose language the test switches, as its locale controller does.
struct WindowInLanguage
{
    // Safe to call here because all members, the scope included, are set up before the
    // constructor's body runs.
    WindowInLanguage() { switchTo(QStringLiteral("zh"), QStringLiteral("CN")); }
    void switchTo(const QString &language, const QString &country)
    {
        // Load first, notify second: listeners read the texts again on the notice and would
        // otherwise get the old language.
        vexo::S::load(facility, vexo::InterfaceLocale::fromSubtags(language, country));
        texts->notifyChanged();
    }
    vexo::MessageFacility facility;
    QWidget window;
    vexo::WindowTextsScope *texts = new vexo::WindowTextsScope(&window, facility); // owned by the window
};

// The save dialog stays open while its window switches language; its title follows.
TEST_F(DesktopLogOverlayTest, TheSaveDialogsTitleFollowsItsWindowsLanguage)
{
    WindowInLanguage shown;
    vexo::FileDialogSaveTarget target(&shown.window);
    QStringList titles;
    target.onDialogShown = [&](QDialog &dialog) {
        static_cast<QFileDialog &>(dialog).setOption(QFileDialog::DontUseNativeDialog);
        // Reads the title, switches the language and reads it again within one timer call, so the
        // title has to change during the switch itself and not at some later event.
        QTimer::singleShot(0, &dialog, [&] {
            titles << dialog.windowTitle();
            shown.switchTo(QStringLiteral("en"), QStringLiteral("US"));
            titles << dialog.windowTitle();
            dialog.reject();
        });
    };
    // Passed as a function of the texts and not as a finished string, so the dialog can ask for
    // the title again in the new language.
    const auto title = [](const vexo::S &s) { return s.devLogExportDialogTitle(); };
    EXPECT_EQ(target.pickSavePath(title, "vexo_logs_x.zip").kind, LogExportSaveChoice::Kind::cancelled);
    // By now the window's facility holds English, so the Chinese title needs a facility of its
    // own.
    vexo::MessageFacility chinese;
    vexo::S::load(chinese, vexo::InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0], vexo::S::of(chinese).devLogExportDialogTitle());
    EXPECT_EQ(titles[1], vexo::S::of(shown.facility).devLogExportDialogTitle());
    EXPECT_NE(titles[1], titles[0]) << "English words its title otherwise";
}

// The clear question, left open through a language switch, reads in the new language.
TEST_F(DesktopLogOverlayTest, TheClearDialogFollowsItsWindowsLanguage)
{
    WindowInLanguage window;
    vexo::DesktopLogClearDialog dialog(&window.window);
    // Reads the dialog anew on each call, in the same order as the expected list below; a change
    // to one list needs the same change in the other.
    const auto shown = [&] {
        return QStringList{dialog.windowTitle(), dialog.findChild<QLabel *>("title")->text(),
                           dialog.findChild<QLabel *>("body")->text(),
                           dialog.findChild<QPushButton *>("cancel")->text(),
                           dialog.findChild<QPushButton *>("confirm")->text()};
    };
    const auto expected = [&] {
        const vexo::S s = vexo::S::of(window.facility);
        // The title appears twice because the window title and the heading label share one text.
        return QStringList{s.devLogClearTitle(), s.devLogClearTitle(), s.devLogClearBody(), s.commonCancel(),
                           s.devLogClearConfirm()};
    };
    const QStringList chinese = expected();
    EXPECT_EQ(shown(), chinese);
    window.switchTo(QStringLiteral("ar"), QStringLiteral("AE"));
    // Makes sure that the two languages differ, or the last check could pass without any update.
    ASSERT_NE(expected(), chinese);
    EXPECT_EQ(shown(), expected());
}

TEST_F(DesktopLogOverlayTest, ClearDialogAnswersWithItsButtons)
{
    vexo::DesktopLogClearDialog dialog;
    EXPECT_EQ(dialog.width(), 420);
    // Queued before exec(), which blocks until a button ends the dialog. The same dialog object is
    // then run a second time, so an earlier answer must not stick.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton *>("cancel")->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton *>("confirm")->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

TEST_F(DesktopLogOverlayTest, ClearRunsOnlyAfterConfirmationAndReportsTheCount)
{
    QWidget context;
    const QString first = logs->sink().currentFilePath();
    // The last argument stands for the clear question. Answering no must leave the log file in
    // place and raise no toast.
    QCoro::waitFor(vexo::clearFromOverlay(&context, *logs, presenter(), [](QWidget *) { return false; }));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(QFile::exists(first));

    QCoro::waitFor(vexo::clearFromOverlay(&context, *logs, presenter(), [](QWidget *) { return true; }));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].tone, DesktopLogToast::Tone::success);
    // The only file here is the session's own current one, hence a count of 1.
    EXPECT_EQ(toasts[0].text, QStringLiteral("已清空 1 个日志文件"));
    // A fresh session file (within the same second it may reuse the freed name).
    QFile fresh(logs->sink().currentFilePath());
    // The path is asked for again, since clearing may have moved the session to another file name.
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    // One newline means that the new file holds a single line and nothing from before the
    // clearing.
    EXPECT_EQ(fresh.readAll().count('\n'), 1);
}

TEST_F(DesktopLogOverlayTest, CancelledExportShowsNothing)
{
    QWidget context;
    CancellingTarget target;
    QCoro::waitFor(vexo::exportFromOverlay(&context, *logs, target, presenter()));
    // Cancelling is the user's own choice, so it is reported neither as a success nor as a
    // failure.
    EXPECT_TRUE(toasts.isEmpty());
}
