#include "pages/meeting_detail/meeting_detail_page.h"
#include "repository/local_data_cache.h"
#include "services/meeting/meeting_detail_clock.h"
#include "services/meeting/meeting_detail_notifier.h"
#include "services/meeting/meeting_detail_page_state.h"
#include "tests/net/meeting/meeting_net_support.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/meeting_processing_state.h"
#include "widgets/meeting_detail/meeting_transcript_view.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Poll waits of a twentieth of a second, so the page follows the stand-in quickly.
class ProcessingUiFastClock final : public MeetingDetailClock
{
public:
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_await QCoro::sleepFor(std::chrono::milliseconds(50)); }
};

// A recorded meeting the stand-in is still processing, shown by the page as a new user sees it.
class MeetingDetailProcessingUiTest : public test::MeetingServiceFixture
{
protected:
    void SetUp() override
    {
        MeetingServiceFixture::SetUp();
        shared = std::make_shared<MeetingService>(http(), sessionUser(), texts);
        window = std::make_unique<QWidget>();
        window->resize(960, 720);
        new QVBoxLayout(window.get());
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    }

    MeetingDetailPage *openProcessingMeeting()
    {
        gateway::MeetingState::Meeting &meeting = addMeeting(QStringLiteral("m1"), 6, 0);
        meeting.title = QStringLiteral("产品周会");
        auto &processing = gateway().areaState<gateway::MeetingProcessingState>();
        processing.start(meeting, QDateTime::currentMSecsSinceEpoch(), 3'600'000);
        meeting.prepareDetail = [&processing](gateway::MeetingState::Meeting &m) {
            processing.advance(m, QDateTime::currentMSecsSinceEpoch());
        };
        MeetingDetailNotifier::Sources sources;
        sources.meetingId = QStringLiteral("m1");
        sources.service = shared;
        sources.texts = &texts;
        sources.cache = std::make_unique<LocalDataCache>(dir.path());
        sources.userId = [this] { return userId; };
        sources.isOffline = [] { return false; };
        MeetingDetailPage::Parts parts;
        parts.service = shared;
        parts.state = std::make_unique<MeetingDetailPageState>(MeetingDetailPageState::Sources {
            QStringLiteral("m1"), std::make_shared<MeetingDetailNotifier>(std::move(sources)), shared, &texts, clock });
        auto *page = new MeetingDetailPage(std::move(parts), { .title = meeting.title }, window.get());
        window->layout()->addWidget(page);
        window->show();
        page->state().start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->state().loading(); }, 5000));
        return page;
    }

    // The stand-in moves on one stage; the page's poll picks it up.
    void nextStage() { gateway().areaState<gateway::MeetingProcessingState>().run(QStringLiteral("m1"))->jumpedStages += 1; }

    QTemporaryDir dir;
    std::shared_ptr<MeetingService> shared;
    std::shared_ptr<ProcessingUiFastClock> clock = std::make_shared<ProcessingUiFastClock>();
    std::unique_ptr<QWidget> window;
};

TEST_F(MeetingDetailProcessingUiTest, TheTabsFillInAsTheServerFinishesEachStage)
{
    MeetingDetailPage *page = openProcessingMeeting();
    ASSERT_NE(page->tabContent(), nullptr);
    EXPECT_EQ(page->tabContent()->objectName(), QStringLiteral("meeting-transcript-processing"));
    EXPECT_TRUE(page->state().polling());

    nextStage(); // transcribing: still nothing to read
    nextStage(); // analysing: the transcript is there, the insight is not
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->transcriptView() != nullptr; }, 5000));
    EXPECT_EQ(page->transcriptView()->rows().size(), 6);
    page->selectTab(3); // the real-time interpretation tab now stands before the minutes
    EXPECT_EQ(page->tabContent()->objectName(), QStringLiteral("meeting-insight-processing"));

    nextStage(); // completed: every tab has its content and the poll ends
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->state().polling(); }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(page->selectedTabKey(), QStringLiteral("standard-insight"));
    EXPECT_EQ(page->tabContent()->objectName(), QStringLiteral("meeting-ai-section-list"));
}

} // namespace
} // namespace vexo
