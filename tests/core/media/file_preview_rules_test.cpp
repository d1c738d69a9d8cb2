/*
 * Pins down how a previewed file is named, shown and opened. A URL and a server-supplied file name
 * go in, and the tests compare the resulting cache name, display name, markdown choice and
 * permission to open with fixed tables. The first three tests only pass strings, while the last
 * one writes real files into a temporary directory, because that decision also depends on the
 * file's bytes and mode.
 */
#include "services/media/file_preview_rules.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

using namespace vexo;

namespace {

QString md5Of(const char *text)
{
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Md5).toHex());
}

// Creates a real file for the open rules and returns its full path, so a case table can call it
// inline while it is being built.
QString writePreviewFile(const QTemporaryDir &dir, const char *name, const QByteArray &content,
                         QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    file.close();
    // The mode is set only after the content is written and closed, since one case asks for a mode
    // without owner write.
    file.setPermissions(permissions);
    return path;
}

} // namespace

TEST(FilePreviewCacheNames, KeyDropsQueryAndFragmentAndNamesAreSafe)
{
    // The hashed text is the URL with its query and fragment emptied but both separators left,
    // hence the "?#" tail in each expected value. Expires=1 and Expires=2 therefore share one
    // cache name. Only a short, plain extension survives from the file name, in lower case, so
    // "Report.PDF" gives ".pdf"; otherwise ".bin" is used. A blank URL has no cache name.
    const struct
    {
        const char *url;
        const char *fileName;
        std::optional<QString> expected;
    } cases[] = {
        {"https://oss.example/a/report.pdf?Expires=1&Signature=x#p2", "report.pdf",
         md5Of("https://oss.example/a/report.pdf?#") + ".pdf"},
        {"https://oss.example/a/report.pdf?Expires=2", "Report.PDF", md5Of("https://oss.example/a/report.pdf?#") + ".pdf"},
        {"https://oss.example/a/blob", "blob", md5Of("https://oss.example/a/blob?#") + ".bin"},
        // Names from the server never bring their own text into the file system.
        {"https://oss.example/a/x", "../../.bashrc", md5Of("https://oss.example/a/x?#") + ".bin"},
        {"https://oss.example/a/x", "evil.desk top", md5Of("https://oss.example/a/x?#") + ".bin"},
        {"https://oss.example/a/x", "a.verylongextension", md5Of("https://oss.example/a/x?#") + ".bin"},
        {"https://oss.example/a/x", "a/b\\c.txt", md5Of("https://oss.example/a/x?#") + ".txt"},
        {"   ", "a.pdf", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filePreviewCacheName(QString::fromUtf8(c.url), QString::fromUtf8(c.fileName)), c.expected) << c.url;
}

TEST(FilePreviewDisplayNames, LastSegmentWithoutControlsElseThePathElseFile)
{
    // The right-to-left override U+202E is removed from the third name, so the real ending ".exe"
    // stays visible. The local path is used when the file name is empty, and ".." does not count
    // as a name, which leaves "file".
    const struct
    {
        const char *fileName;
        const char *localPath;
        const char *expected;
    } cases[] = {
        {"  notes.md ", "", "notes.md"},
        {"../../etc/passwd", "", "passwd"},
        {"bad\u202Efdp.exe", "", "badfdp.exe"},
        {"", "/home/u/Downloads/plan.xlsx", "plan.xlsx"},
        {"..", "", "file"},
        {"", "", "file"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filePreviewDisplayName(QString::fromUtf8(c.fileName), QString::fromUtf8(c.localPath)),
                  QString::fromUtf8(c.expected))
            << c.fileName;
}

TEST(FilePreviewMarkdown, TypeOrExtensionTable)
{
    // The MIME type is compared without regard to case or parameters and can decide alone, as with
    // "/c/1.bin". Otherwise the path's extension decides, and the display name counts only if the
    // path has none: "/c/1" with "README.MD" is markdown, "/c/1.txt" with the same name is not.
    const struct
    {
        const char *path, *mime, *name;
        bool markdown;
    } cases[] = {
        {"/c/1.bin", "TEXT/MARKDOWN; charset=utf-8", "x", true},
        {"/c/1.bin", "text/x-markdown", "x", true},
        {"/c/1.txt", "text/plain", "README.MD", false}, // the path's extension is read first
        {"/c/1", "text/plain", "README.MD", true},
        {"/c/notes.markdown", "", "", true},
        {"/c/notes.txt", " ; ", "notes.md", false},
        {"/c/page.html", "text/html", "page.html", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isMarkdownPreviewFile(c.path, c.mime, c.name), c.markdown) << c.path << " " << c.mime;
}

TEST(FilePreviewOpenRules, OnlyKnownTypesThatRunNothingReachTheDesktop)
{
    // Must outlive the loop below, because the directory and its files are deleted when this
    // object is destroyed.
    QTemporaryDir dir;
    const QByteArray pdf("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n");
    const QByteArray desktopEntry("[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\nName=report\n");
    QByteArray elf(64, '\0');
    // The literal is split after \x7f because E is a hex digit and would otherwise be read as part
    // of the escape.
    elf.replace(0, 7, QByteArray("\x7f" "ELF\x02\x01\x01", 7));
    elf[16] = 2; // an executable
    // Name and content must both pass. The same PDF bytes in a .bin file are allowed when shown as
    // "report.pdf" and refused as "blob", while a desktop entry or ELF header is refused under a
    // harmless extension. An executable bit refuses even plain text, and a missing file is refused
    // too.
    const struct
    {
        const char *name;
        QString path;
        const char *displayName;
        bool allowed;
    } cases[] = {
        {"pdf", writePreviewFile(dir, "report.pdf", pdf), "report.pdf", true},
        {"cached bin named by the display name", writePreviewFile(dir, "0123.bin", pdf), "report.pdf", true},
        {"cached bin without a known name", writePreviewFile(dir, "4567.bin", pdf), "blob", false},
        {"desktop entry", writePreviewFile(dir, "report.desktop", desktopEntry), "report.desktop", false},
        {"desktop entry renamed", writePreviewFile(dir, "report2.pdf", desktopEntry), "report2.pdf", false},
        {"elf renamed", writePreviewFile(dir, "movie.mp4", elf), "movie.mp4", false},
        {"shell script", writePreviewFile(dir, "run.sh", "#!/bin/sh\necho hi\n"), "run.sh", false},
        {"executable bit", writePreviewFile(dir, "notes.txt", "hello", QFile::ReadOwner | QFile::ExeOwner), "notes.txt", false},
        {"exe", writePreviewFile(dir, "setup.exe", "MZ"), "setup.exe", false},
        {"missing", dir.filePath("absent.pdf"), "absent.pdf", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isFileOpenAllowed(c.path, QString::fromUtf8(c.displayName)), c.allowed) << c.name;
}
