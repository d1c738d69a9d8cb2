/*
 * Exercises the controller that explains a selected word through a streamed answer, from the
 * checks on the selection to the final status. The fixture prepares one transcript segment, and
 * start() sends a selection with it and runs the request to its end. Tests shape the answer
 * beforehand by planting a fault on the gateway: a cut after some frames, an error frame, a
 * refusal, or a scripted list of frames. They then read content, status, error kind and whether
 * retry is offered, and look at the gateway's log for what was really sent.
 */
#include "generated/l10n.h"
#include "services/meeting/meeting_word_interpret_http_service.h"
#include "services/meeting/word_interpret_controller.h"
#include "tests/net/meeting/meeting_net_support.h"

namespace vexo {
namespace {

using Kind = MeetingWordInterpretErrorKind;
using Status = MeetingWordInterpretStatus;

class WordInterpretTest : public test::MeetingServiceFixture
{
protected:
    void SetUp() override
    {
        MeetingServiceFixture::SetUp();
        controller = std::make_unique<WordInterpretController>(std::make_shared<MeetingWordInterpretHttpService>(http(), texts));
        MeetingSegment first;
        // The segment begins at 00:10, the same moment as the 10'000 ms offset that start()
        // passes.
        first.segmentStartTime = QStringLiteral("00:10");
        first.fixedText = QStringLiteral("我们下周发布");
        first.speakerName = QStringLiteral("Ann");
        segments = {first};
    }

    // Scripts the answer frame by frame. An entry without an "event" key gets an empty event name,
    // and compact JSON keeps each frame's data free of line breaks.
    void frames(QJsonArray list)
    {
        QList<QPair<QByteArray, QByteArray>> raw;
        for (const QJsonValue &f : list) {
            const QJsonObject o = f.toObject();
            raw.append({o.value("event").toString().toUtf8(), QJsonDocument(o.value("data").toObject()).toJson(QJsonDocument::Compact)});
        }
        gateway::MeetingState::StreamFault fault;
        fault.frames = raw;
        meetings().interpretFault = fault;
    }
    // Frames of the task the controller is about to send are matched by the absence of a task id.
    static QJsonObject chunk(const char *content, int seq, const char *task = nullptr)
    {
        QJsonObject data{{"type", "chunk"}, {"content", content}, {"seq", seq}};
        // A task id is added only when given, which is how a frame is marked as belonging to some
        // other request.
        if (task)
            data.insert("taskId", task);
        return {{"data", data}};
    }

    // The defaults form a valid request, so a test passes only the argument it wants to vary.
    void start(const QString &text = QStringLiteral("发布"), std::optional<QString> meetingId = QStringLiteral("m1"))
    {
        run(controller->startInterpret(10'000, meetingId, segments, text));
    }

    std::unique_ptr<WordInterpretController> controller;
    QList<MeetingSegment> segments;
};

TEST_F(WordInterpretTest, AWholeAnswerStreamsInAndSucceeds)
{
    // The blanks around the word must be gone both from selectedText and from the body that is
    // sent.
    start(QStringLiteral("  发布  "));
    EXPECT_EQ(controller->status(), Status::success);
    EXPECT_FALSE(controller->isLoading());
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(controller->selectedText(), QStringLiteral("发布"));
    EXPECT_TRUE(controller->content().startsWith(QStringLiteral("「发布」")));
    EXPECT_FALSE(controller->canRetry());

    const gateway::GatewayRequest sent = gateway().requestsTo(MeetingWordInterpretHttpService::kPath).constLast();
    const QJsonObject body = sent.bodyObject();
    EXPECT_EQ(body.value("selectedText").toString(), QStringLiteral("发布"));
    // The context is built from the segment as speaker name, full-width colon and text.
    EXPECT_EQ(body.value("meetingContext").toString(), QStringLiteral("Ann：我们下周发布"));
    EXPECT_EQ(body.value("offsetMs").toInteger(), 10'000);
    // No schedule is involved, and toString() gives an empty string for an absent value as well as
    // for an empty one.
    EXPECT_EQ(body.value("scheduleId").toString(), QString());
    EXPECT_TRUE(body.value("taskId").toString().startsWith(QStringLiteral("sel-")));
    EXPECT_EQ(QString::fromUtf8(sent.value("X-Device-Id")), QStringLiteral("desktop-u-1"));
}

// Text that stops before its end event is shown, but as unfinished and with retry.
TEST_F(WordInterpretTest, AnAnswerCutOffBeforeItsEndIsUnfinishedAndOffersRetry)
{
    meetings().interpretFault = gateway::MeetingState::StreamFault{};
    meetings().interpretFault->endAfterFrames = 3; // start and two chunks
    start();
    EXPECT_EQ(controller->status(), Status::failed);
    EXPECT_EQ(controller->errorKind(), Kind::unfinished);
    EXPECT_TRUE(controller->canRetry());
    EXPECT_FALSE(controller->content().isEmpty());
    EXPECT_EQ(WordInterpretController::errorMessage(S::of(texts), controller->errorKind()),
              S::of(texts).meetingWordInterpretUnfinished());

    // The cut does not strike a second time, so the same request now succeeds.
    run(controller->retry());
    EXPECT_EQ(controller->status(), Status::success);
}

TEST_F(WordInterpretTest, AStreamWithoutTextFailsWithRetry)
{
    meetings().interpretFault = gateway::MeetingState::StreamFault{};
    meetings().interpretFault->endAfterFrames = 1; // only the start
    start();
    // With no text received, the kind is failed and not unfinished, which is kept for answers that
    // stopped halfway.
    EXPECT_EQ(controller->errorKind(), Kind::failed);
    EXPECT_TRUE(controller->canRetry());
    EXPECT_TRUE(controller->content().isEmpty());
}

TEST_F(WordInterpretTest, ServerErrorsOfferRetryWhenRetryableOrBeforeAnyText)
{
    meetings().interpretFault = gateway::MeetingState::StreamFault{};
    // Two frames are the start and one chunk, so some text is already on screen when the error
    // arrives.
    meetings().interpretFault->endAfterFrames = 2;
    meetings().interpretFault->errorFrame = true;
    meetings().interpretFault->errorMessage = QStringLiteral("busy");
    start();
    EXPECT_EQ(controller->serverMessage(), QStringLiteral("busy"));
    EXPECT_FALSE(controller->canRetry()); // text arrived and the error is not retryable
    EXPECT_FALSE(controller->content().isEmpty());

    meetings().interpretFault = gateway::MeetingState::StreamFault{};
    // Now the error comes before any frame. The error is again not marked retryable, yet retry is
    // offered because there is no text to lose.
    meetings().interpretFault->endAfterFrames = 0;
    meetings().interpretFault->errorFrame = true;
    start();
    EXPECT_TRUE(controller->canRetry());
}

TEST_F(WordInterpretTest, LateOrForeignEventsAreDropped)
{
    // Traced in order: A (seq 1) is taken, x repeats seq 1 and is dropped, B (3) is taken although
    // 2 is absent, y (2) comes too late, and C names another task. D has no seq and is taken, the
    // end event adds its own text E, and F arrives after the end and is dropped. That leaves ABDE.
    frames({chunk("A", 1), chunk("x", 1), chunk("B", 3), chunk("y", 2), chunk("C", 0, "other-task"),
            QJsonObject{{"data", QJsonObject{{"type", "chunk"}, {"content", "D"}}}},
            QJsonObject{{"data", QJsonObject{{"type", "end"}, {"content", "E"}, {"seq", 9}}}}, chunk("F", 10)});
    start();
    EXPECT_EQ(controller->content(), QStringLiteral("ABDE"));
    EXPECT_EQ(controller->status(), Status::success);
}

TEST_F(WordInterpretTest, SelectionsAreCheckedBeforeAnythingIsSent)
{
    // The limit is 100 characters: 101 are rejected here, while exactly 100 are sent at the end of
    // the test.
    start(QString(101, QLatin1Char('a')));
    EXPECT_EQ(controller->errorKind(), Kind::selectionTooLong);
    EXPECT_FALSE(controller->canRetry());
    EXPECT_FALSE(controller->isVisible()); // a rejected selection leaves the panel as it was
    // Punctuation alone leaves nothing to explain, so it is refused as invalid and not as too
    // long.
    start(QStringLiteral("!!!"));
    EXPECT_EQ(controller->errorKind(), Kind::invalidSelection);
    // A missing meeting id is not the fault of the selection, so unlike the two cases above the
    // panel opens and offers retry.
    start(QStringLiteral("发布"), std::nullopt);
    EXPECT_EQ(controller->errorKind(), Kind::meetingNotReady);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_TRUE(controller->canRetry());
    // Covers all three rejected calls at once, so it must stay ahead of the valid one below.
    EXPECT_TRUE(gateway().requestsTo(MeetingWordInterpretHttpService::kPath).isEmpty());
    start(QString(100, QLatin1Char('a')));
    EXPECT_EQ(gateway().requestsTo(MeetingWordInterpretHttpService::kPath).size(), 1);
}

TEST_F(WordInterpretTest, ANewerRequestOrClosingThePanelCancelsTheOneInFlight)
{
    // The task runs up to its first wait when called, so this request is in flight when the next
    // one replaces it. It is awaited afterwards to show that its late ending changes neither text
    // nor status.
    QCoro::Task<void> first = controller->startInterpret(0, QStringLiteral("m1"), segments, QStringLiteral("下周"));
    run(controller->startInterpret(0, QStringLiteral("m1"), segments, QStringLiteral("发布")));
    run(std::move(first));
    EXPECT_EQ(controller->selectedText(), QStringLiteral("发布"));
    EXPECT_TRUE(controller->content().contains(QStringLiteral("「发布」")));
    EXPECT_FALSE(controller->content().contains(QStringLiteral("「下周」")));
    EXPECT_EQ(controller->status(), Status::success);

    QCoro::Task<void> closing = controller->startInterpret(0, QStringLiteral("m1"), segments, QStringLiteral("发布"));
    // Closing while the answer is pending must return the panel to idle, and awaiting the
    // cancelled task must not bring it back.
    controller->closePanel();
    run(std::move(closing));
    EXPECT_FALSE(controller->isVisible());
    EXPECT_TRUE(controller->content().isEmpty());
    EXPECT_EQ(controller->status(), Status::idle);
    // The count is taken after closing, so an unchanged count proves that retry has no request
    // left to repeat.
    const qsizetype sent = gateway().requestsTo(MeetingWordInterpretHttpService::kPath).size();
    run(controller->retry());
    EXPECT_EQ(gateway().requestsTo(MeetingWordInterpretHttpService::kPath).size(), sent);
}

TEST_F(WordInterpretTest, ARefusedRequestFailsWithRetry)
{
    meetings().interpretFault = gateway::MeetingState::StreamFault{};
    meetings().interpretFault->refuseStatus = 503;
    start();
    EXPECT_EQ(controller->errorKind(), Kind::failed);
    EXPECT_TRUE(controller->canRetry());
    // A refusal carries no message of its own, so serverMessage holds the general localized text.
    EXPECT_EQ(controller->serverMessage(), S::of(texts).meetingWordInterpretFailed());
}

} // namespace
} // namespace vexo
