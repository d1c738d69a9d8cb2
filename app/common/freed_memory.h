#pragma once

namespace vexo {

// Hands the heap's free pages back to the system. Called once a heavy engine (the JavaScript
// engine, the web page) has been released: without it the allocator keeps their memory resident
// for the rest of the session. Takes a few milliseconds.
void returnFreedMemoryToSystem();

// Unmaps the resident pages of read-only file mappings the process reads again seldom, once a
// screen has settled: the tables the loader read while binding every loaded library (its
// relocations, read once; its symbols, read again only to bind a later call or library) and the
// font files (their glyphs are cached once drawn). The pages stay in the page cache, so
// a later read maps them again without touching the disk; nothing written is ever dropped.
void returnSettledFilePagesToSystem();

} // namespace vexo
