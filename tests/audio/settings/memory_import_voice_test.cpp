// Adding memories by voice in the real window: the microphone of the private sound server, the
// import panel's voice sheet and the stand-in's import job and object store.

#include "pages/settings/memory_import_panel.h"
#include "pages/settings/user_memory_panel.h"
#include "services/media/audio_recorder_service.h"
#include "services/settings/memory_import_session.h"
#include "services/settings/memory_voice_take.h"
#include "services/settings/settings_extras_repository.h"
#include "services/upload/oss_object_client.h"
#include "services/upload/upload_names.h"
#include "tests/ui/shell/signed_in_window_fixture.h"
#include "tools/gateway/object_store_state.h"

#include <QDir>

namespace {

using MemoryRepo = vexo::SettingsExtrasRepository;

// The PCM length a WAV declares in its data chunk; -1 when the bytes are no 44-byte-header WAV.
qint64 wavDataLength(const QByteArray &wav)
{
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(36, 4) != "data")
        return -1;
    const auto *size = reinterpret_cast<const uchar *>(wav.constData() + 40);
    return qint64(size[0]) | qint64(size[1]) << 8 | qint64(size[2]) << 16 | qint64(size[3]) << 24;
}

class MemoryImportVoiceFixture : public SignedInWindowFixture
{
protected:
    void prepareGateway() override
    {
        // The object store is path-style on the stand-in's port, as scripts/run.sh points it.
        qputenv(OssObjectClient::kEndpointOverrideVariable, baseUrl().toString().toUtf8());
        // The job answers after one poll, with what the stand-in recognised.
        QNetworkAccessManager network;
        QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("/__control/settings/memory-import"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(QJsonObject{{"polls", 1}}).toJson()));
        waitUntil([&] { return reply->isFinished(); });
    }
    void TearDown() override
    {
        SignedInWindowFixture::TearDown();
        qunsetenv(OssObjectClient::kEndpointOverrideVariable);
    }
    MemoryImportPanel *openImport()
    {
        if (SettingsPage *page = home()->settingsPage())
            page->selectMenu(AccountMenuKey::memory);
        else
            home()->openSettings(AccountMenuKey::memory);
        UserMemoryPanel *panel = nullptr;
        waitUntil([&] {
            panel = qobject_cast<UserMemoryPanel *>(home()->settingsPage()->panel());
            return panel != nullptr;
        });
        if (!panel)
            return nullptr;
        panel->openImport();
        waitUntil([&] { return panel->importPanel() != nullptr; });
        return panel->importPanel();
    }
    // Opens the voice sheet and starts a take on the real microphone.
    bool startTake(MemoryImportPanel *imports)
    {
        imports->openVoice();
        if (!imports->voiceSheet())
            return false;
        imports->startVoice();
        return waitUntil([&] { return imports->voiceState() == VexoVoiceRecordingState::recording; }, 20000);
    }
    AudioRecorderService &recorder() { return AudioRecorderService::of(*context); }
    bool microphoneStops() { return waitUntil([&] { return recorder().state() == AudioRecorderState::idle; }, 5000); }
    // The WAVs the object store holds under the memory folder.
    QList<QByteArray> storedTakes()
    {
        QList<QByteArray> takes;
        const auto &objects = gateway().areaState<gateway::ObjectStoreState>().objects;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            if (it.key().contains(upload_names::kMemoryPrefix) && it.value().bytes().startsWith("RIFF"))
                takes.append(it.value().bytes());
        }
        return takes;
    }
    qsizetype processCalls() { return gateway().requestsTo(MemoryRepo::kMemoryImportProcessPath).size(); }
};

// A few seconds spoken into the microphone go up as a WAV under the memory folder, the job is
// followed to its preview, and the microphone is off again; no temporary take is left behind.
TEST_F(MemoryImportVoiceFixture, ASpokenTakeIsUploadedFollowedToItsPreviewAndTheMicrophoneStops)
{
    const QStringList before = QDir::temp().entryList({QStringLiteral("memory_import_*.wav")}, QDir::Files);
    MemoryImportPanel *imports = openImport();
    ASSERT_TRUE(imports);
    ASSERT_TRUE(startTake(imports));
    EXPECT_EQ(recorder().state(), AudioRecorderState::recording);
    ASSERT_TRUE(waitUntil([&] { return imports->elapsedSeconds() >= 4; }, 15000));
    imports->stopVoiceAndProcess();
    ASSERT_TRUE(waitUntil([&] { return imports->previewing(); }, 20000)) << "voice state " << int(imports->voiceState());
    EXPECT_TRUE(microphoneStops());
    EXPECT_EQ(imports->voiceSheet(), nullptr);
    EXPECT_EQ(gateway().requestsTo(MemoryRepo::kMemoryImportProcessPath).last().bodyObject().value("source"), "voice");
    const QList<QByteArray> takes = storedTakes();
    ASSERT_EQ(takes.size(), 1);
    // At least three seconds of the microphone's 16 kHz mono 16-bit audio.
    EXPECT_GE(wavDataLength(takes.first()), 3 * MemoryVoiceTake::kBytesPerSecond);
    EXPECT_EQ(wavDataLength(takes.first()), takes.first().size() - 44);
    EXPECT_EQ(QDir::temp().entryList({QStringLiteral("memory_import_*.wav")}, QDir::Files), before);
}

// A take under three seconds sends nothing; the sheet says no speech was heard.
TEST_F(MemoryImportVoiceFixture, ATakeUnderThreeSecondsSendsNothing)
{
    MemoryImportPanel *imports = openImport();
    ASSERT_TRUE(imports);
    ASSERT_TRUE(startTake(imports));
    QTest::qWait(1500);
    imports->stopVoiceAndProcess();
    ASSERT_TRUE(waitUntil([&] { return imports->voiceState() == VexoVoiceRecordingState::captureError; }, 5000));
    EXPECT_EQ(imports->voiceError(), std::optional(VexoVoiceRecordingErrorReason::noSpeech));
    EXPECT_TRUE(microphoneStops());
    QTest::qWait(300);
    EXPECT_EQ(processCalls(), 0);
    EXPECT_TRUE(storedTakes().isEmpty());
}

// Five minutes is all a take holds: at the cap it is sent as it stands, five minutes exactly.
TEST_F(MemoryImportVoiceFixture, ATakeStopsItselfAtFiveMinutesAndGoesUpWhole)
{
    MemoryImportPanel *imports = openImport();
    ASSERT_TRUE(imports);
    ASSERT_TRUE(startTake(imports));
    ASSERT_TRUE(waitUntil([&] { return imports->elapsedSeconds() >= 3; }, 15000));
    ASSERT_TRUE(recorder().onAudioFrame);
    // The real microphone keeps speaking; beside it six minutes of speech arrive at once, in 100 ms frames.
    const QString frame = QString::fromLatin1(QByteArray(3200, '\x10').toBase64());
    for (int i = 0; i < 3600 && recorder().onAudioFrame; ++i)
        recorder().onAudioFrame(frame, 50);
    // Nobody pressed stop: the cap ends the take and sends it.
    ASSERT_TRUE(waitUntil([&] { return processCalls() == 1; }, 20000)) << "voice state " << int(imports->voiceState());
    EXPECT_TRUE(microphoneStops());
    ASSERT_TRUE(waitUntil([&] { return imports->previewing(); }, 20000));
    const QList<QByteArray> takes = storedTakes();
    ASSERT_EQ(takes.size(), 1);
    EXPECT_EQ(wavDataLength(takes.first()), MemoryVoiceTake::kMaxBytes);
}

// Every way the take's page can go stops the microphone: closing the sheet, leaving the settings
// for another panel, closing the settings.
TEST_F(MemoryImportVoiceFixture, TheMicrophoneStopsWhenTheSheetOrThePageCloses)
{
    const struct
    {
        const char *how;
        std::function<void(MemoryImportPanel *)> leave;
    } cases[] = {
        {"the sheet closes", [](MemoryImportPanel *imports) { imports->closeVoice(); }},
        {"another panel", [this](MemoryImportPanel *) { home()->settingsPage()->selectMenu(AccountMenuKey::about); }},
        {"the settings close", [this](MemoryImportPanel *) {
             home()->closeSettings();
             // The page goes on the event loop's next turn, as the running app's loop deletes it.
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
    };
    for (const auto &c : cases) {
        QPointer<MemoryImportPanel> imports = openImport();
        ASSERT_TRUE(imports) << c.how;
        ASSERT_TRUE(startTake(imports)) << c.how;
        c.leave(imports);
        EXPECT_TRUE(microphoneStops()) << c.how;
        EXPECT_FALSE(recorder().onAudioFrame) << c.how;
    }
    QTest::qWait(300);
    EXPECT_EQ(processCalls(), 0);
}

} // namespace
