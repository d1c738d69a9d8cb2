/*
 * Pins the names an upload is stored and resumed under, and the reading of endpoints and object
 * references. The pieces build on each other: a resume key is the trimmed stable key or a hash of
 * user, path and name, and an object key joins a prefix, the user, a hash or a number, and the
 * cleaned file name. Changing these results would leave earlier resume states and objects under
 * keys that are no longer produced.
 */
#include "services/upload/upload_names.h"

#include <gtest/gtest.h>

using namespace vexo::upload_names;

// Replacement goes by UTF-16 unit and runs are not merged: the two characters, the space and the
// two characters of the first case give five underscores.
TEST(UploadNames, SafeNameKeepsOneUnderscorePerOtherUnit)
{
    struct Case
    {
        QString name;
        QString safe;
    };
    const Case cases[] = {
        {QStringLiteral("会议 记录.mp3"), QStringLiteral("_____.mp3")},
        {QStringLiteral("report-v1_final.PDF"), QStringLiteral("report-v1_final.PDF")},
        {QStringLiteral("a/b\\c?.txt"), QStringLiteral("a_b_c_.txt")},
        // A character outside the basic plane is two UTF-16 units.
        {QStringLiteral("x😀.png"), QStringLiteral("x__.png")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(safeName(c.name), c.safe) << c.name.toStdString();
}

TEST(UploadNames, HashSlugIsOverTheUtf8BytesOfTheText)
{
    // The first 16 hex digits of the text's SHA-256, that is its first 8 bytes.
    EXPECT_EQ(hashSlug(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea"));
    EXPECT_EQ(hashSlug(QStringLiteral("会议")), QStringLiteral("63d30f1a037d0771"));
    // U+4F1A and U+001A share their low byte: a hash over low bytes would give both one key.
    EXPECT_NE(hashSlug(QStringLiteral("会")), hashSlug(QString(QChar(0x1A))));
}

TEST(UploadNames, ResumeAndObjectKeysFollowTheStableKey)
{
    const QString user = QStringLiteral("u1");
    EXPECT_EQ(resumeKey(QStringLiteral("  meeting-audio:t1 "), user, "/a.mp3", "a.mp3"), "meeting-audio:t1");
    // A blank stable key counts as none, so both cases hash user, path and name joined with "|".
    EXPECT_EQ(resumeKey(QStringLiteral("   "), user, "/a.mp3", "a.mp3"), hashSlug("u1|/a.mp3|a.mp3"));
    EXPECT_EQ(resumeKey(std::nullopt, user, "/a.mp3", "a.mp3"), hashSlug("u1|/a.mp3|a.mp3"));

    // With a stable key the number 42 does not appear, so a later attempt reaches the same object.
    // The three underscores are one separator and two replaced characters.
    EXPECT_EQ(objectKey(kMeetingAudioPrefix, user, QStringLiteral("meeting-audio:t1"), "meeting-audio:t1", "会议.mp3", 42),
              "quarnasst/quarn/meeting/u1/" + hashSlug("meeting-audio:t1") + "___.mp3");
    // Without a stable key every attempt lands at a new key.
    EXPECT_EQ(objectKey(kChatPrefix, user, std::nullopt, "k", "a.png", 1700000000123),
              "quarnasst/quarn/chat/u1/1700000000123_a.png");
    // A blank stable key is treated like a missing one, so the number 7 leads the name.
    EXPECT_EQ(objectKey(kChatPrefix, user, QStringLiteral(" "), "k", "a.png", 7), "quarnasst/quarn/chat/u1/7_a.png");
}

TEST(UploadNames, EndpointHostDropsSchemeAndPath)
{
    const std::pair<QString, QString> cases[] = {
        {" https://oss-cn-hangzhou.aliyuncs.com/ ", "oss-cn-hangzhou.aliyuncs.com"},
        {"http://oss.example.com/bucket/path", "oss.example.com"},
        {"oss.example.com", "oss.example.com"},
        {"", ""},
    };
    for (const auto &[endpoint, host] : cases)
        EXPECT_EQ(ossEndpointHost(endpoint), host) << endpoint.toStdString();
    EXPECT_EQ(objectUrl("b", "oss.example.com", "x/y.pcm"), "https://b.oss.example.com/x/y.pcm");
}

TEST(UploadNames, ObjectReferencesReadBothForms)
{
    // The bucket is the first label of the host, and the query with its signature is not part of
    // the key.
    const auto https = parseObjectReference("https://b.oss.example.com/x/y.pcm?Expires=1&Signature=s");
    ASSERT_TRUE(https);
    EXPECT_EQ(https->bucket, "b");
    EXPECT_EQ(https->key, "x/y.pcm");
    const auto legacy = parseObjectReference(" aliyun://b/x/y.pcm ");
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->bucket, "b");
    EXPECT_EQ(legacy->key, "x/y.pcm");
    EXPECT_TRUE(isLegacyObjectReference("aliyun://b/x"));
    EXPECT_FALSE(isLegacyObjectReference("https://b.h/x"));
    // In turn: an unknown scheme, no key, no bucket, a host without a bucket label, an empty key
    // and empty text. All give no result rather than a half-filled one.
    for (const QString bad : {"ftp://b.h/x", "aliyun://b", "aliyun:///x", "https://localhost/x", "https://b.h/", ""})
        EXPECT_FALSE(parseObjectReference(bad)) << bad.toStdString();
}
