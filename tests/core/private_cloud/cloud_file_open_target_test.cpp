/*
 * Checks what opening a row of the cloud file list leads to: a web page in the browser, a meeting,
 * or a file that may be an image. Web links go through cloudWebLinkTarget(), which gives a target
 * or none, while the meeting and image questions are answered by the item and the target from
 * their own fields. Each case builds a new item or target, so none depends on the one before.
 */
#include "services/private_cloud/cloud_file_open_target.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {
// Passing nullptr leaves businessType as the item was built, which lets a case tell a row without
// a type from one with another type.
CloudFileGroupItem webLink(const char *businessType, const char *title)
{
    CloudFileGroupItem item;
    item.groupId = QStringLiteral("g1");
    item.title = QString::fromUtf8(title);
    if (businessType)
        item.businessType = QString::fromUtf8(businessType);
    return item;
}
} // namespace

// Both conditions must hold: the row's type is one of the link words, in any case, and its trimmed
// title is an http or https address. An address in a row of type "file" gives no target, nor does
// a link row whose title is a path or has another scheme.
TEST(CloudFileOpenTarget, AWebLinkRowOpensOnlyAnHttpOrHttpsTitleInTheBrowser)
{
    const struct
    {
        const char *businessType;
        const char *title;
        const char *url; // nullptr: no target
    } cases[] = {
        {"link", "  https://example.com/page?a=1  ", "https://example.com/page?a=1"},
        {"WebLink", "http://example.com", "http://example.com"},
        {"EXTERNAL_LINK", "https://example.com/x", "https://example.com/x"},
        {"link", "file:///etc/passwd", nullptr},
        {"link", "javascript:alert(document.cookie)", nullptr},
        {"link", "ms-settings:privacy-microphone", nullptr},
        {"link", "smb://server/share", nullptr},
        {"link", "C:\\Windows\\System32\\calc.exe", nullptr},
        {"link", "/home/user/.ssh/id_rsa", nullptr},
        {"link", "quarnasst/quarn/memory/a.pdf", nullptr},
        {"link", "   ", nullptr},
        {"file", "https://example.com/x", nullptr},
        {nullptr, "https://example.com/x", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<CloudFileOpenTarget> target = cloudWebLinkTarget(webLink(c.businessType, c.title));
        if (!c.url) {
            EXPECT_FALSE(target.has_value()) << c.title;
            continue;
        }
        ASSERT_TRUE(target.has_value()) << c.title;
        EXPECT_EQ(target->url, QString::fromUtf8(c.url));
        // The address also serves as the file name, and there is no storage path because nothing
        // is fetched from cloud storage.
        EXPECT_EQ(target->fileName, QString::fromUtf8(c.url));
        EXPECT_TRUE(target->opensExternally);
        EXPECT_FALSE(target->storagePath.has_value());
    }
}

TEST(CloudFileOpenTarget, ARowOpensItsMeetingOnlyWithAResourceIdAndTheMeetingSource)
{
    const struct
    {
        // Source and id are both trimmed before they are judged, and the source is matched in any
        // case. " Meeting " with "m-1" passes, while an id of three spaces counts as missing.
        const char *sourceType;
        const char *resourceId;
        bool meeting;
    } cases[] = {
        {" Meeting ", "m-1", true},
        {"MEETING", " m-2 ", true},
        {"meeting", "   ", false},
        {"meeting", nullptr, false},
        {"upload", "m-1", false},
        {nullptr, "m-1", false},
    };
    for (const auto &c : cases) {
        CloudFileGroupItem item;
        if (c.sourceType)
            item.sourceType = QString::fromUtf8(c.sourceType);
        if (c.resourceId)
            item.resourceId = QString::fromUtf8(c.resourceId);
        EXPECT_EQ(item.isMeetingNavigation(), c.meeting) << (c.sourceType ? c.sourceType : "-") << "/"
                                                         << (c.resourceId ? c.resourceId : "-");
    }
}

// Either sign is enough: a generic octet-stream type is overruled by the .HEIC name, and IMAGE/PNG
// makes up for the bare name "scan". Only the last extension counts, so "photo.jpg.pdf" is no
// image.
TEST(CloudFileOpenTarget, AnImageIsKnownByItsTypeOrItsNameInAnyCase)
{
    const struct
    {
        const char *mime;
        const char *name;
        bool image;
    } cases[] = {
        {"application/octet-stream", "IMG_0001.HEIC", true},
        {"IMAGE/PNG", "scan", true},
        {nullptr, "photo.webp", true},
        {"application/pdf", "photo.jpg.pdf", false},
        {nullptr, "notes.md", false},
    };
    for (const auto &c : cases) {
        CloudFileOpenTarget target;
        target.fileName = QString::fromUtf8(c.name);
        if (c.mime)
            target.mimeType = QString::fromUtf8(c.mime);
        EXPECT_EQ(target.isImage(), c.image) << c.name;
    }
}
