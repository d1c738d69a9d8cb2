/*
 * Checks which picked files the composer takes, which notice it returns, and how uploads move an
 * attachment through its states. addPicked is run to its end with QCoro::waitFor, so the list is
 * settled before the checks, while uploads stay open until a test reports progress, success or
 * failure. The fake uploader is addressed by upload index, counted in start order, whereas remove
 * and retry take a position in the attachment list; the two drift apart after a removal or a
 * retry.
 */
#include "services/chat/composer_attachments.h"
#include "tests/support/fake_chat_uploader.h"

#include <QSignalSpy>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using NoticeKind = ChatPickNotice::Kind;
constexpr qint64 kMiB = 1'048'576;

PickedFile file(const QString &name, qint64 size = 1000)
{
    return {name, QStringLiteral("/picked/") + name, size};
}

// Numbers start at 0, so a count of 12 with stem "img" and extension "png" gives img0.png to
// img11.png.
QList<PickedFile> files(const QString &stem, const QString &ext, int count)
{
    QList<PickedFile> list;
    for (int i = 0; i < count; ++i)
        list.append(file(QStringLiteral("%1%2.%3").arg(stem).arg(i).arg(ext)));
    return list;
}

// Images come back unchanged; a heic becomes a JPEG copy of the size the test sets.
struct FakePreparer
{
    // The default lies under the 10 MiB image limit, so a converted heic is accepted unless a test
    // raises this.
    qint64 convertedSize = 9 * kMiB;
    bool fail = false;
    std::optional<PreparedImage> operator()(const QString &name, const QString &path, QString *error) const
    {
        // Fails for whatever file reaches the preparer; documents still get through because the
        // composer adds them without it.
        if (fail) {
            *error = QStringLiteral("decoder missing");
            return std::nullopt;
        }
        if (!name.endsWith(QLatin1String(".heic")))
            return PreparedImage{path, name, QStringLiteral("image/png"), 1000};
        // chopped(5) removes ".heic", so "photo.heic" becomes "photo.jpg". No file is written;
        // only the record is made up.
        return PreparedImage{path + QStringLiteral(".jpg"), name.chopped(5) + QStringLiteral(".jpg"),
                             QStringLiteral("image/jpeg"), convertedSize};
    }
};

class ComposerAttachmentsTest : public ::testing::Test
{
protected:
    test::FakeChatUploader uploader;
    // Declared after the uploader, whose address it takes, so that it is destroyed first.
    ComposerAttachments attachments{&uploader};
    FakePreparer preparer;
    ChatPickNotice pick(const QList<PickedFile> &picked) { return QCoro::waitFor(attachments.addPicked(picked, preparer)); }
};

TEST_F(ComposerAttachmentsTest, TwelveImagesKeepTheFirstTen)
{
    const ChatPickNotice notice = pick(files(QStringLiteral("img"), QStringLiteral("png"), 12));
    EXPECT_EQ(notice.kind, NoticeKind::imagesFull);
    ASSERT_EQ(attachments.size(), 10);
    // img0 to img9 fill the ten places; img10 and img11 are dropped.
    EXPECT_EQ(attachments.items().last().name, QStringLiteral("img9.png"));
    EXPECT_EQ(uploader.uploads.size(), 10);
    EXPECT_EQ(uploader.uploads.first()->request.objectPrefix, QStringLiteral("quarnasst/quarn/chat"));
    // The upload key is the picked path, not the shown name.
    EXPECT_EQ(uploader.uploads.first()->request.stableUploadKey, QStringLiteral("/picked/img0.png"));
}

TEST_F(ComposerAttachmentsTest, FileCountIncludesDocumentsAndAudioAlreadyHeld)
{
    // Six documents are held first. The next five picks bring three md files and two wav files, so
    // 6 + 3 + 1 reaches ten and s1.wav is left out.
    pick(files(QStringLiteral("doc"), QStringLiteral("pdf"), 6));
    QList<PickedFile> more = files(QStringLiteral("n"), QStringLiteral("md"), 3) + files(QStringLiteral("s"), QStringLiteral("wav"), 2);
    const ChatPickNotice notice = pick(more);
    EXPECT_EQ(notice.kind, NoticeKind::filesFull);
    EXPECT_EQ(attachments.fileCount(), 10);
    EXPECT_EQ(attachments.items().last().name, QStringLiteral("s0.wav"));
    // Images still fit beside ten files.
    EXPECT_EQ(pick({file(QStringLiteral("a.jpg"))}).kind, NoticeKind::none);
    EXPECT_EQ(attachments.imageCount(), 1);
}

TEST_F(ComposerAttachmentsTest, NoticesAndWhatIsSkipped)
{
    // The size limit is inclusive: 103'809'024 bytes is exactly 99 MiB and passes, while 120 MiB
    // does not. An unsupported format is reported ahead of an oversized file, and of two oversized
    // files the first is named. In the failing-preparer row i.gif is lost but j.pdf is still
    // added, hence one. The last row picks only 1000 bytes and goes over the limit after
    // conversion, so the notice carries the new name k.jpg.
    const struct
    {
        const char *label;
        QList<PickedFile> picked;
        bool preparerFails;
        NoticeKind kind;
        QString fileName;
        // Stays 0, and fileName stays empty, for notices that are not about size.
        int limitMiB;
        int added;
    } cases[] = {
        {"oversized png", {file("a.png", 12 * kMiB)}, false, NoticeKind::sizeExceeded, "a.png", 10, 0},
        {"oversized wav", {file("b.wav", 120 * kMiB)}, false, NoticeKind::sizeExceeded, "b.wav", 99, 0},
        {"mp3 at its limit", {file("c.mp3", 103'809'024)}, false, NoticeKind::none, "", 0, 1},
        {"size zero passes", {file("d.pdf", 0)}, false, NoticeKind::none, "", 0, 1},
        {"format wins over size", {file("e.exe"), file("f.png", 12 * kMiB)}, false, NoticeKind::formatUnsupported, "", 0, 0},
        {"no extension", {file("README")}, false, NoticeKind::formatUnsupported, "", 0, 0},
        {"first oversized file named", {file("g.pdf", 11 * kMiB), file("h.png", 11 * kMiB)}, false, NoticeKind::sizeExceeded, "g.pdf", 10, 0},
        {"conversion failed", {file("i.gif"), file("j.pdf")}, true, NoticeKind::conversionFailed, "", 0, 1},
        {"converted heic over limit", {file("k.heic")}, false, NoticeKind::sizeExceeded, "k.jpg", 10, 0},
    };
    for (const auto &c : cases) {
        // Each row gets its own uploader and composer, so files held by one row cannot use up
        // places in the next.
        test::FakeChatUploader localUploader;
        ComposerAttachments local(&localUploader);
        FakePreparer localPreparer;
        localPreparer.fail = c.preparerFails;
        // The size is chosen by the row's label, so the two texts must stay the same; otherwise
        // the copy would be 9 MiB and the row would fail. QByteArray compares the characters,
        // where two char pointers would compare addresses.
        if (QByteArray(c.label) == "converted heic over limit")
            localPreparer.convertedSize = 11 * kMiB;
        const ChatPickNotice notice = QCoro::waitFor(local.addPicked(c.picked, localPreparer));
        EXPECT_EQ(notice.kind, c.kind) << c.label;
        EXPECT_EQ(notice.fileName, c.fileName) << c.label;
        EXPECT_EQ(notice.limitMiB, c.limitMiB) << c.label;
        EXPECT_EQ(local.size(), c.added) << c.label;
    }
}

TEST_F(ComposerAttachmentsTest, AConvertedHeicIsAddedUnderItsNewName)
{
    EXPECT_EQ(pick({file(QStringLiteral("photo.heic"), 20 * kMiB)}).kind, NoticeKind::sizeExceeded)
        << "the picked size is checked before conversion";
    EXPECT_EQ(pick({file(QStringLiteral("photo.heic"), 3 * kMiB)}).kind, NoticeKind::none);
    ASSERT_EQ(attachments.size(), 1);
    const ComposerAttachment added = attachments.items().first();
    EXPECT_EQ(added.name, QStringLiteral("photo.jpg"));
    EXPECT_EQ(added.mimeType, QStringLiteral("image/jpeg"));
    // The size is that of the converted copy, not the 3 MiB that were picked.
    EXPECT_EQ(added.size, 9 * kMiB);
    EXPECT_EQ(added.type, ComposerAttachmentType::image);
    EXPECT_EQ(uploader.uploads.last()->request.contentType, QStringLiteral("image/jpeg"));
}

TEST_F(ComposerAttachmentsTest, UploadProgressSuccessAndFailure)
{
    QSignalSpy failed(&attachments, &ComposerAttachments::uploadFailed);
    pick({file(QStringLiteral("a.png")), file(QStringLiteral("b.pdf"))});
    EXPECT_TRUE(attachments.hasUploading());
    EXPECT_EQ(attachments.items()[0].uploadStatus, ComposerUploadStatus::uploading);
    uploader.progress(0, 0.4);
    EXPECT_DOUBLE_EQ(attachments.items()[0].progress, 0.4);
    uploader.succeed(0);
    uploader.succeed(1);
    EXPECT_FALSE(attachments.hasUploading());
    // The result is optional, so it is asserted before being dereferenced below.
    const auto uploaded = attachments.uploaded();
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(uploaded->size(), 2);
    EXPECT_EQ((*uploaded)[0].thumbUrl, QStringLiteral("https://store.example/thumb"));
    EXPECT_EQ((*uploaded)[1].thumbUrl, std::nullopt) << "only images keep a thumbnail";
    EXPECT_DOUBLE_EQ((*uploaded)[1].progress, 1.0);

    pick({file(QStringLiteral("c.txt"))});
    // Upload 2 belongs to c.txt, because a.png and b.pdf took 0 and 1.
    uploader.fail(2);
    EXPECT_TRUE(attachments.hasFailed());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().first().toString(), QStringLiteral("c.txt"));
    // Here 2 is the position in the attachment list. The retry starts a new upload with index 3
    // instead of reusing the failed one, so the success below is reported for 3.
    attachments.retry(2);
    EXPECT_FALSE(attachments.hasFailed());
    EXPECT_EQ(uploader.uploads.size(), 4);
    uploader.succeed(3);
    EXPECT_EQ(attachments.uploaded()->size(), 3);
}

TEST_F(ComposerAttachmentsTest, RemovingOneCancelsItsUploadAndNothingFollows)
{
    QSignalSpy failed(&attachments, &ComposerAttachments::uploadFailed);
    pick({file(QStringLiteral("a.png")), file(QStringLiteral("b.pdf"))});
    attachments.remove(0);
    EXPECT_TRUE(uploader.uploads[0]->cancelled);
    EXPECT_FALSE(uploader.uploads[1]->cancelled);
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments.items().first().name, QStringLiteral("b.pdf"));
    uploader.fail(0); // a late answer of the cancelled upload
    // The late failure reaches no attachment, so no signal goes out for a file the user has
    // already removed.
    EXPECT_EQ(failed.size(), 0);
    attachments.clear();
    EXPECT_TRUE(uploader.uploads[1]->cancelled);
    EXPECT_TRUE(attachments.isEmpty());
}

TEST_F(ComposerAttachmentsTest, WithoutAnUploaderRecordsStayPending)
{
    ComposerAttachments offline(nullptr);
    QCoro::waitFor(offline.addPicked({file(QStringLiteral("a.pdf"))}, preparer));
    // A null uploader is allowed: the file is listed but no upload starts. A pending record still
    // counts as uploading, so uploaded() has no value to give.
    EXPECT_EQ(offline.items().first().uploadStatus, ComposerUploadStatus::pending);
    EXPECT_TRUE(offline.hasUploading());
    EXPECT_EQ(offline.uploaded(), std::nullopt);
}

} // namespace
} // namespace vexo
