/*
 * Checks how the cloud repository signs, deletes and resolves the files of a signed-in user. SetUp
 * signs the user in, posts the gateway's demo rows for that user through a control route and lists
 * them back with fetchFileGroups, so the tests work on items the client itself parsed. Each test
 * then picks a row by its title, calls the repository and compares both the result and the
 * requests the gateway recorded.
 */
#include "services/private_cloud/cloud_storage_repository.h"
#include "generated/l10n.h"
#include "network/http_json.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/cloud_file_catalog.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

using Repo = CloudStorageRepository;

// The stand-in's demo mix for the signed-in user, listed through the client's own parser.
class CloudFileActionsTest : public vexo::test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        user = QStringLiteral("40021");
        signIn(user);
        m_repository = std::make_unique<Repo>(http());
        // The rows are built with the gateway's own base address, which is why a resolved file
        // address can later be expected to start with baseUrl().
        const QJsonArray rows = gateway().areaState<gateway::CloudFileCatalog>().makeDemoRows(user, baseUrl());
        HttpJson::PostArgs args;
        args.data = QJsonValue(QJsonObject{{"userId", user}, {"rows", rows}});
        run(HttpJson::post(http(), QStringLiteral("/__control/private-cloud/files"), std::move(args)));
        const std::optional<CloudFileListPage> page = run(repo().fetchFileGroups(CloudTypeFilter::all, CloudFileSort::dateDesc, S()));
        ASSERT_TRUE(page);
        // The list is copied into the fixture, so references handed out by named() stay valid
        // after the page is gone and after later listings.
        items = page->items;
        // The deletion test relies on this count: one cascade delete must bring the listing from 9
        // to 8.
        ASSERT_EQ(items.size(), 9);
    }
    // Returns the first row with exactly this title, as a reference into items. An unknown title
    // marks the test as failed but still returns a reference, so the caller can go on to its own
    // checks.
    const CloudFileGroupItem &named(const char *title) const
    {
        for (const CloudFileGroupItem &item : items) {
            if (item.title == QString::fromUtf8(title))
                return item;
        }
        // Static, because the returned reference must outlive the call.
        static const CloudFileGroupItem none;
        ADD_FAILURE() << title;
        return none;
    }

    Repo &repo() { return *m_repository; }
    // Held by pointer because it is built from http() only after the base fixture's SetUp has run.
    std::unique_ptr<Repo> m_repository;
    QString user;
    QList<CloudFileGroupItem> items;
};

// A path of the user's own folder is signed; another user's path is refused; a blank one is never sent.
TEST_F(CloudFileActionsTest, OnlyAPathOfTheUsersFolderIsPresigned)
{
    // The blanks around the path are deliberate: the query recorded by the gateway must hold the
    // path without them.
    const std::optional<QString> own =
        run(repo().presignGetUrl(QStringLiteral(" quarnasst/quarn/") + user + QStringLiteral("/g/a.mp3 ")));
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->contains(QStringLiteral("/media/cloud/quarnasst/quarn/") + user + QStringLiteral("/g/a.mp3")));
    EXPECT_EQ(gateway().requestsTo(Repo::kPresignPath).last().queryValue("path"),
              QStringLiteral("quarnasst/quarn/") + user + QStringLiteral("/g/a.mp3"));
    EXPECT_FALSE(run(repo().presignGetUrl(QStringLiteral("quarnasst/quarn/someone-else/a.mp3"))));
    // The fault answers with the success code but carries no address, so success has to depend on
    // the content and not on the code alone.
    gateway().addFault(gateway::GatewayFault{.method = "GET", .path = Repo::kPresignPath, .resCode = QStringLiteral("OK")});
    EXPECT_FALSE(run(repo().presignGetUrl(QStringLiteral("quarnasst/quarn/") + user + QStringLiteral("/g/a.mp3"))))
        << "an answer without an address gives nothing";
    // Earlier calls in this test already reached the route, so the blank path is checked by an
    // unchanged count, not by an empty list.
    const qsizetype asked = gateway().requestsTo(Repo::kPresignPath).size();
    EXPECT_FALSE(run(repo().presignGetUrl(QStringLiteral("   "))));
    EXPECT_EQ(gateway().requestsTo(Repo::kPresignPath).size(), asked);
}

TEST_F(CloudFileActionsTest, ADeletionCascadesAndABlankGroupSendsNothing)
{
    EXPECT_FALSE(run(repo().deleteFileGroup(QStringLiteral("  "), user)));
    EXPECT_TRUE(gateway().requestsTo(Repo::kGroupDeletePath).isEmpty());
    // This refers to the fixture's copy, not to the server's list, so the group id can still be
    // used after the deletion.
    const CloudFileGroupItem &doc = named("2026 Q4 规划.pdf");
    // The id is padded with blanks; the exact body below shows that it is trimmed and that
    // cascadeDelete is sent along.
    ASSERT_TRUE(run(repo().deleteFileGroup(QStringLiteral(" ") + doc.groupId + QStringLiteral(" "), user)));
    EXPECT_EQ(gateway().requestsTo(Repo::kGroupDeletePath).last().bodyObject(),
              (QJsonObject{{"groupId", doc.groupId}, {"cascadeDelete", true}, {"userId", user}}));
    const std::optional<CloudFileListPage> after = run(repo().fetchFileGroups(CloudTypeFilter::all, CloudFileSort::dateDesc, S()));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->items.size(), 8);
    // A second deletion of the same group must report failure, not count as done because the group
    // is absent.
    EXPECT_FALSE(run(repo().deleteFileGroup(doc.groupId, user))) << "already gone";
}

TEST_F(CloudFileActionsTest, EachKindOfRowResolvesToWhatItOpensAndDownloads)
{
    // A web link opens its own address in the browser without a request.
    const qsizetype details = gateway().requestsTo(Repo::kBase + QStringLiteral("group/detail")).size();
    const std::optional<CloudFileOpenTarget> link = run(repo().resolvePreviewTarget(named("https://www.example.com/vexo/release-notes")));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->opensExternally);
    // An unchanged number of detail requests shows that the link was resolved from the listed row
    // alone.
    EXPECT_EQ(gateway().requestsTo(Repo::kBase + QStringLiteral("group/detail")).size(), details);

    // A document opens its stored file with its type.
    const std::optional<CloudFileOpenTarget> pdf = run(repo().resolvePreviewTarget(named("2026 Q4 规划.pdf")));
    ASSERT_TRUE(pdf);
    EXPECT_FALSE(pdf->opensExternally);
    EXPECT_EQ(pdf->mimeType, QStringLiteral("application/pdf"));
    EXPECT_EQ(pdf->sizeBytes, 1'843'200);
    EXPECT_TRUE(pdf->url.startsWith(baseUrl().toString()));

    // A picture is an image; a recording reachable only by its path is presigned first.
    EXPECT_TRUE(run(repo().resolvePreviewTarget(named("白板照片.png")))->isImage());
    // The count is taken just before resolving the recording, so the check below covers exactly
    // one signing request made by that call.
    const qsizetype signs = gateway().requestsTo(Repo::kPresignPath).size();
    const std::optional<CloudFileOpenTarget> memo = run(repo().resolveDownloadTarget(named("语音备忘 1208")));
    ASSERT_TRUE(memo);
    EXPECT_EQ(gateway().requestsTo(Repo::kPresignPath).size(), signs + 1);
    // The title has no extension; the download name gains one that fits the audio type, "语音备忘
    // 1208" becoming "语音备忘 1208.mp3".
    EXPECT_EQ(memo->fileName, QStringLiteral("语音备忘 1208.mp3"));
    EXPECT_EQ(memo->mimeType, QStringLiteral("audio/mpeg"));
    EXPECT_TRUE(memo->url.contains(QStringLiteral("Signature=")));
}

} // namespace
