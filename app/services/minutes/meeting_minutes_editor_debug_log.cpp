/*
 * Formats the editor's messages and sends them to Qt's log, errors as warnings and table events as
 * information, with runGuarded() turning exceptions into such error lines.
 */
#include "services/minutes/meeting_minutes_editor_debug_log.h"

#include <QDebug>

namespace vexo {

namespace {

const QLatin1String minutesEditorTag("[MinutesEditor]");

} // namespace

void MeetingMinutesEditorDebugLog::editorError(const QString &error, const QString &context)
{
    // With the error "bad node" and the context "paste" the line reads "[MinutesEditor] editor
    // error (paste): bad node". An empty context leaves out the brackets.
    QString line = minutesEditorTag + QStringLiteral(" editor error");
    if (!context.isEmpty())
        line += QStringLiteral(" (") + context + QLatin1Char(')');
    qWarning().noquote() << line + QStringLiteral(": ") + error;
}

void MeetingMinutesEditorDebugLog::tableHandle(const QString &message)
{
    qInfo().noquote() << minutesEditorTag + QStringLiteral(" table handle: ") + message;
}

void MeetingMinutesEditorDebugLog::tableInteraction(const QString &message)
{
    qInfo().noquote() << minutesEditorTag + QStringLiteral(" table interaction: ") + message;
}

void MeetingMinutesEditorDebugLog::tableAction(const QString &message)
{
    qInfo().noquote() << minutesEditorTag + QStringLiteral(" table action: ") + message;
}

void MeetingMinutesEditorDebugLog::runGuarded(const QString &context, const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        editorError(QString::fromUtf8(e.what()), context);
    } catch (...) {
        // Something thrown that is not a std::exception carries no readable message, so a fixed
        // text takes its place.
        editorError(QStringLiteral("unknown error"), context);
    }
}

} // namespace vexo
