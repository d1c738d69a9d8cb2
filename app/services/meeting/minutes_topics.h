#pragma once

#include "services/meeting/minutes_table_data.h"

#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexo {

enum class MeetingMinutesTopicBlockKind { groupTitle, itemSubtitle, paragraph, bulletList, orderedList, table };
enum class MeetingMinutesTextAlign { start, left, right };

struct MeetingMinutesTopicBlock
{
    MeetingMinutesTopicBlockKind kind = MeetingMinutesTopicBlockKind::paragraph;
    QString text;
    MeetingMinutesTextAlign align = MeetingMinutesTextAlign::start;
    QStringList items;
    std::optional<MeetingMinutesTableData> table;
};

struct MeetingMinutesItem
{
    QString subtitle;
    QString content; // Markdown
    QString table; // table Markdown

    [[nodiscard]] bool hasContent() const { return !subtitle.isEmpty() || !content.isEmpty() || !table.isEmpty(); }

    [[nodiscard]] bool operator==(const MeetingMinutesItem &) const = default;
};

struct MeetingMinutesGroup
{
    QString title;
    QList<MeetingMinutesItem> items;

    [[nodiscard]] bool operator==(const MeetingMinutesGroup &) const = default;
};

// The topics Markdown of a meeting's detail info (an object, a list of objects, or anything
// else), trimmed; "" when it holds no topics. Never fails: a key of the wrong type reads as
// absent.
[[nodiscard]] QString detailInfoToTopicsMarkdown(const QCborValue &detailInfo);
// The groups of the topics Markdown of the same value; empty when that Markdown is empty.
[[nodiscard]] QList<MeetingMinutesGroup> parseMeetingMinutesGroups(const QCborValue &detailInfo);

[[nodiscard]] QList<QCborMap> normalizeDetailInfoMaps(const QCborValue &value);
[[nodiscard]] QList<MeetingMinutesTopicBlock> detailInfoJsonToTopicBlocks(const QList<QCborMap> &entries);
[[nodiscard]] QList<MeetingMinutesTopicBlock> markdownToTopicBlocks(const QString &markdown);
[[nodiscard]] QString topicBlocksToMarkdown(const QList<MeetingMinutesTopicBlock> &blocks);
[[nodiscard]] QList<MeetingMinutesGroup> topicBlocksToGroups(const QList<MeetingMinutesTopicBlock> &blocks);
[[nodiscard]] QList<MeetingMinutesTopicBlock> groupsToTopicBlocks(const QList<MeetingMinutesGroup> &groups);
[[nodiscard]] QList<MeetingMinutesGroup> groupsFromTopicsMarkdown(const QString &markdown);
[[nodiscard]] QString meetingGroupsToMarkdown(const QList<MeetingMinutesGroup> &groups);

} // namespace vexo
