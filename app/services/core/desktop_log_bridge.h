#pragma once

#include <QStringList>

class QObject;

#include <memory>

namespace vexo {

class DesktopLogFileSink;
class HttpManager;

// Bridges Qt's process-wide message handler to the log sinks of the windows of this process.
//
// Qt has one message handler per process, but every window (engine instance) has its own sink
// and file. Routing: a message whose logging category name equals a registered sink's
// categoryName() goes to that sink (a meeting window logs with its own "vexo.meeting.<id>"
// category and so lands in its "vexo_meeting_<id>_" file); every other message (qInfo() and
// friends on the default category, Qt's own categories) goes to the primary sink, the earliest
// registered one still alive, normally the main window's. Every message is also passed, with
// its line stamp, to the handler that was installed before the first bridge, which prints it
// to the console. A window whose objects are claimed also receives the uncategorised lines
// logged while one of its objects handles an event (claimObjectTree). The previous handler is saved once and restored when the last sink leaves;
// bridges never stack.
class DesktopLogBridge
{
public:
    // Unregisters its sink when destroyed; destroy it before the sink.
    class Registration
    {
    public:
        explicit Registration(quint64 id) : m_id(id) {}
        ~Registration();
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;

    private:
        quint64 m_id;
    };

    // Installing the same sink again replaces its route.
    [[nodiscard]] static std::unique_ptr<Registration> install(DesktopLogFileSink &sink);
    // Lines a window logs without its own category follow the event being handled: a message
    // logged on the UI thread while an object in root's tree (root, its children and theirs)
    // handles an event goes to this routed sink instead of the primary one. A claim ends with
    // the sink's route or with root. UI thread.
    static void claimObjectTree(DesktopLogFileSink &sink, QObject *root);
    // The replies of a window's HTTP manager: its current network managers and those of every
    // client it builds later (an environment or session refresh rebuilds it). UI thread.
    static void claimHttpReplies(DesktopLogFileSink &sink, HttpManager &http);
    // Lines of a window whose own sink never opened, written where its lines now go: the sink that
    // takes every uncategorised line (normally the main window's). Nothing without one.
    static void passOn(const QStringList &lines);
    // The current files of every routed sink of this process.
    [[nodiscard]] static QStringList openLogFiles();
};

} // namespace vexo
