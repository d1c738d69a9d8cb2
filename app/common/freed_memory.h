#pragma once

namespace vexo {

// Hands the heap's free pages back to the system. Called once a heavy engine (the JavaScript
// engine, the web page) has been released: without it the allocator keeps their memory resident
// for the rest of the session. Takes a few milliseconds.
void returnFreedMemoryToSystem();

} // namespace vexo
