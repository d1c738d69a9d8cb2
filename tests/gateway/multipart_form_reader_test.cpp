// The stand-in's reading of multipart forms and its verdict on a voiceprint take.

#include "tools/gateway/multipart_form_reader.h"
#include "tools/gateway/voiceprint_take.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace vexo::gateway {
namespace {

// Puts a 44-byte PCM WAV header in front of the samples. Both size fields are computed from pcm,
// so header and body agree unless a test cuts the result afterwards. The defaults describe the 16
// kHz mono 16-bit recording that the verdict cases treat as the good one.
QByteArray wavOf(const QByteArray &pcm, quint32 rate = 16000, quint16 channels = 1, quint16 bits = 16)
{
    QByteArray out;
    const auto le32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto le16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 36 more header bytes plus the samples, so
    // 32000 sample bytes give 32036.
    le32(quint32(pcm.size()) + 36);
    out.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(channels);
    le32(rate);
    // Bytes per second, 16000 * 1 * 16 / 8 = 32000 with the defaults.
    le32(rate * channels * bits / 8);
    le16(channels * bits / 8);
    le16(bits);
    out.append("data");
    le32(quint32(pcm.size()));
    return out + pcm;
}

// A 16-bit sine that advances 0.17 radians a sample, about 433 Hz at 16 kHz, so 16000 samples last
// one second. The amplitude has to stay within 32767 to fit the cast to qint16.
QByteArray tone(int samples, double amplitude)
{
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian(qint16(amplitude * std::sin(i * 0.17)), pcm.data() + 2 * i);
    return pcm;
}

TEST(MultipartFormReader, ReadsTextFieldsAndABinaryFileAsSent)
{
    // Bytes a careless reader would stop at or turn around: NUL, CR LF, and a line that looks like a
    // boundary without being one.
    const QByteArray binary = QByteArray("\x00\x01\r\n--XYZ\r\n\xff\xfe", 14);
    const QByteArray body = "--b0undary\r\n"
                            "Content-Disposition: form-data; name=\"file\"; filename=\"voiceprint_1.wav\"\r\n"
                            "Content-Type: audio/wav\r\n\r\n"
                            + binary
                            + "\r\n--b0undary\r\n"
                              "Content-Disposition: form-data; name=\"userId\"\r\n\r\n"
                              "30017\r\n"
                              "--b0undary--\r\n";
    const auto form = readMultipartForm("multipart/form-data; boundary=b0undary", body);
    ASSERT_TRUE(form);
    ASSERT_EQ(form->size(), 2);
    const auto file = formPart(*form, QStringLiteral("file"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileName, QStringLiteral("voiceprint_1.wav"));
    EXPECT_EQ(file->contentType, "audio/wav");
    EXPECT_EQ(file->data, binary);
    const auto user = formPart(*form, QStringLiteral("userId"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->data, "30017");
    EXPECT_TRUE(user->fileName.isEmpty());
    // A name the form lacks yields no part at all, not a part with empty data.
    EXPECT_FALSE(formPart(*form, QStringLiteral("type")));
}

TEST(MultipartFormReader, AnythingButAMultipartFormIsNone)
{
    EXPECT_FALSE(readMultipartForm("application/json", R"({"userId":"1"})"));
    // The body here is well framed, so only the missing content type can be the reason for the
    // refusal.
    EXPECT_FALSE(readMultipartForm("", "--b\r\n\r\nx\r\n--b--\r\n"));
    EXPECT_FALSE(readMultipartForm("multipart/form-data", "no boundary named"));
}

TEST(VoiceprintTakeVerdict, SpeechPassesSilenceIsNoisyAndAnythingElseIsInvalid)
{
    // Each bad take differs from the passing tone in one respect. The cut-off one still announces
    // 32000 sample bytes while only 31990 follow.
    const struct
    {
        const char *name;
        QByteArray wav;
        const char *verdict;
    } cases[] = {
        {"a loud tone", wavOf(tone(16000, 8000)), "OK"},
        {"silence", wavOf(QByteArray(32000, '\0')), "NOISY_ENVIRONMENT"},
        {"a whisper below the floor", wavOf(tone(16000, 50)), "NOISY_ENVIRONMENT"},
        {"24 kHz", wavOf(tone(16000, 8000), 24000), "AUDIO_INVALID"},
        {"stereo", wavOf(tone(16000, 8000), 16000, 2), "AUDIO_INVALID"},
        {"a header alone", wavOf({}), "AUDIO_INVALID"},
        {"a cut-off body", wavOf(tone(16000, 8000)).chopped(10), "AUDIO_INVALID"},
        {"no RIFF", QByteArray(100, 'x'), "AUDIO_INVALID"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(voiceprintTakeVerdict(c.wav), QLatin1String(c.verdict)) << c.name;
}

} // namespace
} // namespace vexo::gateway
