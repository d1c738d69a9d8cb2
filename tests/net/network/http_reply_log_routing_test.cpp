// A window whose HTTP replies are claimed for its log: what it logs after awaiting a reply lands in
// its own file, whichever of its network managers carried the reply.

#include "services/core/desktop_log_bridge.h"
#include "services/core/desktop_log_file_sink.h"
#include "tests/core/logging/log_test_support.h"
#include "tests/net/network/http_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace vexo {
namespace {

// Two choices in one value: whether a plain reply or a stream is awaited, and whether the manager
// is initialised again between the claim and the request.
enum class Await { request, stream, requestAfterRebuild, streamAfterRebuild };

struct RoutingCase
{
    const char *name;
    Await await;
};

class HttpReplyLogRouting : public test::HttpManagerFixture, public ::testing::WithParamInterface<RoutingCase>
{
protected:
    std::unique_ptr<DesktopLogFileSink> makeSink(QByteArray category)
    {
        DesktopLogFileSinkOptions options;
        options.supportFolder = support.path();
        options.documentsFolder = documents.path();
        options.categoryName = std::move(category);
        // With a fixed clock and a hand-driven flush timer the sinks do not depend on real time;
        // the test flushes both itself before it reads their files.
        options.clock = [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7), Qt::UTC); };
        options.flushTimer = std::make_unique<test::ManualLogFlushTimer>(std::make_shared<test::ManualLogFlushTimer::State>());
        return std::make_unique<DesktopLogFileSink>(std::move(options));
    }
    static QString readAll(const QString &path)
    {
        // A file that cannot be opened reads as empty text, so a missing meeting log fails the
        // test as a missing line.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir support;
    QTemporaryDir documents;
};

TEST_P(HttpReplyLogRouting, ALineAfterTheReplyBelongsToTheWindowThatAsked)
{
    const RoutingCase c = GetParam();
    signIn(QStringLiteral("10001"));
    http().init();
    auto main = makeSink("vexo.app");
    auto meeting = makeSink("vexo.meeting.21");
    ASSERT_TRUE(QCoro::waitFor(main->init()));
    // Both sinks share the same folders and clock; the prefix gives the window's log a file name
    // of its own.
    ASSERT_TRUE(QCoro::waitFor(meeting->init(DesktopLogFileSink::meetingWindowFilePrefix("21"))));
    int done = 0;
    {
        // The routes live in an inner scope, so they are gone before the files are read and before
        // the sinks they were installed for are destroyed.
        auto mainRoute = DesktopLogBridge::install(*main);
        auto meetingRoute = DesktopLogBridge::install(*meeting);
        QObject meetingWindow;
        DesktopLogBridge::claimObjectTree(*meeting, &meetingWindow);
        // The claim comes before the possible rebuild below, so the rebuilt cases show whether
        // replies carried by a later network manager still count as the window's.
        DesktopLogBridge::claimHttpReplies(*meeting, http());
        const bool rebuilt = c.await == Await::requestAfterRebuild || c.await == Await::streamAfterRebuild;
        if (rebuilt)
            http().init(); // as a session or environment refresh of the window does
        const bool stream = c.await == Await::stream || c.await == Await::streamAfterRebuild;
        HttpManager &manager = http();
        // The lambda needs a name: a coroutine reads its captures from the lambda object, not from
        // its own frame, so that object must outlive each suspension. Called as a temporary, it
        // would leave the resumed code reading destroyed captures.
        const auto askThenLog = [&done, &manager, stream]() -> QCoro::Task<> {
            if (stream) {
                QCoro::Task<HttpStreamResult> asking = manager.getStream();
                const HttpStreamResult answer = co_await std::move(asking);
                qInfo("recording window stream answered error=%d", answer.error ? 1 : 0);
            } else {
                QCoro::Task<HttpResult> asking = manager.get(QStringLiteral("/__control/account/captcha"));
                const HttpResult answer = co_await std::move(asking);
                qInfo("recording window request answered ok=%d", answer.ok() ? 1 : 0);
            }
            ++done;
        };
        // Started from the event loop with the window as context object, so the request begins as
        // work of that window and not of the test body.
        QTimer::singleShot(0, &meetingWindow, [&] { (void)askThenLog(); });
        QElapsedTimer waited;
        waited.start();
        // Gives up after 10 seconds, so a reply that does not come fails the check below and does
        // not hang the run.
        while (done < 1 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(done, 1) << c.name;
        QCoro::waitFor(main->flush());
        QCoro::waitFor(meeting->flush());
    }
    const QString mainText = readAll(main->currentFilePath());
    const QString meetingText = readAll(meeting->currentFilePath());
    EXPECT_TRUE(meetingText.contains(QStringLiteral(" recording window "))) << c.name << "\n" << meetingText.toStdString();
    EXPECT_FALSE(mainText.contains(QStringLiteral("recording window"))) << c.name << "\n" << mainText.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Awaits, HttpReplyLogRouting,
    ::testing::Values(RoutingCase{"request", Await::request}, RoutingCase{"stream", Await::stream},
        RoutingCase{"requestAfterRebuild", Await::requestAfterRebuild}, RoutingCase{"streamAfterRebuild", Await::streamAfterRebuild}),
    [](const ::testing::TestParamInfo<RoutingCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vexo
