/*
 * Table-driven checks of the helpers that turn raw values into display text, compare lists and
 * JSON, open links and remember a picked folder. Most tests are plain input and output with no
 * shared state. Two keep state on purpose: the link test records what reaches the launcher, and
 * the folder test works through a preference store in a temporary directory, where each step
 * builds on the one before. Expected texts come from a default S, so they follow its wording.
 */
#include "common/json_wire.h"
#include "common/preference_store.h"
#include "utils/display_format.h"
#include "utils/external_url.h"
#include "utils/file_picker_prefs.h"
#include "utils/list_fingerprint.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;

TEST(AvatarUrl, Rules)
{
    const struct
    {
        // The primary address wins when it is not blank, and is trimmed but otherwise left as it
        // is. The fallback counts just when its path holds the avatar folder, which is why the
        // photo address gives an empty result. An accepted fallback is cleaned up: http becomes
        // https and the escaped ampersand is decoded.
        QString primary, fallback, expected;
    } cases[] = {
        {"", "http://cdn.x/quarnasst/avatar/1.png?a=1&amp;b=2", "https://cdn.x/quarnasst/avatar/1.png?a=1&b=2"},
        {"", "http://cdn.x/quarnasst/photo/1.png", ""},
        {"  https://p/x.png ", "http://cdn.x/quarnasst/avatar/1.png", "https://p/x.png"},
        {"HTTP://p/x.png", "", "HTTP://p/x.png"}, // the prefix test is case-sensitive
        {"", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveProfileAvatarUrl(c.primary, c.fallback), c.expected) << c.primary.toStdString() << " | "
                                                                               << c.fallback.toStdString();
}

TEST(ArchiveDuration, PicksTheRightPattern)
{
    const S s;
    // 3,725,000 ms is 1 h 2 min 5 s. With hours present the 5 seconds are dropped, and a zero part
    // is left out, so 3,659,000 ms (1 h 0 min 59 s) reads as one hour.
    EXPECT_EQ(formatArchiveDuration(s, 3'725'000), s.archiveDurationHoursMinutes(1, 2));
    EXPECT_EQ(formatArchiveDuration(s, 3'600'000), s.archiveDurationHours(1));
    EXPECT_EQ(formatArchiveDuration(s, 3'659'000), s.archiveDurationHours(1)); // seconds dropped with hours
    EXPECT_EQ(formatArchiveDuration(s, 125'000), s.archiveDurationMinutesSeconds(2, 5));
    EXPECT_EQ(formatArchiveDuration(s, 120'000), s.archiveDurationMinutes(2));
    // Milliseconds are cut, not rounded, so 999 ms is 0 seconds. A negative duration is held at
    // zero and does not print a minus sign.
    EXPECT_EQ(formatArchiveDuration(s, 999), s.archiveDurationSeconds(0));
    EXPECT_EQ(formatArchiveDuration(s, -5'000), s.archiveDurationSeconds(0));
    EXPECT_EQ(formatArchiveDurationSec(s, 65), s.archiveDurationMinutesSeconds(1, 5));
    // The checks above compare against S itself and would pass with any wording. This literal pins
    // the text that a default S really produces.
    EXPECT_EQ(formatArchiveDuration(s, 3'725'000), QStringLiteral("1小时2分钟"));
}

TEST(SegmentStart, ParseAndFormat)
{
    const struct
    {
        // Each row feeds both functions: ms is the parsed value, shown the formatted one. Fields
        // are read from the right and may exceed 59, so 61:00 is 3,660 s and is shown as 01:01:00.
        // With four fields the leftmost is ignored: 2:03:04:05 counts as 3 h 4 min 5 s, or
        // 11,045,000 ms. Text that is not a number and negative input both give 0, and hours do
        // not wrap at 24.
        QString text;
        qint64 ms;
        QString shown;
    } cases[] = {
        {"75", 75'000, "01:15"},
        {"1:02:03", 3'723'000, "01:02:03"},
        {"61:00", 3'660'000, "01:01:00"},
        {"", 0, "00:00"},
        {"a:b", 0, "00:00"},
        {"2:03:04:05", (3 * 3600 + 4 * 60 + 5) * 1000, "03:04:05"},
        {"-5", 0, "00:00"},
        {"-1:30", 0, "00:00"},
        {" 0:07 ", 7'000, "00:07"},
        {"100:00:00", 360'000'000, "100:00:00"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parseSegmentStartMs(c.text), c.ms) << c.text.toStdString();
        EXPECT_EQ(formatSegmentStartTime(c.text), c.shown) << c.text.toStdString();
    }
}

TEST(DisplayTitles, Fallbacks)
{
    const S s;
    // The two title helpers treat blanks differently. A meeting title is trimmed first, so spaces
    // alone lead to the untitled text; a schedule title falls back just when it is truly empty and
    // otherwise keeps its spaces.
    EXPECT_EQ(meetingDisplayTitle(s, "  周会 "), QStringLiteral("周会"));
    EXPECT_EQ(meetingDisplayTitle(s, "   "), s.calendarUntitledMeeting());
    EXPECT_EQ(calendarScheduleDisplayTitle(s, "   "), QStringLiteral("   "));
    EXPECT_EQ(calendarScheduleDisplayTitle(s, ""), s.calendarUntitledSchedule());
}

namespace {
// Builds an entry from the fields these comparisons care about. Fields left out, such as userId
// and summary, keep their defaults until a test changes them.
MeetingListItem item(const QString &id, const QString &status, qint64 summaryStatus = 0, const QString &title = "t")
{
    MeetingListItem m;
    m.meetingId = id;
    m.status = status;
    m.summaryStatus = summaryStatus;
    m.title = title;
    return m;
}
} // namespace

TEST(ListFingerprint, MeetingListsAndProcessingQueue)
{
    // The two comparisons answer opposite questions, equals against changed, and differ on order:
    // swapping the entries makes the lists unequal but leaves the queue unchanged, because the
    // queue is matched by id. With no earlier list to compare, the queue reports no change.
    const QList<MeetingListItem> a{item("1", "Processing"), item("2", "Done", 1)};
    const QList<MeetingListItem> reordered{item("2", "Done", 1), item("1", "Processing")};
    EXPECT_TRUE(meetingListFingerprintEquals(a, a));
    EXPECT_FALSE(meetingListFingerprintEquals(a, reordered));
    EXPECT_FALSE(processingQueueFingerprintChanged(a, reordered));
    EXPECT_FALSE(processingQueueFingerprintChanged(std::nullopt, a));

    QList<MeetingListItem> retitled = a;
    // A new title matters to the list, which shows it, but not to the queue, which follows
    // progress.
    retitled[0].title = "renamed";
    retitled[0].userId = "other"; // not compared by either
    EXPECT_FALSE(meetingListFingerprintEquals(a, retitled));
    EXPECT_FALSE(processingQueueFingerprintChanged(a, retitled));

    QList<MeetingListItem> userOnly = a;
    userOnly[1].userId = "x";
    userOnly[1].summary = "new summary";
    EXPECT_TRUE(meetingListFingerprintEquals(a, userOnly));

    QList<MeetingListItem> tags = a;
    tags[0].topicTags = {"x"};
    EXPECT_FALSE(meetingListFingerprintEquals(a, tags));

    // One difference per line: the status of 1, the summaryStatus of 2, a missing entry, and an id
    // swapped while the count stays at two.
    EXPECT_TRUE(processingQueueFingerprintChanged(a, {item("1", "Done"), item("2", "Done", 1)}));
    EXPECT_TRUE(processingQueueFingerprintChanged(a, {item("1", "Processing"), item("2", "Done", 0)}));
    EXPECT_TRUE(processingQueueFingerprintChanged(a, {item("1", "Processing")}));
    EXPECT_TRUE(processingQueueFingerprintChanged(a, {item("1", "Processing"), item("3", "Done", 1)}));
    // A later duplicate id replaces the earlier one in the index.
    EXPECT_FALSE(processingQueueFingerprintChanged(a, {item("1", "Done"), item("1", "Processing"), item("2", "Done", 1)}));
}

TEST(DeepJsonEquals, Table)
{
    struct Case
    {
        const char *a;
        const char *b;
        bool equal;
    };
    const Case cases[] = {
        {R"({"a":[1,{"b":null}],"c":"x"})", R"({"c":"x","a":[1,{"b":null}]})", true},
        {"[1,2]", "[2,1]", false},
        {R"({"a":1})", R"({"a":1,"b":2})", false},
        {R"({"a":1,"b":2})", R"({"a":1})", false},
        {R"({"a":null})", R"({"b":null})", false},
        {"\"1\"", "1", false},
        {"1", "1.0", true},
        {"1", "1.5", false},
        {"[true]", "[false]", false},
        {"[null]", "[false]", false},
        {R"(["会议"])", R"(["会议"])", true},
        {R"(["会议"])", R"(["会"])", false},
        {"[[]]", "[{}]", false},
        // A repeated key counts once, with its last value.
        {R"({"a":1,"a":2})", R"({"a":2})", true},
        {R"({"a":1,"a":2})", R"({"a":1})", false},
    };
    for (const Case &c : cases) {
        // Every pair is compared in two representations, the parsed value and the WireTree root,
        // so both overloads have to agree on the same table. Key order is ignored, array order is
        // not, and 1 equals 1.0 while the string "1" does not equal the number.
        const auto cbor = [](const char *json) { return json::parseWire(json).value(); };
        EXPECT_EQ(deepJsonEquals(cbor(c.a), cbor(c.b)), c.equal) << c.a << " ~ " << c.b;
        const json::WireTree a = json::WireTree::parse(c.a).value();
        const json::WireTree b = json::WireTree::parse(c.b).value();
        EXPECT_EQ(deepJsonEquals(a.root(), b.root()), c.equal) << "tree: " << c.a << " ~ " << c.b;
    }
}

TEST(OpenExternalUrl, OnlyWebAddressesLeaveTheApp)
{
    QList<QUrl> opened;
    const ExternalUrlLauncher launcher = [&](const QUrl &url) {
        // Keeping the addresses, not just a count, lets the test below see that the surrounding
        // spaces were removed before the launch.
        opened << url;
        return true;
    };
    EXPECT_TRUE(openExternalUrl(launcher, QStringLiteral(" https://example.com/a?b=1 ")));
    EXPECT_TRUE(openExternalUrl(launcher, QStringLiteral("http://example.com")));
    // An assertion that stops the test, since the next line indexes into the list.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl("https://example.com/a?b=1"));

    for (const char *bad : {"", "   ", "example.com", "file:///etc/passwd", "javascript:alert(1)", "revidarozu://calendar",
                            "mailto:a@b.c", "http://", "ftp://example.com/x"})
        EXPECT_FALSE(openExternalUrl(launcher, QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(openExternalUrl(launcher, std::nullopt));
    EXPECT_EQ(opened.size(), 2);

    EXPECT_TRUE(openExternalUrl(launcher, QStringLiteral("mailto:support@example.com"), ExternalUrlKind::WebOrMail));
    EXPECT_EQ(opened.size(), 3);
    // The launcher's own answer is passed on.
    EXPECT_FALSE(openExternalUrl([](const QUrl &) { return false; }, QStringLiteral("https://example.com")));
}

TEST(FilePickerPrefs, RemembersFirstUsableFolder)
{
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.json"));
    DesktopFilePickerPrefs prefs(store);
    EXPECT_FALSE(prefs.readInitialDirectory().has_value());

    QDir(dir.path()).mkpath("docs");
    // The missing and blank entries are skipped, then docs/a.pdf decides, although the file itself
    // does not exist: its folder does, and that is what counts. b.pdf comes later and is not used.
    const std::optional<QString> paths[] = {std::nullopt, QStringLiteral("  "), dir.filePath("docs/a.pdf"),
                                            dir.filePath("b.pdf")};
    prefs.rememberPickedPaths(paths);
    EXPECT_EQ(prefs.readInitialDirectory(), dir.filePath("docs"));

    // A remembered folder that vanished is ignored.
    QDir(dir.filePath("docs")).removeRecursively();
    EXPECT_FALSE(prefs.readInitialDirectory().has_value());
    // The folder gone was not created, so the first path is passed over and the parent of c.pdf,
    // the temporary directory itself, is remembered in place of docs.
    const std::optional<QString> missing[] = {dir.filePath("gone/x.pdf"), dir.filePath("c.pdf")};
    prefs.rememberPickedPaths(missing);
    EXPECT_EQ(prefs.readInitialDirectory(), dir.path());
}
