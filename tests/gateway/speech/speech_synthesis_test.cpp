/*
 * Checks how SpeechSynthesisHub turns WAV bytes and text into 16-bit samples, without opening a
 * socket. The first tests build WAV input in memory from a 44-byte header and raw samples, pass it
 * to pcmFromSpeechWav and judge the result by length, pitch and peak, or expect it to be empty.
 * The last one needs espeak-ng installed and tells speech from a tone by how loudness and zero
 * crossings vary from window to window.
 */
#include "tools/gateway/speech_synthesis_hub.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using vexo::gateway::SpeechSynthesisHub;

namespace {

// Reads the samples as little-endian whatever the host's byte order. An odd last byte is left out
// by the division.
std::vector<qint16> samplesOf(const QByteArray &pcm)
{
    std::vector<qint16> samples(size_t(pcm.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
    return samples;
}

// The header espeak-ng writes on its standard output.
QByteArray wavHeader(int rate, int channels = 1, int bits = 16)
{
    QByteArray header(44, '\0');
    auto *h = reinterpret_cast<uchar *>(header.data());
    memcpy(h, "RIFF", 4);
    // Both length fields claim far more data than follows, so a reader has to go by the bytes it
    // really has. This one is the data length at offset 40 plus the 36 header bytes between the
    // two.
    qToLittleEndian<quint32>(0x7ffff024, h + 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(quint16(channels), h + 22);
    qToLittleEndian<quint32>(quint32(rate), h + 24);
    // Bytes per second: 22050 × 1 × 16 / 8 = 44100 for the default mono header.
    qToLittleEndian<quint32>(quint32(rate * channels * bits / 8), h + 28);
    qToLittleEndian<quint16>(quint16(channels * bits / 8), h + 32);
    qToLittleEndian<quint16>(quint16(bits), h + 34);
    memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(0x7ffff000, h + 40);
    return header;
}

QByteArray sineWav(int rate, double frequency, double seconds)
{
    QByteArray wav = wavHeader(rate);
    const int count = int(rate * seconds);
    for (int i = 0; i < count; ++i) {
        // The amplitude of 8000 is the peak the rate test expects to find again after conversion.
        const auto sample = qint16(std::lround(8000 * std::sin(2 * std::numbers::pi * frequency * i / rate)));
        char bytes[2];
        qToLittleEndian<qint16>(sample, bytes);
        wav.append(bytes, 2);
    }
    return wav;
}

int upwardCrossings(const std::vector<qint16> &samples, size_t from, size_t to)
{
    int crossings = 0;
    // Counts one crossing per cycle, so one second of 440 Hz gives about 440. The sample at from
    // serves only as the first predecessor, and to is excluded.
    for (size_t i = from + 1; i < to; ++i)
        crossings += samples[i - 1] < 0 && samples[i] >= 0;
    return crossings;
}

} // namespace

TEST(SpeechSynthesisHub, SpeechAtAnotherRateIsBroughtToTheSocketsRateKeepingItsPitchAndLoudness)
{
    // espeak-ng speaks at 22.05 kHz; one second of a 440 Hz note must stay one second of 440 Hz.
    const auto out = samplesOf(SpeechSynthesisHub::pcmFromSpeechWav(sineWav(22050, 440, 1.0)));
    ASSERT_NEAR(double(out.size()), SpeechSynthesisHub::sampleRate, 100);
    EXPECT_NEAR(upwardCrossings(out, 0, out.size()), 440, 3);
    // The first and last 1000 samples are left out, so distortion at the ends of the converted
    // signal cannot set the peak.
    const qint16 peak = *std::max_element(out.begin() + 1000, out.end() - 1000);
    EXPECT_NEAR(peak, 8000, 300);

    const QByteArray same = sineWav(SpeechSynthesisHub::sampleRate, 440, 0.5);
    // At the socket's own rate nothing needs converting, so the samples must come back byte for
    // byte without the 44-byte header.
    EXPECT_EQ(SpeechSynthesisHub::pcmFromSpeechWav(same), same.mid(44));
}

TEST(SpeechSynthesisHub, OutputThatIsNotMonoPcm16IsRefused)
{
    const QByteArray samples(4000, '\x10');
    // The first three rows carry real samples, so only their header can be the reason for refusal.
    // The "ID3" row has 63 bytes, more than a full header, so it cannot be refused for its length.
    const struct
    {
        const char *what;
        QByteArray wav;
    } cases[] = {
        { "stereo", wavHeader(22050, 2) + samples },
        { "8-bit", wavHeader(22050, 1, 8) + samples },
        { "no rate", wavHeader(0) + samples },
        { "not a WAV", QByteArray("ID3") + QByteArray(60, '\0') },
        { "cut short", wavHeader(22050).left(30) },
        { "nothing", QByteArray() },
    };
    for (const auto &c : cases)
        EXPECT_TRUE(SpeechSynthesisHub::pcmFromSpeechWav(c.wav).isEmpty()) << c.what;
}

TEST(SpeechSynthesisHub, WithEspeakNgTheSocketSpeaksRatherThanTones)
{
    if (!SpeechSynthesisHub::hasSpeechProgram())
        GTEST_SKIP() << "espeak-ng is not installed";
    const QString text = QStringLiteral("The review moves to Friday afternoon, after the budget call.");
    const QByteArray pcm = SpeechSynthesisHub::pcmForText(text);
    ASSERT_NE(pcm, SpeechSynthesisHub::toneForText(text));
    const auto samples = samplesOf(pcm);
    // A sentence of ten words takes a few seconds to say.
    const double seconds = double(samples.size()) / SpeechSynthesisHub::sampleRate;
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 8.0);

    // Speech rises and falls: loud voiced stretches, near-silent gaps between words, and a
    // crossing rate that changes from sound to sound, where a tone holds all three steady.
    constexpr size_t window = SpeechSynthesisHub::sampleRate / 50; // 20 ms
    std::vector<double> loudness;
    std::vector<int> crossings;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += double(samples[i]) * samples[i];
        loudness.push_back(std::sqrt(sum / window));
        crossings.push_back(upwardCrossings(samples, at, at + window));
    }
    const double loudest = *std::max_element(loudness.begin(), loudness.end());
    EXPECT_GT(loudest, 1000);
    // Quiet and voiced are measured against the loudest window, so the check does not depend on
    // the voice's overall volume.
    const auto quiet = std::count_if(loudness.begin(), loudness.end(), [&](double l) { return l < loudest * 0.05; });
    EXPECT_GE(quiet, 3);
    std::vector<int> voiced;
    for (size_t i = 0; i < loudness.size(); ++i) {
        if (loudness[i] > loudest * 0.2)
            voiced.push_back(crossings[i]);
    }
    ASSERT_GE(voiced.size(), 10u);
    const auto [fewest, most] = std::minmax_element(voiced.begin(), voiced.end());
    // In a 20 ms window one crossing stands for 50 Hz, so a spread of 4 means about 200 Hz. A
    // steady tone would vary by about one crossing, depending on where the window falls.
    EXPECT_GE(*most - *fewest, 4);
    // The same text is spoken the same way, so a listener can compare what it heard.
    EXPECT_EQ(SpeechSynthesisHub::pcmForText(text), pcm);
}
