/*
 * Checks how addPicked handles pictures that need a slow conversion. A semaphore owned by the test
 * parks each conversion, while the test keeps the event loop turning and looks at the state in
 * between. Each test starts a coroutine that awaits addPicked, waits for the started counter to
 * show a parked conversion, acts or checks, and then releases permits. Outcomes are read from the
 * notice, the fake uploader's list and the temporary folder.
 */
#include "services/chat/composer_attachments.h"
#include "tests/support/fake_chat_uploader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vexo {
namespace {

// A converter that holds each conversion until the test releases it, writes the converted copy
// into a folder and remembers which thread it ran on.
struct GatedConverter
{
    QString folder;
    // The gate and counters are shared pointers because preparer() copies the whole struct: the
    // copy in the worker and the one in the test must still see the same objects.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> ranOnMainThread = std::make_shared<std::atomic<bool>>(false);

    ChatImagePreparer preparer() const
    {
        return [*this](const QString &name, const QString &path, QString *error) -> std::optional<PreparedImage> {
            // A png returns before the gate, so it is not counted in started and needs no permit.
            if (name.endsWith(QLatin1String(".png")))
                return PreparedImage{path, name, QStringLiteral("image/png"), 1000};
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ranOnMainThread->store(true);
            // Counted before the wait at the gate, so a test that sees the count go up knows the
            // conversion has begun and cannot finish until a permit is released.
            ++*started;
            gate->acquire();
            // The failure comes after the gate, so a broken picture also uses up one permit and
            // counts as started.
            if (name.startsWith(QLatin1String("broken"))) {
                *error = QStringLiteral("cannot decode");
                return std::nullopt;
            }
            const QString copy = QDir(folder).filePath(name + QStringLiteral(".jpg"));
            QFile out(copy);
            out.open(QIODevice::WriteOnly);
            out.write("jpeg");
            // The shown name and the file on disk differ: "a.gif" is written as a.gif.jpg but
            // returned as "a.jpg". The size 4 is the number of bytes written above.
            return PreparedImage{copy, name.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".jpg"),
                                 QStringLiteral("image/jpeg"), 4};
        };
    }
};

PickedFile pickedFile(const QString &name)
{
    return {name, QStringLiteral("/picked/") + name, 1000};
}

QStringList attachmentNames(const ComposerAttachments &attachments)
{
    QStringList names;
    for (const ComposerAttachment &a : attachments.items())
        names.append(a.name);
    return names;
}

class ComposerConversionTest : public ::testing::Test
{
protected:
    // Runs the event loop until the predicate holds.
    bool spinUntil(const std::function<bool()> &done)
    {
        // Gives up after 20000 rounds, at least two seconds of sleeping, so a condition that never
        // comes true fails the test instead of hanging it.
        for (int i = 0; i < 20000 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(100);
        }
        return done();
    }

    QTemporaryDir dir;
    test::FakeChatUploader uploader;
    // Held by pointer so that a test can destroy the composer in the middle of a conversion. It is
    // declared after the uploader whose address it takes, and so is destroyed before it.
    std::unique_ptr<ComposerAttachments> attachments = std::make_unique<ComposerAttachments>(&uploader);
    GatedConverter converter{dir.path()};
};

} // namespace

TEST_F(ComposerConversionTest, ConversionsRunOffTheEventLoopAndLandInPickOrder)
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);

    bool finished = false;
    // Starts as filesFull, so reading none at the end proves that the awaited result was really
    // assigned.
    ChatPickNotice notice{ChatPickNotice::Kind::filesFull};
    // The captures live in the closure, not in the coroutine, so run must stay alive until the
    // coroutine has finished.
    auto run = [&]() -> QCoro::Task<> {
        // Built before the await: g++ 12 cannot keep a braced list alive across it.
        QList<PickedFile> picks{pickedFile("a.gif"), pickedFile("b.pdf"), pickedFile("c.webp"), pickedFile("d.png")};
        QCoro::Task<ChatPickNotice> adding = attachments->addPicked(std::move(picks), converter.preparer());
        notice = co_await adding;
        finished = true;
    };
    auto task = run();

    // Every pick holds its place at once; files and pictures the model takes upload at once.
    EXPECT_EQ(attachmentNames(*attachments), (QStringList{"a.gif", "b.pdf", "c.webp", "d.png"}));
    // These two are b.pdf and d.png; a.gif and c.webp have to be converted first.
    ASSERT_EQ(uploader.uploads.size(), 2);
    EXPECT_EQ(uploader.uploads[0]->request.fileName, "b.pdf");
    EXPECT_TRUE(attachments->hasUploading()) << "nothing can be sent while a conversion runs";

    ASSERT_TRUE(spinUntil([&] { return converter.started->load() == 1; }));
    const int ticksBefore = ticks;
    // The 1 ms timer has to fire at least three more times while the worker is parked, which it
    // could not do if the conversion blocked this thread.
    ASSERT_TRUE(spinUntil([&] { return ticks > ticksBefore + 2; })) << "the event loop runs during a conversion";
    EXPECT_FALSE(finished);
    // One permit finishes a.gif alone. When the second conversion starts, the first entry already
    // has its new name, while c.webp still shows the picked one.
    converter.gate->release();
    ASSERT_TRUE(spinUntil([&] { return converter.started->load() == 2; })) << "one conversion at a time, in order";
    EXPECT_EQ(attachmentNames(*attachments), (QStringList{"a.jpg", "b.pdf", "c.webp", "d.png"}));
    converter.gate->release();
    ASSERT_TRUE(spinUntil([&] { return finished; }));

    EXPECT_EQ(notice.kind, ChatPickNotice::Kind::none);
    EXPECT_EQ(attachmentNames(*attachments), (QStringList{"a.jpg", "b.pdf", "c.jpg", "d.png"}));
    // Uploads are listed in the order they started, b.pdf, d.png, a.jpg, c.jpg, which differs from
    // the order of the attachments.
    ASSERT_EQ(uploader.uploads.size(), 4);
    EXPECT_EQ(uploader.uploads[2]->request.fileName, "a.jpg");
    EXPECT_EQ(uploader.uploads[2]->request.contentType, "image/jpeg");
    EXPECT_EQ(uploader.uploads[3]->request.fileName, "c.jpg");
    EXPECT_FALSE(converter.ranOnMainThread->load()) << "conversions run on a worker thread";
}

TEST_F(ComposerConversionTest, ARemovedPictureIsDroppedAndItsCopyDeleted)
{
    bool finished = false;
    ChatPickNotice notice;
    auto run = [&]() -> QCoro::Task<> {
        QList<PickedFile> picks{pickedFile("a.gif"), pickedFile("b.heic"), pickedFile("broken.bmp")};
        QCoro::Task<ChatPickNotice> adding = attachments->addPicked(std::move(picks), converter.preparer());
        notice = co_await adding;
        finished = true;
    };
    auto task = run();
    ASSERT_TRUE(spinUntil([&] { return converter.started->load() == 1; }));

    // The higher index goes first, so a.gif is still at 0 for the next call. Afterwards only
    // broken.bmp is left in the list.
    attachments->remove(1); // b.heic, before its turn
    attachments->remove(0); // a.gif, while it converts
    // Two permits cover a.gif and broken.bmp. The semaphore keeps the second one until the later
    // conversion asks for it.
    converter.gate->release();
    converter.gate->release();
    ASSERT_TRUE(spinUntil([&] { return finished; }));

    EXPECT_EQ(converter.started->load(), 2) << "b.heic was never converted";
    EXPECT_FALSE(QFile::exists(dir.filePath("a.gif.jpg"))) << "the copy nobody uploads is deleted";
    EXPECT_TRUE(attachments->isEmpty()) << "the failed conversion is dropped too";
    EXPECT_EQ(notice.kind, ChatPickNotice::Kind::conversionFailed);
    EXPECT_TRUE(uploader.uploads.isEmpty());
}

TEST_F(ComposerConversionTest, ClosingTheComposerDuringAConversionEndsQuietly)
{
    bool finished = false;
    ChatPickNotice notice{ChatPickNotice::Kind::filesFull};
    auto run = [&]() -> QCoro::Task<> {
        QList<PickedFile> picks{pickedFile("a.gif"), pickedFile("c.gif")};
        QCoro::Task<ChatPickNotice> adding = attachments->addPicked(std::move(picks), converter.preparer());
        notice = co_await adding;
        finished = true;
    };
    auto task = run();
    ASSERT_TRUE(spinUntil([&] { return converter.started->load() == 1; }));
    attachments.reset();
    // A single permit is enough only if c.gif is skipped; a second conversion would park at the
    // gate and finished would stay false.
    converter.gate->release();
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    EXPECT_EQ(notice.kind, ChatPickNotice::Kind::none);
    EXPECT_EQ(converter.started->load(), 1) << "nothing more is converted for a closed composer";
    // The worker writes this copy after the composer is gone, so the cleanup must not depend on
    // the composer still existing.
    EXPECT_FALSE(QFile::exists(dir.filePath("a.gif.jpg")));
}

} // namespace vexo
