/*
 * Checks how log files are gathered into a zip archive and how they are cleared, with real files
 * in temporary folders and a scripted answer in place of the save dialog. The export tests write
 * files with chosen ages, run the export to its end with QCoro::waitFor, then inspect the result,
 * the archive's entries and what is left in the temporary folder. The clear tests use the same
 * folders and sink, and compare which paths still exist afterwards. The sink's session file takes
 * part in both, so expected counts include it. Rules that need no sink, such as the age filter and
 * dump names, are tested without the fixture.
 */
#include "services/core/desktop_log_export.h"

#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "services/core/desktop_log_clear.h"
#include "services/core/desktop_log_file_sink.h"
#include "tests/core/logging/log_test_support.h"
#include "tests/support/zip_entries.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <qcoro/qcorotask.h>

using vexo::DesktopCrashReportCollector;
using vexo::DesktopLogExport;
using vexo::DesktopLogExportStatus;
using vexo::DesktopLogToast;
using vexo::LogExportSaveChoice;
using vexo::S;

namespace {

// Answers at once with a preset choice and records what the exporter passed in, so a test can tell
// whether the dialog was reached, under which title and name, and which paths were revealed.
class FakeSaveTarget final : public vexo::LogExportSaveTarget
{
public:
    // Cancelled until a test sets something else, so a test must choose a path or the fallback
    // before it can expect a saved archive.
    LogExportSaveChoice answer = LogExportSaveChoice::cancelled();
    int dialogs = 0;
    QString title;
    QString suggestedName;
    QStringList revealed;
    LogExportSaveChoice pickSavePath(const std::function<QString(const S &)> &t, const QString &name) override
    {
        ++dialogs;
        // The exporter hands over a function, not a finished text. Calling it with a default S
        // shows that the caller's own title function arrives here.
        title = t(S{});
        suggestedName = name;
        return answer;
    }
    bool revealInFileManager(const QString &path) override
    {
        revealed << path;
        return true;
    }
};

QMap<QString, QByteArray> readArchive(const QString &path) { return vexo::test::zipEntries(path); }

QString exportLogsTitle(const S &) { return QStringLiteral("Export logs"); }

// Adds to the shared log folders a place for temporary archives, a crash dump root and a folder
// for the user to pick. Keeping them apart lets a test tell a leftover archive from a saved one.
class DesktopLogExportTest : public vexo::test::LogFolderFixture
{
protected:
    QTemporaryDir temp;
    QTemporaryDir crashRoot;
    QTemporaryDir picked;
    FakeSaveTarget target;
    // Built while the members are initialised, which works because the base fixture that
    // makeSink() belongs to is complete by then. As a derived member it is also destroyed before
    // the base fixture's folders.
    std::unique_ptr<vexo::DesktopLogFileSink> sink = makeSink();

    // The folder is not created here. It appears once writeFile() puts a dump into it, so tests
    // without dumps run the exporter on a path that does not exist.
    QString crashFolder() const { return QDir(crashRoot.path()).filePath(QStringLiteral("CrashDumps")); }

    DesktopLogExport makeExport()
    {
        return DesktopLogExport(*sink, support.path(), temp.path(), DesktopCrashReportCollector(crashFolder()));
    }

    // Matches the archive prefix, because some tests put their own source files, such as good.log,
    // into the same folder and those must not count as leftovers.
    QStringList archivesLeftInTemp() const
    {
        return QDir(temp.path()).entryList({QStringLiteral("vexo_logs_*")}, QDir::Files);
    }

    // Creates the missing parent folders, writes the content and sets the modification time back
    // by ageHours. Returns the absolute path, so it can be used in later existence checks.
    static QString writeFile(const QString &path, const QByteArray &content, int ageHours = 0)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        // The content has to reach the file before its time is set. Bytes still buffered would be
        // written on close and move the modification time back to the present.
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600LL * ageHours), QFileDevice::FileModificationTime);
        return QFileInfo(path).absoluteFilePath();
    }
};

} // namespace

// Age is taken from the modification time, not from the dates in the names: 71 and 73 hours lie on
// either side of the three days, or 72 hours, that are exported. The 1-hour-old empty log is left
// out for its size, and private_notes.txt for its name.
TEST_F(DesktopLogExportTest, ArchiveHoldsRecentNonEmptyFilesUnderTheirFolders)
{
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    // This line is not flushed here, yet it is expected in the archive below. The export therefore
    // has to get the sink's buffered lines into the file before it reads it.
    sink->appendLine(QStringLiteral("current session line"));
    writeFile(QDir(supportLogs()).filePath("vexo_app_2026-12-12T10-00-00+08-00.log"), "recent main\n", 71);
    writeFile(QDir(supportLogs()).filePath("vexo_app_2026-12-11T08-00-00+08-00.log"), "too old\n", 73);
    writeFile(QDir(supportLogs()).filePath("vexo_app_2026-12-13T08-00-00+08-00.log"), "", 1);
    writeFile(QDir(documentsLogs()).filePath("vexo_meeting_42_2026-12-13T09-00-00+08-00.log"), "meeting\n", 2);
    writeFile(QDir(supportLogs()).filePath("private_notes.txt"), "not a log\n", 1);
    writeFile(QDir(support.path()).filePath("meeting_native.log"), "native\n", 1);
    writeFile(QDir(crashFolder()).filePath("Vexo.exe.4411.dmp"), "MDMP", 1);
    // Right folder and extension but another program's name; the next file has the right program
    // and the wrong extension. Neither may be packed.
    writeFile(QDir(crashFolder()).filePath("Other.exe.1.dmp"), "MDMP", 1);
    writeFile(QDir(crashFolder()).filePath("Vexo.exe.log"), "log", 1);

    // Picked without an extension, so the saved path must come back as "my logs.zip".
    target.answer = LogExportSaveChoice::picked(QDir(picked.path()).filePath("my logs"));
    auto exporter = makeExport();
    const auto result = QCoro::waitFor(exporter.exportRecentDays(target, exportLogsTitle));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->status, DesktopLogExportStatus::success);
    EXPECT_EQ(result->days, 3);
    // The five are the sink's current session, the 71-hour main log, the meeting log, the native
    // diagnostic log and one crash dump.
    EXPECT_EQ(result->fileCount, 5);
    EXPECT_FALSE(result->savedToFallback);
    ASSERT_TRUE(result->path.has_value());
    EXPECT_EQ(*result->path, QDir(picked.path()).filePath("my logs.zip"));
    EXPECT_EQ(target.title, QStringLiteral("Export logs"));
    EXPECT_TRUE(target.suggestedName.startsWith(QStringLiteral("vexo_logs_")));
    EXPECT_TRUE(target.suggestedName.endsWith(QStringLiteral(".zip")));
    // A path the user picked is not revealed in the file manager; that happens for the fallback
    // folder, which the user did not choose.
    EXPECT_TRUE(target.revealed.isEmpty());
    EXPECT_TRUE(archivesLeftInTemp().isEmpty());

    const auto entries = readArchive(*result->path);
    // The session's name depends on the fixture's clock, so it is taken from the sink and not
    // spelled out.
    const QString current = QStringLiteral("main/") + QFileInfo(sink->currentFilePath()).fileName();
    // Comparing whole sets catches an unwanted entry as well as a missing one. Entries are sorted
    // by kind of log, not by source folder: the meeting log comes from the documents root but
    // lands in meeting_windows.
    EXPECT_EQ(QSet<QString>(entries.keyBegin(), entries.keyEnd()),
              (QSet<QString>{current, "main/vexo_app_2026-12-12T10-00-00+08-00.log",
                             "meeting_windows/vexo_meeting_42_2026-12-13T09-00-00+08-00.log",
                             "meeting_diagnostics/application_support/meeting_native.log",
                             "crash_reports/Vexo.exe.4411.dmp"}));
    EXPECT_EQ(entries.value("main/vexo_app_2026-12-12T10-00-00+08-00.log"), QByteArray("recent main\n"));
    EXPECT_TRUE(entries.value(current).contains("current session line"));
}

// Cancelling is not a failure: the result is nullopt, and nullopt in turn gives no toast. The
// dialog count of one proves that the export got as far as asking, and the archive made for it
// must be gone.
TEST_F(DesktopLogExportTest, CancelledDialogLeavesNoArchiveAndNoResult)
{
    writeFile(QDir(supportLogs()).filePath("vexo_app_2026-12-12T10-00-00+08-00.log"), "recent\n", 1);
    target.answer = LogExportSaveChoice::cancelled();
    auto exporter = makeExport();
    EXPECT_FALSE(QCoro::waitFor(exporter.exportRecentDays(target, exportLogsTitle)).has_value());
    EXPECT_EQ(target.dialogs, 1);
    EXPECT_TRUE(archivesLeftInTemp().isEmpty());
    EXPECT_FALSE(DesktopLogExport::outcomeToast(std::nullopt, S()).has_value());
}

TEST_F(DesktopLogExportTest, DialogUnavailableSavesToTheFallbackFolderAndRevealsIt)
{
    writeFile(QDir(supportLogs()).filePath("vexo_app_2026-12-12T10-00-00+08-00.log"), "recent\n", 1);
    // Stands for a system where no dialog can be shown. The export then saves to exported_logs
    // under the support folder, which nothing in this test creates beforehand.
    target.answer = LogExportSaveChoice::fallback();
    auto exporter = makeExport();
    const auto result = QCoro::waitFor(exporter.exportRecentDays(target, exportLogsTitle));
    ASSERT_TRUE(result && result->status == DesktopLogExportStatus::success);
    EXPECT_TRUE(result->savedToFallback);
    EXPECT_EQ(QFileInfo(*result->path).absolutePath(), QDir(support.path()).filePath("exported_logs"));
    EXPECT_TRUE(QFileInfo(*result->path).size() > 0);
    EXPECT_EQ(target.revealed, QStringList{*result->path});
    const auto toast = DesktopLogExport::outcomeToast(result, S());
    ASSERT_TRUE(toast.has_value());
    EXPECT_EQ(toast->tone, DesktopLogToast::Tone::plain);
    // The count comes from the result because the session file the sink opens during the export
    // can be in the archive next to the log written above. A default S supplies the Chinese texts.
    EXPECT_EQ(toast->text, QStringLiteral("已导出 %1 个日志文件（已保存到 %2）").arg(result->fileCount).arg(*result->path));
}

TEST_F(DesktopLogExportTest, NothingRecentIsEmptyWithoutADialog)
{
    ASSERT_TRUE(QDir().mkpath(supportLogs()));
    // Only old files; the sink is never started, so the flush makes the one new session file
    // that we then age as well.
    writeFile(QDir(supportLogs()).filePath("vexo_app_2026-12-01T10-00-00+08-00.log"), "old\n", 100);
    auto exporter = makeExport();
    // Ten days ahead with a three-day window puts the cut-off about seven days after the real
    // present. Even the session file written during this export is then too old, so nothing
    // qualifies.
    exporter.setClock([] { return QDateTime::currentDateTime().addDays(10); });
    const auto result = QCoro::waitFor(exporter.exportRecentDays(target, exportLogsTitle));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, DesktopLogExportStatus::empty);
    // Whether there is anything to export is settled before the user is asked for a path.
    EXPECT_EQ(target.dialogs, 0);
    const auto toast = DesktopLogExport::outcomeToast(result, S());
    EXPECT_EQ(toast->tone, DesktopLogToast::Tone::warning);
    EXPECT_EQ(toast->text, QStringLiteral("最近 3 天暂无可导出日志"));
}

TEST_F(DesktopLogExportTest, FailedCopyIsFailedAndRemovesTheTemporaryArchive)
{
    writeFile(QDir(supportLogs()).filePath("vexo_app_2026-12-12T10-00-00+08-00.log"), "recent\n", 1);
    // The folders missing/folder do not exist, so the archive is built but cannot be copied to its
    // destination. The status must be failed, and the temporary archive must still be removed.
    target.answer = LogExportSaveChoice::picked(QDir(picked.path()).filePath("missing/folder/out.zip"));
    auto exporter = makeExport();
    const auto result = QCoro::waitFor(exporter.exportRecentDays(target, exportLogsTitle));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, DesktopLogExportStatus::failed);
    EXPECT_TRUE(archivesLeftInTemp().isEmpty());
    EXPECT_EQ(DesktopLogExport::outcomeToast(result, S())->text, QStringLiteral("日志导出失败，请稍后重试"));
}

TEST_F(DesktopLogExportTest, AnEntryThatCannotBeReadRemovesThePartialArchive)
{
    // The readable entry comes first and holds 100,000 bytes, so the archive is already begun when
    // gone.log turns out to be missing. Each entry pairs the name inside the archive with the path
    // on disk.
    const QString good = writeFile(QDir(temp.path()).filePath("good.log"), QByteArray(100000, 'g'));
    auto exporter = makeExport();
    const auto archive = QCoro::waitFor(exporter.createZipFromEntries(
        {{"main/good.log", good}, {"main/gone.log", QDir(temp.path()).filePath("gone.log")}}));
    EXPECT_FALSE(archive.has_value());
    EXPECT_TRUE(archivesLeftInTemp().isEmpty());
    // An empty list gives no archive at all, not a zip without entries.
    EXPECT_FALSE(QCoro::waitFor(exporter.createZipFromEntries({})).has_value());
}

TEST_F(DesktopLogExportTest, TemporaryArchivesArePrivateAndNeverShareAName)
{
    const QString log = writeFile(QDir(temp.path()).filePath("a.log"), "line\n");
    auto exporter = makeExport();
    // Made within the same second, so a time-stamped name would be the same.
    const auto first = QCoro::waitFor(exporter.createZipFromEntries({{"main/a.log", log}}));
    const auto second = QCoro::waitFor(exporter.createZipFromEntries({{"main/a.log", log}}));
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_NE(*first, *second);
    for (const QString &archive : {*first, *second}) {
        // Masking with 0777 drops the file type bits from st_mode. 0600 means read and write for
        // the owner alone, while a file created in the ordinary way under the common umask 022
        // would be 0644. Reading both archives back shows that the second did not replace the
        // first.
        struct stat info{};
        ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << archive.toStdString();
        EXPECT_EQ(readArchive(archive).value("main/a.log"), QByteArray("line\n"));
    }
}

// The cut-off is 259,200 seconds ago. A file of 71 hours (255,600 seconds) passes and one of 73
// hours (262,800) does not; a path that does not exist is dropped without an error.
TEST(DesktopLogExportRules, RecentFilesAreNonEmptyAndAtOrAfterTheCutOff)
{
    QTemporaryDir dir;
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-72 * 3600);
    auto make = [&dir](const char *name, const QByteArray &content, qint64 ageSeconds) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
        return path;
    };
    const QString fresh = make("71h.log", "x", 71 * 3600);
    const QString old = make("73h.log", "x", 73 * 3600);
    // Only a minute old, so it can be left out for nothing but its size of zero.
    const QString empty = make("empty.log", "", 60);
    EXPECT_EQ(DesktopLogExport::filterRecentFiles({fresh, old, empty, dir.filePath("missing.log")}, cutoff),
              QStringList{fresh});
}

// The ending is compared with case: ".zip" is left alone, whereas ".ZIP" gets a second ending and
// becomes "logs.ZIP.zip".
TEST(DesktopLogExportRules, PickedNamesEndInZip)
{
    EXPECT_EQ(DesktopLogExport::withZipExtension("/home/u/logs"), "/home/u/logs.zip");
    EXPECT_EQ(DesktopLogExport::withZipExtension("/home/u/logs.zip"), "/home/u/logs.zip");
    EXPECT_EQ(DesktopLogExport::withZipExtension("/home/u/logs.ZIP"), "/home/u/logs.ZIP.zip");
}

// An accepted name has one of the program's names, then ".exe.", a number and ".dmp" in either
// case. "Vexo.4411.dmp" fails for want of ".exe", and "Vexo.exe" for want of the rest.
TEST(DesktopCrashReportCollector, RecognisesOnlyThisProgramsDumps)
{
    const struct
    {
        const char *name;
        bool dump;
    } cases[] = {
        {"Vexo.exe.4411.dmp", true},          {"vexodesktop.exe.1234.dmp", true},
        {"VexoDesktop-overseas.exe.9.DMP", true}, {"vexo_desktop_app.exe.1.dmp", true},
        {"Other.exe.4411.dmp", false},        {"Vexo.exe.log", false},
        {"Vexo.4411.dmp", false},             {"Vexo.exe", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopCrashReportCollector::isWindowsCrashDump(QString::fromLatin1(c.name)), c.dump) << c.name;
}

TEST(DesktopCrashReportCollector, FolderComesFromLocalAppDataAndIsAbsentWithoutIt)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath("CrashDumps");
    QFile dump(QDir(root.path()).filePath("CrashDumps/Vexo.exe.4411.dmp"));
    dump.open(QIODevice::WriteOnly);
    dump.write("MDMP");
    dump.close();
    // The environment belongs to the whole process, so the variable is removed again below. That
    // removal also sets up the second half: without the variable the default folder is empty and
    // nothing is collected.
    qputenv("LOCALAPPDATA", root.path().toUtf8());
    EXPECT_EQ(DesktopCrashReportCollector().collectCandidateFiles(), QStringList{QFileInfo(dump).absoluteFilePath()});
    qunsetenv("LOCALAPPDATA");
    EXPECT_TRUE(DesktopCrashReportCollector::defaultCrashDumpFolder().isEmpty());
    EXPECT_TRUE(DesktopCrashReportCollector().collectCandidateFiles().isEmpty());
}

// The four deletions are the current session, one old log in each root and the diagnostic file in
// the support folder. The rest must stay: another window's open log, a foreign name, a .log file
// in the documents root itself and a crash dump.
TEST_F(DesktopLogExportTest, ClearDeletesOnlyOurLogsAndStartsANewSession)
{
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    const QString first = sink->currentFilePath();
    const QString oldMain = writeFile(QDir(supportLogs()).filePath("vexo_app_2026-12-12T10-00-00+08-00.log"), "a\n", 1);
    const QString oldDocs = writeFile(QDir(documentsLogs()).filePath("vexo_app_2026-12-11T10-00-00+08-00.log"), "b\n", 1);
    const QString otherWindow = writeFile(QDir(supportLogs()).filePath("vexo_meeting_9_2026-12-14T10-00-00+08-00.log"), "c\n");
    const QString diagnostics = writeFile(QDir(support.path()).filePath("meeting_subwindow.log"), "d\n");
    const QString foreign = writeFile(QDir(supportLogs()).filePath("readme.txt"), "keep\n");
    const QString documentsFile = writeFile(QDir(documents.path()).filePath("report.log"), "keep\n");
    const QString crashDump = writeFile(QDir(crashFolder()).filePath("Vexo.exe.1.dmp"), "MDMP");

    *now = now->addSecs(5);
    // The clock has just moved on five seconds, so the new session gets a name of its own. With
    // the clock standing still it could take the name freed by deleting the first file, and the
    // comparison below would fail. The callback lists files in use elsewhere; otherWindow has a
    // log file's name and is spared through this list.
    vexo::DesktopLogClear clear(*sink, support.path(), [otherWindow] { return QStringList{otherWindow}; });
    const auto result = QCoro::waitFor(clear.clearManagedLogs());
    EXPECT_EQ(result.deletedCount, 4);
    for (const QString &gone : {first, oldMain, oldDocs, diagnostics})
        EXPECT_FALSE(QFile::exists(gone)) << gone.toStdString();
    for (const QString &kept : {otherWindow, foreign, documentsFile, crashDump})
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
    ASSERT_TRUE(sink->isInitialised());
    EXPECT_NE(sink->currentFilePath(), first);
    EXPECT_TRUE(QFile::exists(sink->currentFilePath()));

    const DesktopLogToast toast = vexo::DesktopLogClear::outcomeToast(result, S());
    EXPECT_EQ(toast.tone, DesktopLogToast::Tone::success);
    EXPECT_EQ(toast.text, QStringLiteral("已清空 4 个日志文件"));
    // Zero deleted files is a success with its own text, while nullopt means that clearing failed
    // and gives the danger tone.
    EXPECT_EQ(vexo::DesktopLogClear::outcomeToast(vexo::DesktopLogClearResult{0}, S()).text,
              QStringLiteral("暂无可清空的日志文件"));
    EXPECT_EQ(vexo::DesktopLogClear::outcomeToast(std::nullopt, S()).tone, DesktopLogToast::Tone::danger);
}

// Links are not our files: a linked log folder, a linked log file and a linked diagnostic file
// are neither followed nor deleted, and what they point at stays.
TEST_F(DesktopLogExportTest, ClearNeverFollowsLinksNorDeletesThem)
{
    QTemporaryDir elsewhere;
    const QString name = QStringLiteral("vexo_app_2026-12-12T10-00-00+08-00.log");
    const QString outsideFolder = QDir(elsewhere.path()).filePath(QStringLiteral("folder"));
    const QString throughFolder = writeFile(QDir(outsideFolder).filePath(name), "folder\n");
    const QString throughFile = writeFile(QDir(elsewhere.path()).filePath(name), "file\n");
    const QString throughDiagnostic = writeFile(QDir(elsewhere.path()).filePath("meeting_native.log"), "diag\n");
    // QFile::link does not replace an existing path, so the documents folder is emptied and made
    // again to leave the name of its log folder free for the link.
    QDir(documents.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(documents.path()));
    ASSERT_TRUE(QFile::link(outsideFolder, documentsLogs()));
    // Started before the next link is made, because init creates the support log folder that the
    // linked file is placed in.
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    const QString linkedFile = QDir(supportLogs()).filePath("vexo_app_2026-12-11T10-00-00+08-00.log");
    ASSERT_TRUE(QFile::link(throughFile, linkedFile));
    const QString linkedDiagnostic = QDir(support.path()).filePath("meeting_native.log");
    ASSERT_TRUE(QFile::link(throughDiagnostic, linkedDiagnostic));
    const QString first = sink->currentFilePath();

    *now = now->addSecs(5);
    vexo::DesktopLogClear clear(*sink, support.path());
    const auto result = QCoro::waitFor(clear.clearManagedLogs());
    // The sink's own first session is the one real file among the candidates; the three links add
    // nothing to the count.
    EXPECT_EQ(result.deletedCount, 1);
    EXPECT_FALSE(QFile::exists(first));
    for (const QString &kept : {throughFolder, throughFile, throughDiagnostic})
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
    // QFile::exists follows a link and so says nothing about the link itself. isSymLink looks at
    // the link, which shows that it was not removed.
    for (const QString &link : {linkedFile, linkedDiagnostic, documentsLogs()})
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
}

// The outcome toasts are the window's texts: an English window reads English ones.
TEST(DesktopLogToastTexts, TheOutcomesSpeakTheWindowsLanguage)
{
    vexo::MessageFacility facility;
    // Loaded for en-US, in contrast to the default S used by the tests above, whose texts are
    // Chinese.
    const vexo::S english =
        vexo::S::load(facility, vexo::InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
    EXPECT_EQ(vexo::DesktopLogClear::outcomeToast(vexo::DesktopLogClearResult{2}, english).text,
              QStringLiteral("Cleared 2 log files"));
    EXPECT_EQ(vexo::DesktopLogClear::outcomeToast(vexo::DesktopLogClearResult{0}, english).text,
              QStringLiteral("No log files to clear"));
    EXPECT_EQ(vexo::DesktopLogClear::outcomeToast(std::nullopt, english).text,
              QStringLiteral("Couldn't clear the logs. Try again later."));
    // The last argument says whether the archive went to the fallback folder. With true the toast
    // names the path; with false, as in the next check, it gives the count alone.
    const vexo::DesktopLogExportResult saved = vexo::DesktopLogExportResult::success(3, QStringLiteral("/tmp/x.zip"), true);
    EXPECT_EQ(DesktopLogExport::outcomeToast(saved, english)->text,
              QStringLiteral("Exported 3 log files (saved to /tmp/x.zip)"));
    EXPECT_EQ(DesktopLogExport::outcomeToast(vexo::DesktopLogExportResult::success(3, QStringLiteral("/tmp/x.zip"), false),
                                             english)
                  ->text,
              QStringLiteral("Exported 3 log files"));
}
