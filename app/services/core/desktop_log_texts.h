/*
 * Supplies the Chinese wording for exporting and clearing local logs, with counts, days and paths
 * filled in through %1.
 */
#pragma once

#include <QString>

namespace vexo::desktop_log_texts {

// The developer log tools speak fixed Chinese texts, not catalogue entries.
inline QString exportDialogTitle() { return QStringLiteral("导出最近 3 天日志与崩溃报告"); }
inline QString exportFailed() { return QStringLiteral("日志导出失败，请稍后重试"); }
// The caller passes the day count, but exportDialogTitle has 3 written in, so a different range
// means changing both.
inline QString exportEmpty(int days) { return QStringLiteral("最近 %1 天暂无可导出日志").arg(days); }
inline QString exportSucceeded(int count) { return QStringLiteral("已导出 %1 个日志文件").arg(count); }
inline QString exportSavedTo(const QString &path) { return QStringLiteral("（已保存到 %1）").arg(path); }
inline QString clearTitle() { return QStringLiteral("清空本地日志"); }
inline QString clearBody()
{
    // Tells the user that system crash reports survive, so this wording must change with what
    // clearing deletes.
    return QStringLiteral("将删除 talker_logs 与会议诊断日志文件，并重新开始当前会话落盘。系统崩溃报告不会被删除。");
}
inline QString clearCancel() { return QStringLiteral("取消"); }
inline QString clearConfirm() { return QStringLiteral("清空"); }
inline QString clearNothing() { return QStringLiteral("暂无可清空的日志文件"); }
inline QString clearSucceeded(int count) { return QStringLiteral("已清空 %1 个日志文件").arg(count); }
inline QString clearFailed() { return QStringLiteral("清空日志失败，请稍后重试"); }

} // namespace vexo::desktop_log_texts
