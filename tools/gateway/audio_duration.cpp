/*
 * Measures a recording held in memory by letting libavformat probe it through two callbacks,
 * readInput and seekInput, which share one MemoryInput cursor. audioDurationMs sets up the buffer,
 * I/O context and format context in that order and releases them in reverse. A failure at any step
 * leaves the result empty.
 */
#include "tools/gateway/audio_duration.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>

namespace vexo::gateway {

namespace {

// The stored bytes as the container library's input: read and seek within one buffer.
struct MemoryInput
{
    const QByteArray &bytes;
    qint64 position = 0;
};

int readInput(void *opaque, uint8_t *buffer, int size)
{
    auto *input = static_cast<MemoryInput *>(opaque);
    const qint64 left = input->bytes.size() - input->position;
    // The position never passes the end, because seekInput refuses such targets, so zero left
    // simply means end of data.
    if (left <= 0)
        return AVERROR_EOF;
    const int count = int(std::min<qint64>(left, size));
    std::memcpy(buffer, input->bytes.constData() + input->position, size_t(count));
    input->position += count;
    return count;
}

int64_t seekInput(void *opaque, int64_t offset, int whence)
{
    auto *input = static_cast<MemoryInput *>(opaque);
    const qint64 size = input->bytes.size();
    qint64 target = 0;
    // The library may OR AVSEEK_FORCE into whence, so it is masked off before the comparison.
    switch (whence & ~AVSEEK_FORCE) {
    // A size query answers without moving the cursor.
    case AVSEEK_SIZE: return size;
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = input->position + offset; break;
    case SEEK_END: target = size + offset; break;
    default: return -1;
    }
    // Seeking exactly to the end is allowed; the next read then reports end of file.
    if (target < 0 || target > size)
        return -1;
    input->position = target;
    return target;
}

} // namespace

std::optional<qint64> audioDurationMs(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    constexpr int kBufferBytes = 64 * 1024;
    MemoryInput input{bytes};
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferBytes));
    if (!buffer)
        return std::nullopt;
    AVIOContext *io = avio_alloc_context(buffer, kBufferBytes, 0, &input, readInput, nullptr, seekInput);
    if (!io) {
        av_free(buffer);
        return std::nullopt;
    }
    AVFormatContext *format = avformat_alloc_context();
    std::optional<qint64> duration;
    if (format) {
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // On failure avformat_open_input frees the context itself.
        if (avformat_open_input(&format, nullptr, nullptr, nullptr) == 0) {
            if (avformat_find_stream_info(format, nullptr) >= 0) {
                const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
                if (stream >= 0) {
                    const AVStream *audio = format->streams[stream];
                    // The stream's own length counts in its time base: 441000 units of 1/44100 s
                    // give 10000 ms. Otherwise the container's length in microseconds serves, so
                    // 2500000 gives 2500 ms.
                    if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
                        duration = av_rescale_q(audio->duration, audio->time_base, AVRational{1, 1000});
                    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
                        duration = av_rescale(format->duration, 1000, AV_TIME_BASE);
                }
            }
            avformat_close_input(&format);
        }
    }
    // Freed through io, not the local pointer, since the library may have replaced the buffer
    // while probing. Closing the format leaves a custom I/O context to its owner.
    av_freep(&io->buffer);
    avio_context_free(&io);
    return duration;
}

} // namespace vexo::gateway
