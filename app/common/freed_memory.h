#pragma once

#include <QByteArrayView>
#include <QList>

#include <cstdint>

class QObject;
class QTimer;

namespace vexo {

// Hands the heap's free pages back to the system. Called once a heavy engine (the JavaScript
// engine, the web page) has been released: without it the allocator keeps their memory resident
// for the rest of the session. Takes a few milliseconds.
void returnFreedMemoryToSystem();

// Once a screen has settled: unmaps the resident pages of every file mapping the process only
// reads (the libraries' code and read-only data, the fonts, the translation and locale files) and
// never wrote: what the settled screen reads again maps back at once from the page cache, without
// the disk, and the rest of the start's pages stop counting against the process. Pages copied on
// a write (relocated data, a patched page) exist nowhere else and stay. The heap is left alone:
// trimming it here freed nothing measurable. Reads /proc/self/smaps: up to about 20 ms.
void returnSettledFilePagesToSystem();

// A file mapping the process only reads and never wrote: what `returnSettledFilePagesToSystem`
// lets go of.
struct SettledFileMapping
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    friend bool operator==(const SettledFileMapping &, const SettledFileMapping &) = default;
};

// The mappings of a /proc/PID/smaps text that are files read only, neither a device's memory nor
// holding a page copied on a write, in the text's order.
[[nodiscard]] QList<SettledFileMapping> settledFileMappings(QByteArrayView smaps);

// How long a screen shows unchanged before it counts as settled.
inline constexpr int kScreenSettledAfterMs = 3000;

// A single-shot timer owned by `owner` that returns the settled screen's pages to the system
// `kScreenSettledAfterMs` after its last start: start it each time a screen is shown.
[[nodiscard]] QTimer *newSettledScreenTimer(QObject *owner);

} // namespace vexo
