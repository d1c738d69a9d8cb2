#include "tools/gateway/memory_import_state.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

namespace vexo::gateway {

QString memoryDimensionOf(const QString &content)
{
    const std::pair<const char *, QStringList> rules[] = {
        {"dislike", {QStringLiteral("不喜欢"), QStringLiteral("讨厌"), QStringLiteral("dislike")}},
        {"habit", {QStringLiteral("习惯"), QStringLiteral("每天"), QStringLiteral("每周"), QStringLiteral("喜欢"),
                   QStringLiteral("usually")}},
        {"goal", {QStringLiteral("目标"), QStringLiteral("计划"), QStringLiteral("想要"), QStringLiteral("goal")}},
        {"social", {QStringLiteral("同事"), QStringLiteral("朋友"), QStringLiteral("老板"), QStringLiteral("客户")}},
    };
    for (const auto &[dimension, words] : rules) {
        for (const QString &word : words) {
            if (content.contains(word, Qt::CaseInsensitive))
                return QLatin1String(dimension);
        }
    }
    return QStringLiteral("background");
}

QString memoryDimensionLabel(const QString &dimension)
{
    static const QHash<QString, QString> labels{{"background", "背景知识"}, {"social", "人脉知识"},
                                                {"goal", "目标"},          {"habit", "习惯"},
                                                {"dislike", "厌恶"}};
    return labels.value(dimension, dimension);
}

namespace {

QStringList demoSentences(const QString &source)
{
    if (source == QLatin1String("voice")) {
        return {QStringLiteral("我每天早上七点开始处理邮件"), QStringLiteral("今年的目标是把桌面端的留存提高一成"),
                QStringLiteral("我的同事王磊负责语音识别"), QStringLiteral("我不喜欢下午四点以后开会")};
    }
    return {QStringLiteral("我在 Vexo 负责桌面端产品设计"), QStringLiteral("每周一上午十点开产品周会"),
            QStringLiteral("常用术语：RTC、ASR、TTS"), QStringLiteral("客户联系电话 13800138000"),
            QStringLiteral("计划下个季度上线会议纪要模板")};
}

bool looksSensitive(const QString &content)
{
    static const QRegularExpression digits(QStringLiteral("\\d{11,}"));
    return digits.match(content).hasMatch() || content.contains(QStringLiteral("密码"))
        || content.contains(QStringLiteral("身份证"));
}

} // namespace

QList<QJsonObject> recogniseMemoryItems(const QString &source, const QString &text, const QList<QJsonObject> &memories,
                                        int &nextId)
{
    QStringList sentences;
    if (source == QLatin1String("paste")) {
        static const QRegularExpression breaks(QStringLiteral("[\\n。；;！!？?]+"));
        for (const QString &piece : text.split(breaks, Qt::SkipEmptyParts)) {
            if (!piece.trimmed().isEmpty())
                sentences.append(piece.trimmed());
        }
    } else {
        sentences = demoSentences(source);
        // A recording or file of someone who has memories repeats one of them.
        if (!memories.isEmpty())
            sentences.append(memories.front().value("content").toString());
    }
    QList<QJsonObject> items;
    for (const QString &sentence : std::as_const(sentences).mid(0, 30)) {
        const bool duplicate = std::any_of(memories.cbegin(), memories.cend(), [&](const QJsonObject &memory) {
            return memory.value("content").toString().trimmed() == sentence;
        });
        const bool sensitive = !duplicate && looksSensitive(sentence);
        const QString filter = duplicate ? QStringLiteral("duplicate") : sensitive ? QStringLiteral("sensitive")
                                                                                   : QStringLiteral("added");
        const QString dimension = memoryDimensionOf(sentence);
        items.append(QJsonObject{{"id", "imp-" + QString::number(nextId++)},
                                 {"filter", filter},
                                 {"title", memoryDimensionLabel(dimension)},
                                 {"description", sentence},
                                 {"memoryFieldName", dimension},
                                 {"sensitive", sensitive},
                                 {"selected", filter == QLatin1String("added")},
                                 {"body", sentence}});
    }
    return items;
}

QJsonObject memoryImportJobMap(const MemoryImportJob &job, const QString &status)
{
    QJsonObject map{{"sessionId", job.sessionId}, {"status", status}, {"source", job.source}};
    if (status == QLatin1String("FAILED")) {
        map.insert("errorMessage", "recognition failed");
        return map;
    }
    if (status != QLatin1String("SUCCESS"))
        return map;
    QJsonArray items;
    int counts[3] = {0, 0, 0};
    for (const QJsonObject &item : job.items) {
        items.append(item);
        const QString filter = item.value("filter").toString();
        ++counts[filter == QLatin1String("duplicate") ? 1 : filter == QLatin1String("sensitive") ? 2 : 0];
    }
    map.insert("items", items);
    map.insert("newCount", counts[0]);
    map.insert("duplicateCount", counts[1]);
    map.insert("sensitiveCount", counts[2]);
    map.insert("summary", QStringLiteral("识别出 %1 条记忆").arg(job.items.size()));
    return map;
}

} // namespace vexo::gateway
