/*
 * Extends the base fixture with a real HTTP manager and meeting service aimed at its base URL,
 * then rebuilds the session so that it uses them. The session calls the service through callbacks
 * and the service works over the manager, so they are built from the bottom up and torn down in
 * reverse.
 */
#pragma once

#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "network/http_manager.h"
#include "services/meeting/meeting_service.h"
#include "tests/net/recording/record_session_harness.h"

#include <memory>

namespace vexo::test {

// A record session whose speaker renames reach the stand-in's meeting service: the session asks
// it for the meeting's candidate speakers and words its rename outcomes in en_US.
class SpeakerRenameSessionFixture : public RecordSessionFixture
{
protected:
    void SetUp() override
    {
        RecordSessionFixture::SetUp();
        intl::initializeMessages(texts, QStringLiteral("en_US"));
        texts.setCurrentLocaleName(QStringLiteral("en_US"));
        HttpHooks hooks;
        // Reads the fixture's user when called, and a missing user becomes an empty string.
        hooks.headers.userId = [this] { return userId.value_or(QString()); };
        hooks.headers.userToken = [this] { return env.userToken; };
        hooks.headers.languageTag = [] { return QStringLiteral("en-US"); };
        hooks.headers.timeZone = [] { return QStringLiteral("Asia/Shanghai"); };
        hooks.headers.appVersion = [] { return QStringLiteral("1.2.3"); };
        http = std::make_unique<HttpManager>(
            [this] {
                HttpConfig config;
                config.baseUrl = baseUrl().toString();
                return config;
            },
            hooks);
        http->refreshHeaderCache();
        meetings = std::make_unique<MeetingService>(*http, [this] { return userId; }, texts);
        // Must be set before makeSession below, or the new session would lack these two callbacks.
        extraDeps = [this](MeetingRecordSessionDeps &deps) {
            deps.fetchCandidateSpeakers = [this](QString id) { return meetings->fetchCandidateSpeakers(std::move(id)); };
            deps.speakerRenameStrings = [this] { return MeetingSpeakerRenameStrings::of(S::of(texts)); };
        };
        // Ends any earlier session first; assignment alone would build the new one while the old
        // still existed.
        session.reset();
        session = makeSession();
    }
    void TearDown() override
    {
        // The session goes first because its callbacks use meetings, which in turn was given a
        // reference to http.
        session.reset();
        meetings.reset();
        http.reset();
        RecordSessionFixture::TearDown();
    }

    MessageFacility texts;
    std::unique_ptr<HttpManager> http;
    std::unique_ptr<MeetingService> meetings;
};

} // namespace vexo::test
