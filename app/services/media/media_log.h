#pragma once

// Log helpers of the capture chain's recorders: lines go out as written, without quotes.

#include <QDebug>
#include <QString>

namespace vexo::media_log {

inline const char *flag(bool value)
{
    return value ? "true" : "false";
}

inline void logLine(const QString &text)
{
    qInfo().noquote() << text;
}

inline void logError(const QString &text)
{
    qWarning().noquote() << text;
}

} // namespace vexo::media_log
