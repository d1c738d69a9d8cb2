#pragma once

#include "i18n/message_facility.h"
#include "services/meeting/meeting_service.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/meeting_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vexo::test {

// A signed-in user with meetings in the stand-in gateway, and the window's meeting calls.
class MeetingServiceFixture : public HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        signIn(QStringLiteral("u-1"));
        service = std::make_unique<MeetingService>(http(), sessionUser(), texts);
    }

    [[nodiscard]] MeetingSessionUser sessionUser()
    {
        return [this]() -> std::optional<QString> {
            return signedIn ? std::optional<QString>(userId) : std::nullopt;
        };
    }

    gateway::MeetingState &meetings() { return gateway().areaState<gateway::MeetingState>(); }

    gateway::MeetingState::Meeting &addMeeting(const QString &id, int segments = 2, int summaryStatus = 1)
    {
        gateway::MeetingState::Meeting meeting;
        meeting.meetingId = id;
        meeting.userId = userId;
        meeting.title = QStringLiteral("Meeting ") + id;
        meeting.summaryStatus = summaryStatus;
        for (int i = 0; i < segments; ++i) {
            meeting.segments.append(QJsonObject{{"segmentId", QStringLiteral("%1-s%2").arg(id).arg(i + 1)},
                                                {"text", QStringLiteral("Sentence %1").arg(i + 1)},
                                                {"speakerId", "spk-1"},
                                                {"speakerName", "Ann"},
                                                {"startTime", i * 1000},
                                                {"endTime", i * 1000 + 900}});
        }
        return meetings().add(std::move(meeting));
    }

    // The next answer of the path is this body, whatever the route would say.
    void scriptAnswer(const QString &path, const QByteArray &json) { meetings().scriptedAnswers[path].append(json); }

    void failNext(const QString &path, int status, bool drop = false)
    {
        gateway::GatewayFault fault;
        fault.path = path;
        fault.status = status;
        fault.drop = drop;
        // The HTTP client tries a dropped connection again, so a drop holds for a few tries.
        fault.count = drop ? 5 : 1;
        gateway().addFault(fault);
    }

    // The JSON text of the only request sent to the path.
    QByteArray sentBody(const QString &path)
    {
        const auto sent = gateway().requestsTo(path);
        EXPECT_EQ(sent.size(), 1) << path.toStdString();
        return sent.isEmpty() ? QByteArray() : sent.constLast().body();
    }

    MessageFacility texts;
    bool signedIn = true;
    std::unique_ptr<MeetingService> service;
};

} // namespace vexo::test
