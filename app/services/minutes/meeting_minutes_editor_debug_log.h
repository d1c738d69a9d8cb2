#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace vexo {

// Diagnostics of the minutes editor, written to the log sink under one tag.
class MeetingMinutesEditorDebugLog
{
public:
    static void editorError(const QString &error, const QString &context);
    static void tableHandle(const QString &message);
    static void tableInteraction(const QString &message);
    static void tableAction(const QString &message);
    // Runs the action; whatever it throws is logged with the context and goes no further.
    static void runGuarded(const QString &context, const std::function<void()> &action);
};

} // namespace vexo
