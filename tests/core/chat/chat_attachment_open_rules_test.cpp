/*
 * Drives two rule sets through tables: what a tap on a composer tile leads to, and which address a
 * picture in a user message may use. Each row fills a fresh object, passes it to the code under
 * test and compares one or two results, so rows share no state and their order does not matter.
 * The paths and hosts are plain text for the rules to judge.
 */
#include "models/chat_user_message_content.h"
#include "services/chat/composer_attachment.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(ComposerAttachmentTap, EachTileStateOpensWhatItMay)
{
    struct Case
    {
        ComposerAttachmentType type;
        ComposerUploadStatus status;
        QString localPath;
        // A missing address and a blank one are separate inputs; the last row uses blanks to show
        // that they count as no address.
        std::optional<QString> url;
        ComposerAttachmentTap expected;
    };
    const QString local = QStringLiteral("/home/u/report.pdf");
    const QString remote = QStringLiteral("https://cdn.example.com/report.pdf");
    using T = ComposerAttachmentType;
    using U = ComposerUploadStatus;
    using Tap = ComposerAttachmentTap;
    // Error is decided first: the second row has both addresses and still retries. An image then
    // needs success, so a local copy alone is not enough while it is pending or uploading. A file
    // needs one non-blank address, local or remote.
    const Case cases[] = {
        {T::image, U::error, local, std::nullopt, Tap::retryUpload},
        {T::file, U::error, local, remote, Tap::retryUpload},
        {T::image, U::success, local, remote, Tap::previewImage},
        {T::image, U::uploading, local, std::nullopt, Tap::none},
        {T::image, U::pending, local, std::nullopt, Tap::none},
        // A file opens from its local copy even while it uploads.
        {T::file, U::uploading, local, std::nullopt, Tap::previewFile},
        {T::file, U::success, QString(), remote, Tap::previewFile},
        {T::file, U::success, QStringLiteral("  "), QStringLiteral(" "), Tap::none},
    };
    for (const Case &c : cases) {
        ComposerAttachment attachment;
        attachment.type = c.type;
        attachment.uploadStatus = c.status;
        attachment.localPath = c.localPath;
        attachment.url = c.url;
        EXPECT_EQ(composerAttachmentTapOf(attachment), c.expected)
            << int(c.type) << ' ' << int(c.status) << ' ' << c.localPath.toStdString();
    }
}

TEST(UserAttachmentPictures, RemotePicturesComeOverHttpsOnly)
{
    struct Case
    {
        const char *url;
        const char *thumbUrl;
        const char *mimeType;
        std::optional<QString> preview;
        std::optional<QString> display;
    };
    // Preview takes url and turns to thumbUrl when url is empty, as in the second row, where the
    // spaces are also trimmed. Display takes thumbUrl, except for the SVG. An https address
    // without a host gives nothing.
    const Case cases[] = {
        {"https://a.example/full.png", "https://a.example/t.png", "image/png", "https://a.example/full.png",
         "https://a.example/t.png"},
        {"", " https://a.example/t.png ", "image/png", "https://a.example/t.png", "https://a.example/t.png"},
        // An SVG shows its own address, not a rendered thumbnail.
        {"https://a.example/d.svg", "https://a.example/t.png", "image/svg+xml", "https://a.example/d.svg",
         "https://a.example/d.svg"},
        {"http://a.example/full.png", "", "image/png", std::nullopt, std::nullopt},
        {"file:///etc/passwd", "", "image/png", std::nullopt, std::nullopt},
        // The first address given decides: an unsafe one is not swapped for the other.
        {"javascript:alert(1)", "https://a.example/t.png", "image/png", std::nullopt, "https://a.example/t.png"},
        {"https://a.example/full.png", "http://a.example/t.png", "image/png", "https://a.example/full.png", std::nullopt},
        {"https:///nohost.png", "", "image/png", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        UserAttachmentItem item;
        item.kind = UserAttachmentKind::image;
        item.url = QString::fromUtf8(c.url);
        item.thumbUrl = QString::fromUtf8(c.thumbUrl);
        item.mimeType = QString::fromUtf8(c.mimeType);
        // Both getters run on the same item because they can disagree: the javascript row has no
        // preview but still displays its thumbnail.
        EXPECT_EQ(item.previewUrl(), c.preview) << c.url << " | " << c.thumbUrl;
        EXPECT_EQ(item.displayUrl(), c.display) << c.url << " | " << c.thumbUrl;
    }
}

} // namespace
} // namespace vexo
