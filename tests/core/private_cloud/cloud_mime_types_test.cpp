/*
 * Checks how a MIME type is chosen for a cloud file when only names, addresses or a loose type
 * word are known. cloudExtensionOf() takes the extension from a name, and the two infer functions
 * map an address or a detail file to a type. Whatever they can't place ends as
 * application/octet-stream, so callers get a usable type in these cases.
 */
#include "services/private_cloud/cloud_mime_types.h"
#include "services/private_cloud/cloud_storage_repository.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// The name is trimmed first, and a dot counts only with text on both sides. ".bashrc" therefore
// has no extension, and "a.b." gives an empty one instead of falling back to "b".
TEST(CloudMimeTypes, TheExtensionIsTheLowerCasedTextAfterTheLastInnerDot)
{
    const struct
    {
        const char *name;
        const char *extension;
    } cases[] = {{"a.PDF", "pdf"}, {" report.final.Docx ", "docx"}, {".bashrc", ""}, {"name.", ""},
                 {"noext", ""},    {"a.b.", ""},                      {"x.m4a", "m4a"}, {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(cloudExtensionOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.extension)) << c.name;
}

// The query is left out and only the last path segment is looked at: "report.pdf?sig=1" is a PDF,
// while "a.pdf/readme" is not, because its dot sits in a folder name.
TEST(CloudMimeTypes, AnAddressIsTypedByItsLastSegmentsExtension)
{
    const struct
    {
        const char *url;
        const char *mime;
    } cases[] = {
        {"https://x.cn/a/report.pdf?sig=1", "application/pdf"},
        {"https://x.cn/a/%E5%91%A8%E4%BC%9A.M4A", "audio/mp4"},
        {"https://x.cn/slides.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"https://x.cn/sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"https://x.cn/photo.HEIC", "image/heic"},
        {"https://x.cn/pic.jpeg", "image/jpeg"},
        {"https://x.cn/a.wav", "audio/wav"},
        {"https://x.cn/archive.zip", "application/zip"},
        {"https://x.cn/notes.md", "text/markdown"},
        {"https://x.cn/file.exe", "application/octet-stream"},
        {"https://x.cn/folder/", "application/octet-stream"},
        {"https://x.cn/a.pdf/readme", "application/octet-stream"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inferCloudMimeFromUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.mime)) << c.url;
}

TEST(CloudMimeTypes, ADetailFileIsTypedByItsNameThenTheTitleThenItsTypeWord)
{
    // Either argument may be nullopt, which leaves that field unset and sends the choice on to the
    // next source.
    const auto file = [](std::optional<QString> name, std::optional<QString> type) {
        CloudFileGroupFile f;
        f.fileId = QStringLiteral("f");
        f.fileName = std::move(name);
        f.fileType = std::move(type);
        return f;
    };
    const struct
    {
        // The first source that yields a known extension wins. "a.docx" beats both the title
        // "b.pdf" and the word "image"; "noext" passes the choice to the title; without a usable
        // extension in either, the type word decides, trimmed and in any case. The word gives a
        // typical type, such as image/jpeg for "image", and "video" has none.
        CloudFileGroupFile file;
        const char *title;
        const char *mime;
    } cases[] = {
        {file(QStringLiteral("a.docx"), QStringLiteral("image")), "b.pdf", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {file(QStringLiteral("noext"), QStringLiteral("image")), "b.pdf", "application/pdf"},
        {file(std::nullopt, QStringLiteral(" Image ")), "周会", "image/jpeg"},
        {file(std::nullopt, QStringLiteral("markdown")), "", "text/markdown"},
        {file(std::nullopt, QStringLiteral("md")), "", "text/markdown"},
        {file(std::nullopt, QStringLiteral("audio")), "", "audio/mpeg"},
        {file(std::nullopt, QStringLiteral("document")), "", "application/pdf"},
        {file(std::nullopt, QStringLiteral("video")), "", "application/octet-stream"},
        {file(std::nullopt, std::nullopt), "", "application/octet-stream"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inferCloudMimeFromDetailFile(c.file, QString::fromUtf8(c.title)), QString::fromUtf8(c.mime)) << c.title;
}

} // namespace
} // namespace vexo
