#pragma once

#include <QIODevice>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QThread;

namespace vexo {

namespace detail {
class RangedHttpFetcher;
struct RangedHttpShared;
} // namespace detail

// An http(s) resource read at any position, for a media player that reads and seeks from threads
// of its own: the bytes come by ranged GETs over Qt's network stack on a thread this stream keeps,
// with certificates checked as the app's own requests check them (tls, or the system's authorities
// when none). A GET runs on from where the reader is; a read far from it starts another there.
// read(), seek() and size() may block, until the bytes have come, the fetch has failed, nothing has
// come for `stall`, or abort() is called: never call them on a thread that must stay responsive.
class RangedHttpStream : public QIODevice
{
    Q_OBJECT
public:
    // Opened for reading, the first GET already under way.
    RangedHttpStream(QUrl url, std::optional<QSslConfiguration> tls, std::chrono::milliseconds stall = kStall);
    // Aborts, then waits for the fetching thread to end (an abort ends it at once).
    ~RangedHttpStream() override;
    RangedHttpStream(const RangedHttpStream &) = delete;
    RangedHttpStream &operator=(const RangedHttpStream &) = delete;

    static constexpr std::chrono::milliseconds kStall{30000};
    // Bytes held ahead of the reader, and behind it for short steps back.
    static constexpr qint64 kWindowBytes = 2 * 1024 * 1024;
    static constexpr qint64 kBehindBytes = 256 * 1024;
    // A read this far past what has come waits for it; further, a new GET starts there.
    static constexpr qint64 kAheadBytes = 512 * 1024;

    [[nodiscard]] bool isSequential() const override { return false; }
    // The resource's length, waiting for the first answer to tell it; 0 when it failed.
    [[nodiscard]] qint64 size() const override;
    // Makes every waiting and later read, seek and size fail at once. Any thread.
    void abort();
    // The GETs started so far (the first included).
    [[nodiscard]] int fetchesStarted() const;
    // Whether a read or size() waits for bytes now. Any thread.
    [[nodiscard]] bool waitingForBytes() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    // With the shared state locked: asks for a GET from `from`, dropping what is held.
    void restartAt(qint64 from) const;

    std::shared_ptr<detail::RangedHttpShared> m_shared;
    std::unique_ptr<QThread> m_thread;
    detail::RangedHttpFetcher *m_fetcher = nullptr; // lives on m_thread, deleted there
    std::chrono::milliseconds m_stall;
};

} // namespace vexo
