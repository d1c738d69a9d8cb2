/*
 * Checks how a name and a link sent by a server become a local file name and a path to save to.
 * safeCloudFileName() cleans a single name, and cloudDownloadPathIn() places the cleaned name in
 * the chosen folder, so both run over the same table of names. Separate tables cover which links
 * may be followed and how a name is suggested from a title and an address.
 */
#include "services/private_cloud/cloud_download_names.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;

namespace {
const QString kFallback = QStringLiteral("fallback-name");

// Names a server could send, each aimed at leaving the folder or at a name the system treats specially.
const struct
{
    // Separators and control characters each become an underscore, runs of dots shrink to one, and
    // dots and spaces at the end go. "../../etc/passwd" first gives "._._etc_passwd" and then
    // loses its leading dot. Device names are matched in any case on the part before the first
    // dot, so "Com1.tar.gz" gets a prefix but "console.txt" doesn't. The bytes E2 80 AE are the
    // right-to-left override, which would show "fdp.exe" reversed; that literal is split because
    // the "f" would otherwise be read as part of the hex escape.
    const char *given;
    const char *safe;
} kHostileNames[] = {
    {"../../etc/passwd", "_._etc_passwd"},
    {"..\\..\\Windows\\win.ini", "_._Windows_win.ini"},
    {"/etc/shadow", "_etc_shadow"},
    {"C:\\Users\\x\\evil.exe", "C__Users_x_evil.exe"},
    {"..", "fallback-name"},
    {".", "fallback-name"},
    {"   ", "fallback-name"},
    {"", "fallback-name"},
    {"notes..pdf", "notes.pdf"},
    {"report. . ", "report"},
    {"CON", "_CON"},
    {"nul.txt", "_nul.txt"},
    {"Com1.tar.gz", "_Com1.tar.gz"},
    {"lpt9", "_lpt9"},
    {"console.txt", "console.txt"},
    {"a\nb\tc\x7f.txt", "a_b_c_.txt"},
    {"report\xE2\x80\xAE" "fdp.exe", "report_fdp.exe"},
    {"what?<is>:this|*\".md", "what__is__this___.md"},
    {"\xE4\xBC\x9A\xE8\xAE\xAE 2026.pdf", "\xE4\xBC\x9A\xE8\xAE\xAE 2026.pdf"},
    {"plain.docx", "plain.docx"},
};
} // namespace

TEST(CloudDownloadNames, AServerNameLosesSeparatorsControlsDotRunsAndDeviceNames)
{
    for (const auto &c : kHostileNames) {
        const QString given = QString::fromUtf8(c.given);
        const QString safe = safeCloudFileName(given, kFallback);
        EXPECT_EQ(safe, QString::fromUtf8(c.safe)) << c.given;
        EXPECT_FALSE(safe.contains(QLatin1Char('/')) || safe.contains(QLatin1Char('\\'))) << c.given;
        EXPECT_FALSE(safe.contains(QStringLiteral(".."))) << c.given;
    }
}

TEST(CloudDownloadNames, EveryHostileNameStaysInsideTheChosenFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = QDir::cleanPath(dir.path());
    for (const auto &c : kHostileNames) {
        const std::optional<QString> path = cloudDownloadPathIn(folder, QString::fromUtf8(c.given), kFallback);
        ASSERT_TRUE(path.has_value()) << c.given;
        // The parent has to equal the folder exactly, so a path into a subfolder would fail as
        // well.
        EXPECT_EQ(QFileInfo(*path).absolutePath(), folder) << c.given;
        EXPECT_EQ(QFileInfo(*path).fileName(), QString::fromUtf8(c.safe)) << c.given;
    }
    // An empty or blank folder gives no path, since a bare file name would be resolved against the
    // working directory.
    EXPECT_FALSE(cloudDownloadPathIn(QString(), QStringLiteral("a.pdf"), kFallback).has_value());
    EXPECT_FALSE(cloudDownloadPathIn(QStringLiteral("  "), QStringLiteral("a.pdf"), kFallback).has_value());
}

TEST(CloudDownloadNames, OnlyAbsoluteHttpAndHttpsLinksAreFollowed)
{
    const struct
    {
        const char *link;
        bool followed;
    } cases[] = {
        {"https://files.example.com/a/b.pdf?sig=1", true},
        {"HTTP://files.example.com/x", true},
        {"  http://127.0.0.1:8080/x  ", true},
        {"file:///etc/passwd", false},
        {"FILE:///C:/Windows/win.ini", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"ftp://files.example.com/x", false},
        {"smb://server/share/x", false},
        {"oss://bucket/quarnasst/quarn/x.pdf", false},
        {"quarnasst/quarn/x.pdf", false},
        {"/outside/file", false},
        {"//files.example.com/x", false},
        {"http://", false},
        {"https:///path-only", false},
        {"ms-settings:privacy", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isHttpLink(QString::fromUtf8(c.link)), c.followed) << c.link;
}

TEST(CloudDownloadNames, TheSuggestedNameJoinsTheTitleAndTheAddresssExtension)
{
    const struct
    {
        // The title is trimmed and gets the address's extension unless it already ends in it in
        // any case, so "Notes.txt" with f.pdf becomes "Notes.txt.pdf". Without a title the decoded
        // last segment is used; "%FF" is not valid UTF-8 and stays encoded. ".hidden" counts as
        // having no extension.
        const char *title;
        const char *url;
        const char *name;
    } cases[] = {
        {"", "https://h/a/b%20c.pdf?x=1", "b c.pdf"},
        {"  Notes ", "https://h/a/f.pdf", "Notes.pdf"},
        {"Notes.PDF", "https://h/a/f.pdf", "Notes.PDF"},
        {"Notes.txt", "https://h/a/f.pdf", "Notes.txt.pdf"},
        {"Notes", "https://h/a/noext", "Notes"},
        {"Notes", "https://h/", "Notes"},
        {"Notes", "https://h/a/.hidden", "Notes"},
        {"", "https://h/%E4%BC%9A.txt", "\xE4\xBC\x9A.txt"},
        {"", "https://h/%FF.txt", "%FF.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveCloudDownloadFileName(QString::fromUtf8(c.title), QString::fromUtf8(c.url)),
                  QString::fromUtf8(c.name))
            << c.title << " " << c.url;
}
