#pragma once

#include <QString>

namespace vexo::bootstrap_texts {

// The start-up's visible texts, in one place until the text catalogue getters land.
inline QString meetingWindowLaunchFailed() { return QStringLiteral("会议窗口启动失败"); }
inline QString startupFailedTitle() { return QStringLiteral("Vexo 启动失败"); }
inline QString startupFailedStep(const QString &step) { return QStringLiteral("启动步骤失败：%1").arg(step); }
inline QString retry() { return QStringLiteral("重试"); }
inline QString signInPending() { return QStringLiteral("请登录"); }
inline QString signedInPending() { return QStringLiteral("已登录"); }

} // namespace vexo::bootstrap_texts
