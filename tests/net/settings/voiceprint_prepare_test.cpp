// The voiceprint take's upload against the stand-in: the multipart form as the server reads it, the
// verdicts it can give, and the upload's own 20 s limit.

#include "services/settings/settings_extras_repository.h"
#include "services/speech/pcm_audio_format.h"
#include "tests/net/settings/settings_test_support.h"
#include "tools/gateway/multipart_form_reader.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>

namespace vexo::test {
namespace {

using Repo = SettingsExtrasRepository;

// Seconds of a 440 Hz tone at 16 kHz, loud enough to count as a voice.
QByteArray tonePcm(double seconds, double amplitude = 8000)
{
    // Seven seconds give 112000 samples, and at two bytes each 224000 bytes.
    const int samples = int(seconds * 16000);
    // Left unfilled because the loop below writes both bytes of every sample.
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // Near the first crest, at i = 9, the sine is about 0.9999 and the sample 7999. The
        // amplitude must stay within 32767, or the value no longer fits a qint16.
        const auto value = qint16(amplitude * std::sin(2 * M_PI * 440.0 * i / 16000.0));
        // Written as little-endian whatever the host's byte order, since pcm16LeToWav expects that
        // layout.
        qToLittleEndian(value, pcm.data() + 2 * i);
    }
    return pcm;
}

class VoiceprintPrepareTest : public SettingsGatewayFixture
{
protected:
    // Built on the first call, after SetUp has run, and then kept for the rest of the test.
    Repo &repo()
    {
        if (!m_repo)
            m_repo = std::make_unique<Repo>(http());
        return *m_repo;
    }

private:
    std::unique_ptr<Repo> m_repo;
};

TEST_F(VoiceprintPrepareTest, TheTakeGoesUpAsAMultipartFormWithItsFourFields)
{
    const QByteArray wav = pcm16LeToWav(tonePcm(7), 16000);
    EXPECT_EQ(run(repo().prepareVoiceprint(userId, wav)), VoicePrepareResult::ok);

    const QList<gateway::GatewayRequest> requests = gateway().requestsTo(Repo::kVoicePreparePath);
    // Stops the test before first() is used on an empty list, and also shows that the upload was
    // sent only once.
    ASSERT_EQ(requests.size(), 1);
    const gateway::GatewayRequest &request = requests.first();
    EXPECT_TRUE(request.value("Content-Type").startsWith("multipart/form-data; boundary="));
    // Parsed with the boundary from the request's own header, so a header and body that disagree
    // would leave no form.
    const auto form = gateway::readMultipartForm(request.value("Content-Type"), request.body());
    ASSERT_TRUE(form);
    const auto file = gateway::formPart(*form, QStringLiteral("file"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->data, wav) << "the bytes arrive unchanged, NULs and line breaks included";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^voiceprint_\\d{13}\\.wav$")).match(file->fileName).hasMatch())
        << file->fileName.toStdString();
    // A missing part reads as "<absent>", so a failed comparison shows whether the field was left
    // out or merely empty.
    const auto text = [&form](const char *name) {
        const auto part = gateway::formPart(*form, QLatin1String(name));
        return part ? part->data : QByteArray("<absent>");
    };
    EXPECT_EQ(text("userId"), userId.toUtf8());
    EXPECT_EQ(text("type"), "1");
    EXPECT_EQ(text("provider"), "qwen");
    EXPECT_FALSE(request.body().startsWith("{")) << "no JSON body beside the form";
}

TEST_F(VoiceprintPrepareTest, TheStandInJudgesTheTakeItself)
{
    EXPECT_EQ(run(repo().prepareVoiceprint(userId, pcm16LeToWav(tonePcm(7), 16000))), VoicePrepareResult::ok);
    // 7 * 32000 zero bytes are seven seconds at 16000 two-byte samples. Length and rate match the
    // accepted take, so only the silence can cause the verdict.
    EXPECT_EQ(run(repo().prepareVoiceprint(userId, pcm16LeToWav(QByteArray(7 * 32000, '\0'), 16000))),
              VoicePrepareResult::noisy)
        << "silence is no voice";
    // The samples are those of the accepted take; only the rate written in the header differs. The
    // verdict is failed and not noisy, since recording again in a quieter room would not help.
    EXPECT_EQ(run(repo().prepareVoiceprint(userId, pcm16LeToWav(tonePcm(7), 24000))), VoicePrepareResult::failed)
        << "a take at another rate is no voiceprint take";
    EXPECT_EQ(run(repo().prepareVoiceprint(userId, QByteArray("not a wav"))), VoicePrepareResult::failed);
}

TEST_F(VoiceprintPrepareTest, EachAnswerCodeGivesItsVerdict)
{
    // Codes are matched exactly here: lower-case "ok" fails, although SettingsService accepts it.
    // The number 200 and the string "200" both pass. Only NOISY_ENVIRONMENT gives the noisy
    // verdict; a short take, a missing code, a 500 or an array are all plain failures.
    const struct
    {
        int status;
        const char *body;
        VoicePrepareResult expected;
    } cases[] = {
        {200, R"({"resCode":"OK"})", VoicePrepareResult::ok},
        {200, R"({"resCode":"200"})", VoicePrepareResult::ok},
        {200, R"({"resCode":200})", VoicePrepareResult::ok},
        {200, R"({"resCode":"NOISY_ENVIRONMENT","resMessage":"noisy"})", VoicePrepareResult::noisy},
        {200, R"({"resCode":"ok"})", VoicePrepareResult::failed},
        {200, R"({"resCode":"AUDIO_TOO_SHORT"})", VoicePrepareResult::failed},
        {200, R"({"resMessage":"no code"})", VoicePrepareResult::failed},
        {500, R"({"resCode":"OK"})", VoicePrepareResult::failed},
        {200, R"(["OK"])", VoicePrepareResult::failed},
    };
    const QByteArray wav = pcm16LeToWav(tonePcm(7), 16000);
    for (const auto &c : cases) {
        script("POST", Repo::kVoicePreparePath, c.status, c.body);
        EXPECT_EQ(run(repo().prepareVoiceprint(userId, wav)), c.expected) << c.status << " " << c.body;
    }
}

TEST_F(VoiceprintPrepareTest, AnotherUsersIdOrATokenTheStandInNeverIssuedIsRefused)
{
    const QByteArray wav = pcm16LeToWav(tonePcm(7), 16000);
    // The form names user 40001 while the headers still belong to the signed-in user, so the
    // gateway refuses the mismatch.
    EXPECT_EQ(run(repo().prepareVoiceprint(QStringLiteral("40001"), wav)), VoicePrepareResult::failed);
    userToken = QStringLiteral("a-token-nobody-issued");
    // Makes the next upload leave with the replaced token and not with cached headers.
    http().refreshHeaderCache();
    EXPECT_EQ(run(repo().prepareVoiceprint(userId, wav)), VoicePrepareResult::failed);
}

TEST_F(VoiceprintPrepareTest, AnAnswerLaterThanTwentySecondsIsAFailure)
{
    gateway::GatewayFault fault;
    fault.method = QStringLiteral("POST");
    fault.path = Repo::kVoicePreparePath;
    // The answer is held back for 23 s, past both the 20 s limit and the 22.5 s bound checked
    // below. A client that waited for it would therefore miss that bound.
    fault.delayMs = 23000;
    gateway().addFault(fault);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run(repo().prepareVoiceprint(userId, pcm16LeToWav(tonePcm(7), 16000))), VoicePrepareResult::failed);
    // The lower bound shows that the failure came from waiting and not from an early refusal; it
    // leaves a second of slack for timer precision.
    EXPECT_GE(clock.elapsed(), 19000);
    EXPECT_LT(clock.elapsed(), 22500) << "the upload's own limit, not the shared 30 s one";
}

} // namespace
} // namespace vexo::test
