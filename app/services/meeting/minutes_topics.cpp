/*
 * Turns the detail info of a meeting into topics Markdown and converts that Markdown to and from
 * two other forms: a flat list of blocks and a list of groups with items. Blocks sit in the
 * middle: Markdown is parsed into blocks, blocks are folded into groups, and the way back runs
 * through blocks again. Detail info carries either ready Markdown or structured entries, which are
 * made into blocks and rendered first, so groups are built from Markdown in both cases.
 */
#include "services/meeting/minutes_topics.h"

#include <QCborArray>
#include <QRegularExpression>

namespace vexo {

namespace {

using Kind = MeetingMinutesTopicBlockKind;

// Keys of the detail info hold text; anything else reads as absent so that one odd entry
// cannot fail the meeting detail.
QString textKey(const QCborMap &entry, const char *key)
{
    // A missing key gives an undefined value, which is no string, so absent, wrongly typed and
    // blank text all come out empty and callers need only isEmpty().
    const QCborValue value = entry.value(QLatin1String(key));
    return value.isString() ? value.toString().trimmed() : QString();
}

MeetingMinutesTopicBlock block(Kind kind, const QString &text = QString())
{
    MeetingMinutesTopicBlock b;
    b.kind = kind;
    b.text = text;
    return b;
}

// Text that parses to no rows is kept as a paragraph, so that it still shows up in the output.
MeetingMinutesTopicBlock tableOrParagraph(const MeetingMinutesTableData &table, const QString &trimmedText)
{
    if (!table.rows.isEmpty()) {
        MeetingMinutesTopicBlock b = block(Kind::table);
        b.table = table;
        return b;
    }
    return block(Kind::paragraph, trimmedText);
}

QString renderListItems(const MeetingMinutesTopicBlock &b)
{
    QStringList lines;
    for (qsizetype i = 0; i < b.items.size(); ++i) {
        const QString item = b.items[i].trimmed();
        lines.append(b.kind == Kind::orderedList ? QString::number(i + 1) + QStringLiteral(". ") + item
                                                 : QStringLiteral("- ") + item);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QList<QCborMap> normalizeDetailInfoMaps(const QCborValue &value)
{
    QList<QCborMap> result;
    if (value.isMap()) {
        result.append(value.toMap());
    } else if (value.isArray()) {
        for (const QCborValue &element : value.toArray()) {
            if (element.isMap())
                result.append(element.toMap());
        }
    }
    return result;
}

QString detailInfoToTopicsMarkdown(const QCborValue &detailInfo)
{
    const QList<QCborMap> entries = normalizeDetailInfoMaps(detailInfo);
    if (entries.isEmpty())
        return QString();
    for (const QCborMap &entry : entries) {
        if (textKey(entry, "type") == QLatin1String("markdown")) {
            // Only the first Markdown entry counts, also when it is blank.
            const QString content = textKey(entry, "content");
            if (!content.isEmpty())
                return content;
            break;
        }
    }
    QList<QCborMap> legacy;
    for (const QCborMap &entry : entries) {
        if (textKey(entry, "type") != QLatin1String("markdown"))
            legacy.append(entry);
    }
    if (legacy.isEmpty())
        return QString();
    return topicBlocksToMarkdown(detailInfoJsonToTopicBlocks(legacy));
}

QList<MeetingMinutesGroup> parseMeetingMinutesGroups(const QCborValue &detailInfo)
{
    const QString markdown = detailInfoToTopicsMarkdown(detailInfo);
    // Needed because topicBlocksToGroups() turns an empty block list into one untitled group,
    // while a meeting without topics must give no group at all.
    if (markdown.isEmpty())
        return {};
    return groupsFromTopicsMarkdown(markdown);
}

// Blocks come out in reading order, with blank parts left out. Content stays one paragraph block
// even when it holds several lines or list markup; it is only split when the rendered Markdown is
// parsed again.
QList<MeetingMinutesTopicBlock> detailInfoJsonToTopicBlocks(const QList<QCborMap> &entries)
{
    QList<MeetingMinutesTopicBlock> blocks;
    for (const QCborMap &entry : entries) {
        if (textKey(entry, "type") == QLatin1String("markdown"))
            continue;
        const QString title = textKey(entry, "title");
        if (!title.isEmpty())
            blocks.append(block(Kind::groupTitle, title));
        for (const QCborValue &element : entry.value(QLatin1String("items")).toArray()) {
            if (!element.isMap())
                continue;
            const QCborMap item = element.toMap();
            const QString subtitle = textKey(item, "subtitle");
            if (!subtitle.isEmpty())
                blocks.append(block(Kind::itemSubtitle, subtitle));
            const QString content = textKey(item, "content");
            if (!content.isEmpty())
                blocks.append(block(Kind::paragraph, content));
            const QString table = textKey(item, "table");
            if (!table.isEmpty())
                blocks.append(tableOrParagraph(MeetingMinutesTableData::parseBlock(table), table));
        }
    }
    return blocks;
}

// Paragraph lines and table rows are collected until a line of another kind flushes them; headings
// and list lines make a block at once. At most one of the two buffers holds text at a time, since
// a table row flushes the paragraph and a plain line closes the table first.
QList<MeetingMinutesTopicBlock> markdownToTopicBlocks(const QString &markdown)
{
    // Needs white space after the dot: "12. Budget" is a list line with the text "Budget", while
    // "1.5 hours" stays paragraph text.
    static const QRegularExpression orderedLine(QStringLiteral("^(\\d+)\\.\\s+(.*)$"));
    QList<MeetingMinutesTopicBlock> blocks;
    MeetingMinutesTextAlign pendingAlign = MeetingMinutesTextAlign::start;
    QStringList paragraph;
    QString tableBuffer;
    bool inTable = false;
    MeetingMinutesTableHint hint;

    const auto flushParagraph = [&] {
        const QString text = paragraph.join(QLatin1Char('\n')).trimmed();
        paragraph.clear();
        if (text.isEmpty())
            return;
        MeetingMinutesTopicBlock b = block(Kind::paragraph, text);
        // The alignment is used up by the first paragraph after its comment line and then goes
        // back to start. Headings, lists and tables in between do not use it up.
        b.align = pendingAlign;
        blocks.append(b);
        pendingAlign = MeetingMinutesTextAlign::start;
    };
    const auto flushTable = [&] {
        const QString text = tableBuffer.trimmed();
        tableBuffer.clear();
        inTable = false;
        // The flags are taken and reset even when no row was collected, and headings call this
        // too, so a hint above a heading does not reach a table below it.
        const MeetingMinutesTableHint used = hint;
        hint = MeetingMinutesTableHint();
        if (text.isEmpty())
            return;
        blocks.append(tableOrParagraph(MeetingMinutesTableData::parse(text, used.headerRow, used.headerColumn), text));
    };

    for (const QString &rawLine : markdown.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1String("<!-- align:")) && line.endsWith(QLatin1String("-->"))) {
            // Must come first: the paragraph collected so far still belongs to the previous
            // alignment, and flushing it resets pendingAlign.
            flushParagraph();
            // 11 is the length of "<!-- align:" and 3 that of "-->": "<!-- align:right -->" has 20
            // characters, so mid(11, 6) gives "right " and trimming leaves "right". Any other
            // value counts as left.
            const QString value = line.mid(11, line.size() - 11 - 3).trimmed();
            pendingAlign = value == QLatin1String("right") ? MeetingMinutesTextAlign::right : MeetingMinutesTextAlign::left;
        } else if (MeetingMinutesTableHint::isCommentLine(line)) {
            flushParagraph();
            hint = hint.applied(line);
        } else if (line.startsWith(QLatin1String("### "))) {
            flushTable();
            flushParagraph();
            blocks.append(block(Kind::itemSubtitle, line.mid(4).trimmed()));
        } else if (line.startsWith(QLatin1String("## "))) {
            flushTable();
            flushParagraph();
            blocks.append(block(Kind::groupTitle, line.mid(3).trimmed()));
        } else if (line.startsWith(QLatin1Char('|')) && line.size() >= 2) {
            // Only a line that opens with a bar is a table row; "- a | b" stays a bullet.
            flushParagraph();
            inTable = true;
            tableBuffer += line + QLatin1Char('\n');
        } else {
            if (inTable) {
                flushTable();
                if (line.isEmpty())
                    continue;
            }
            if (line.startsWith(QLatin1String("- "))) {
                flushParagraph();
                MeetingMinutesTopicBlock b = block(Kind::bulletList);
                b.items.append(line.mid(2).trimmed());
                blocks.append(b);
            } else if (const auto m = orderedLine.match(line); m.hasMatch()) {
                flushParagraph();
                MeetingMinutesTopicBlock b = block(Kind::orderedList);
                b.items.append(m.captured(2));
                blocks.append(b);
            } else if (!line.isEmpty()) {
                paragraph.append(line);
            } else {
                flushParagraph();
            }
        }
    }
    flushTable();
    flushParagraph();
    return blocks;
}

QString topicBlocksToMarkdown(const QList<MeetingMinutesTopicBlock> &blocks)
{
    QString out;
    for (const MeetingMinutesTopicBlock &b : blocks) {
        // Each block ends with a newline and this adds another, leaving a blank line between
        // blocks. Without it two paragraphs in a row would be read back as one.
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        switch (b.kind) {
        case Kind::groupTitle:
            out += QStringLiteral("## ") + b.text.trimmed() + QLatin1Char('\n');
            break;
        case Kind::itemSubtitle:
            out += QStringLiteral("### ") + b.text.trimmed() + QLatin1Char('\n');
            break;
        case Kind::paragraph:
            if (b.align == MeetingMinutesTextAlign::right)
                out += QStringLiteral("<!-- align:right -->\n");
            else if (b.align == MeetingMinutesTextAlign::left)
                out += QStringLiteral("<!-- align:left -->\n");
            out += b.text.trimmed() + QLatin1Char('\n');
            break;
        case Kind::bulletList:
        case Kind::orderedList:
            out += renderListItems(b) + QLatin1Char('\n');
            break;
        case Kind::table:
            if (b.table && !b.table->rows.isEmpty())
                out += b.table->toMarkdown() + QLatin1Char('\n');
            break;
        }
    }
    return out.trimmed();
}

// Folds blocks with three pieces of state: the open group's title, its finished items in pending,
// and the item still being filled. commitItem must run before flushGroup, or the last item would
// miss its group. Alignment is not carried over, as items have no field for it.
QList<MeetingMinutesGroup> topicBlocksToGroups(const QList<MeetingMinutesTopicBlock> &blocks)
{
    QList<MeetingMinutesGroup> groups;
    std::optional<QString> openGroup;
    QList<MeetingMinutesItem> pending;
    std::optional<MeetingMinutesItem> openItem;

    const auto commitItem = [&] {
        if (openItem && openItem->hasContent())
            pending.append(*openItem);
        openItem.reset();
    };
    const auto flushGroup = [&] {
        if (openGroup)
            groups.append(MeetingMinutesGroup { *openGroup, pending });
        pending.clear();
        openGroup.reset();
    };
    // Adds to the open item after a blank line, or opens an item without subtitle. Paragraphs are
    // joined only if both sides have text; for lists the joined text is trimmed: content "" plus
    // "- a" gives "- a", and "- b" after that gives "- a", a blank line and "- b".
    const auto appendContent = [&](const QString &text, bool joinTrimmed) {
        if (!openItem) {
            openItem = MeetingMinutesItem { QString(), text, QString() };
            return;
        }
        if (joinTrimmed) {
            QStringList parts;
            if (!openItem->content.trimmed().isEmpty())
                parts.append(openItem->content);
            if (!text.trimmed().isEmpty())
                parts.append(text);
            openItem->content = parts.join(QStringLiteral("\n\n"));
        } else {
            openItem->content = (openItem->content + QStringLiteral("\n\n") + text).trimmed();
        }
    };

    for (const MeetingMinutesTopicBlock &b : blocks) {
        switch (b.kind) {
        case Kind::groupTitle:
            commitItem();
            flushGroup();
            openGroup = b.text;
            break;
        case Kind::itemSubtitle:
            commitItem();
            openItem = MeetingMinutesItem { b.text, QString(), QString() };
            break;
        case Kind::paragraph:
            appendContent(b.text, true);
            break;
        case Kind::bulletList:
        case Kind::orderedList:
            appendContent(renderListItems(b), false);
            break;
        case Kind::table:
            // A table gets an item of its own. Committing first keeps the text above it in order,
            // and a paragraph or list right after it opens a new item without subtitle.
            commitItem();
            pending.append(MeetingMinutesItem { QString(), QString(), b.table ? b.table->toMarkdown() : QString() });
            break;
        }
    }
    commitItem();
    // With no title anywhere, all items go into a single untitled group, which is returned even
    // when there were no blocks.
    if (openGroup || (pending.isEmpty() && !groups.isEmpty()))
        flushGroup();
    else
        groups.append(MeetingMinutesGroup { QString(), pending });
    return groups;
}

// Blank titles, subtitles, contents and tables produce no block. Content is passed on as one
// paragraph, so list markup inside it is written out as it stands by topicBlocksToMarkdown().
QList<MeetingMinutesTopicBlock> groupsToTopicBlocks(const QList<MeetingMinutesGroup> &groups)
{
    QList<MeetingMinutesTopicBlock> blocks;
    for (const MeetingMinutesGroup &group : groups) {
        if (const QString title = group.title.trimmed(); !title.isEmpty())
            blocks.append(block(Kind::groupTitle, title));
        for (const MeetingMinutesItem &item : group.items) {
            if (const QString subtitle = item.subtitle.trimmed(); !subtitle.isEmpty())
                blocks.append(block(Kind::itemSubtitle, subtitle));
            if (const QString content = item.content.trimmed(); !content.isEmpty())
                blocks.append(block(Kind::paragraph, content));
            if (const QString table = item.table.trimmed(); !table.isEmpty())
                blocks.append(tableOrParagraph(MeetingMinutesTableData::parseBlock(table), table));
        }
    }
    return blocks;
}

// Empty Markdown gives one untitled group without items, not an empty list;
// parseMeetingMinutesGroups() checks for that case itself.
QList<MeetingMinutesGroup> groupsFromTopicsMarkdown(const QString &markdown)
{
    return topicBlocksToGroups(markdownToTopicBlocks(markdown));
}

QString meetingGroupsToMarkdown(const QList<MeetingMinutesGroup> &groups)
{
    return topicBlocksToMarkdown(groupsToTopicBlocks(groups));
}

} // namespace vexo
