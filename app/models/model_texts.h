#pragma once

#include <QString>

namespace vexo {

// The visible texts the model records hand out, with their zh_CN defaults. Callers fill it
// from the text catalogue getters once those are available.
struct ModelTexts
{
    QString meetingTabTranscript = QStringLiteral("原文转写");
    QString meetingTabRealtimeInterpret = QStringLiteral("实时解读");
    QString meetingTabMinutes = QStringLiteral("详细纪要");
    QString meetingTabInsight = QStringLiteral("AI 解读");
    QString meetingTabKnowledge = QStringLiteral("知识记忆");
    QString meetingTabTranslation = QStringLiteral("翻译");
    QString meetingTemplateRecommended = QStringLiteral("本场会议推荐");
    QString meetingTemplateCategoryAll = QStringLiteral("全部");
};

} // namespace vexo
