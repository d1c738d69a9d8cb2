#pragma once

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

// How long a screen shows unchanged before it counts as settled.
inline constexpr int kScreenSettledAfterMs = 3000;

// A single-shot timer owned by `owner` that returns the settled screen's pages to the system
// `kScreenSettledAfterMs` after its last start: start it each time a screen is shown.
[[nodiscard]] QTimer *newSettledScreenTimer(QObject *owner);

} // namespace vexo
