#pragma once

#include <QString>

#include <functional>

// The desktop's secret service is reached through QtKeychain in a plug-in of its own
// (engine_plugins/keychain), opened on the first keychain job: a start without a session bus, or a
// signed-out one, never maps QtKeychain.
namespace vexo::keychain {

inline constexpr char kLibrary[] = "libvexo_keychain_plugin.so";
inline constexpr char kRunJobEntry[] = "vexo_keychain_run_job";

enum class JobKind { Read, Write, Remove };

struct JobAnswer
{
    enum class Outcome { Done, NotFound, Failed };
    Outcome outcome = Outcome::Failed;
    QString text;  // what a read found
    QString error; // why it failed, for the log
};

// Starts one job for `key` of `service` (`value` is written by a write). `done` runs once with the
// job's answer, on the calling thread (possibly before this returns). Main thread.
using RunJob = void (*)(JobKind kind, const QString &service, const QString &key, const QString &value,
                        std::function<void(const JobAnswer &)> done);

} // namespace vexo::keychain
