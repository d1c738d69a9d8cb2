/*
 * Adds three picked files to the composer with the real image preparer and checks that converting
 * a large picture leaves the event loop free. A zero-interval timer counts loop passes while a
 * coroutine awaits the conversion, and the test pumps events until that coroutine sets its flag.
 * Afterwards the attachments must stand in the order picked, whatever time each one took.
 */
#include "services/chat/composer_attachments.h"
#include "widgets/chat/chat_image_preparer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

using namespace vexo;

namespace {

// A gradient: small on disk, yet every pixel has to be decoded, scaled and encoded.
QString writeGradientPicture(const QTemporaryDir &dir, const QString &name, QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), (x + y) % 256);
    }
    const QString path = dir.filePath(name);
    image.save(path, format);
    return path;
}

} // namespace

TEST(ChatImagePreparation, ALargePictureConvertsWhileTheEventLoopRunsAndOrderIsKept)
{
    QTemporaryDir in, out;
    const QString big = writeGradientPicture(in, QStringLiteral("scan.webp"), QSize(4600, 3000), "WEBP");
    const QString small = writeGradientPicture(in, QStringLiteral("small.bmp"), QSize(40, 30), "BMP");
    // The result of saving is not looked at when writing, so a Qt without WebP support stops the
    // test here.
    ASSERT_FALSE(QImageReader(big).size().isEmpty());

    ComposerAttachments attachments(nullptr);
    int ticksWhilePending = 0;
    bool finished = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!finished)
            ++ticksWhilePending;
    });
    // Has to start before run() is called: a QCoro task begins at once, up to its first real
    // suspension.
    ticker.start(0);

    // Starts as a refusal, so the check for none below passes only if the awaited result was
    // stored.
    ChatPickNotice notice{ChatPickNotice::Kind::filesFull};
    auto run = [&]() -> QCoro::Task<> {
        // Built before the await: g++ 12 cannot keep a braced list alive across it.
        QList<PickedFile> picks{{QStringLiteral("scan.webp"), big, QFileInfo(big).size()},
                                {QStringLiteral("note.txt"), in.filePath("note.txt"), 10},
                                {QStringLiteral("small.bmp"), small, QFileInfo(small).size()}};
        QCoro::Task<ChatPickNotice> adding = attachments.addPicked(std::move(picks), chatImagePreparer(out.path()));
        notice = co_await adding;
        finished = true;
    };
    // The coroutine works on the captures inside run and on locals of this test, so neither may go
    // away before finished is set.
    auto task = run();
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    EXPECT_GT(ticksWhilePending, 0) << "the conversion held up the event loop";
    EXPECT_EQ(notice.kind, ChatPickNotice::Kind::none);
    const QList<ComposerAttachment> items = attachments.items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].name, "scan.jpg");
    // note.txt was never written to disk: files that are no pictures are taken over without being
    // converted.
    EXPECT_EQ(items[1].name, "note.txt");
    EXPECT_EQ(items[2].name, "small.jpg");
    // 3000 * 4096 / 4600 = 2671.3, rounded to 2671.
    EXPECT_EQ(QImageReader(items[0].localPath).size(), QSize(4096, 2671));
    EXPECT_EQ(QImageReader(items[2].localPath).format(), "jpeg");
}
