#pragma once

#include "generated/l10n.h"
#include "repository/local_data_cache.h"
#include "services/meeting/meeting_detail_notifier.h"
#include "services/meeting/meeting_detail_page_state.h"
#include "services/meeting/meeting_translate_http_service.h"
#include "tests/net/meeting/meeting_net_support.h"
#include "tests/net/meeting_detail/manual_detail_clock.h"
#include "tools/gateway/meeting_processing_state.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo::test {

inline const QString kDetailPath = QStringLiteral("/quarnasst-meeting/v0/meeting/m1");

// A detail page's state over the stand-in gateway, its own disk cache and a hand-driven clock.
class MeetingDetailPageStateTest : public MeetingServiceFixture
{
protected:
    void SetUp() override
    {
        MeetingServiceFixture::SetUp();
        // One service goes to both the notifier and the page state in openPage().
        shared = std::make_shared<MeetingService>(http(), sessionUser(), texts);
    }

    std::unique_ptr<MeetingDetailPageState> openPage(const QString &meetingId = QStringLiteral("m1"))
    {
        MeetingDetailNotifier::Sources sources;
        sources.meetingId = meetingId;
        sources.service = shared;
        sources.texts = &texts;
        sources.cache = std::make_unique<LocalDataCache>(cacheDir.path());
        // Read at call time, so a test can change userId or offline after the page is open.
        sources.userId = [this] { return userId; };
        sources.isOffline = [this] { return offline; };
        holder = std::make_shared<MeetingDetailNotifier>(std::move(sources));
        MeetingDetailPageState::Sources page { meetingId, holder, shared, &texts, clock };
        page.sessionUser = sessionUser();
        page.translate = std::make_shared<MeetingTranslateHttpService>(http(), sessionUser(), texts);
        auto state = std::make_unique<MeetingDetailPageState>(std::move(page));
        // Attached before the first load, so toasts raised by that load count too; opening another
        // page replaces the spy and its record.
        toasts = std::make_unique<QSignalSpy>(state.get(), &MeetingDetailPageState::toastRequested);
        return state;
    }

    // Opens the page and waits for its first load.
    std::unique_ptr<MeetingDetailPageState> shownPage()
    {
        auto state = openPage();
        run(state->loadDetail());
        return state;
    }

    void processMeeting(qint64 stageMs = 3'600'000)
    {
        // The result is dereferenced, so m1 must already be added for userId. The default stage of
        // 3,600,000 ms is one hour, which leaves moving between stages to jump().
        gateway::MeetingState::Meeting *meeting = meetings().find(userId, QStringLiteral("m1"));
        auto &processing = gateway().areaState<gateway::MeetingProcessingState>();
        processing.start(*meeting, QDateTime::currentMSecsSinceEpoch(), stageMs);
        // What the control route sets up, done in place.
        meeting->prepareDetail = [&processing](gateway::MeetingState::Meeting &m) {
            processing.advance(m, QDateTime::currentMSecsSinceEpoch());
        };
    }
    void jump(int stages)
    {
        // Needs processMeeting() first, since the run of m1 is dereferenced. Jumps add up, and the
        // page sees them at its next reload.
        gateway().areaState<gateway::MeetingProcessingState>().run(QStringLiteral("m1"))->jumpedStages += stages;
    }

    // One poll or follow-up cycle: the pending wait ends, its reload is answered and the loop has
    // either asked for its next wait or stopped.
    void cycle(const MeetingDetailPageState &state)
    {
        // Counted before the wait is fired, or a request sent straight from fire() would be missed
        // and the wait below would time out.
        const qsizetype before = gateway().requestsTo(kDetailPath).size();
        clock->fire();
        // On a timeout the assertion leaves only cycle(), and the calling test goes on with its
        // next line.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const bool looping = state.polling() || !state.flags().regenerating.isEmpty()
                    || state.flags().pipelineRetryRunning;
                return gateway().requestsTo(kDetailPath).size() > before && (clock->pending() > 0 || !looping);
            },
            5000));
    }

    std::optional<MeetingDetailSnapshot> cachedDetail()
    {
        // Reads through a second cache object on the same directory, so the result is what reached
        // the disk and not what the notifier holds in memory.
        return cache.read<MeetingDetailSnapshot>(userId, MeetingDetailNotifier::kCacheKeyPrefix + QStringLiteral("m1"),
                                                 [](const QCborMap &m) { return MeetingDetailSnapshot::fromJson(m); });
    }
    QString toastText(int i) const { return toasts->at(i).at(0).toString(); }
    bool toastDanger(int i) const { return toasts->at(i).at(1).toBool(); }

    // Declared before cache, whose initializer takes its path.
    QTemporaryDir cacheDir;
    LocalDataCache cache { cacheDir.path() };
    std::shared_ptr<MeetingService> shared;
    std::shared_ptr<MeetingDetailNotifier> holder;
    std::shared_ptr<ManualDetailClock> clock = std::make_shared<ManualDetailClock>();
    std::unique_ptr<QSignalSpy> toasts;
    bool offline = false; // what the detail holder takes the network to be
};

} // namespace vexo::test
