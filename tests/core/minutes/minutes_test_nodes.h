/*
 * Builds minutes nodes in one expression for tests and makes googletest print nodes and documents
 * readably when a comparison fails. The builders nest: list items take their children as
 * arguments, and a table makes its own cells, each holding one paragraph. The PrintTo overloads
 * are found by argument-dependent lookup, so they stay in vexo and not in vexo::test with the
 * builders.
 */
#pragma once

#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "services/minutes/minutes_node.h"

#include <ostream>

#include <QStringList>

#include <initializer_list>

namespace vexo {

// Failures show a block or document as the Markdown it writes, with its attributes.
inline void PrintTo(const MinutesNode &node, std::ostream *out)
{
    *out << node.type.toStdString();
    // Values go through QVariant's string form, so one that has no such form prints as a bare key
    // and equals sign.
    for (auto it = node.attributes.cbegin(); it != node.attributes.cend(); ++it)
        *out << " " << it.key().toStdString() << "=" << it.value().toString().toStdString();
    *out << " " << MeetingMinutesEditorBridge::markdownFromNodes({ node }).toStdString();
}

inline void PrintTo(const MinutesDocument &document, std::ostream *out)
{
    *out << "\n" << MeetingMinutesEditorBridge::markdownFromDocument(document).toStdString();
    // The whole document comes first, then each block on its own line, so a difference in an
    // attribute shows even where the Markdown reads the same.
    for (const MinutesNode &node : document.blocks()) {
        *out << "\n  ";
        PrintTo(node, out);
    }
}

} // namespace vexo

namespace vexo::test {

inline MinutesNode paragraph(const QString &text, QVariantMap attributes = {})
{
    return MinutesNode::make(minutes_node::paragraph, std::move(attributes), MinutesText(text));
}

inline MinutesNode heading(int level, const QString &text)
{
    return MinutesNode::make(minutes_node::heading, { { minutes_attr::level, level } }, MinutesText(text));
}

inline MinutesNode withChildren(MinutesNode node, std::initializer_list<MinutesNode> children)
{
    // Replaces the children the node already had; the node is a by-value copy, so the caller's own
    // stays as it was.
    node.children.assign(children.begin(), children.end());
    return node;
}

inline MinutesNode bullet(const QString &text, std::initializer_list<MinutesNode> children = {})
{
    return withChildren(MinutesNode::make(minutes_node::bulletedList, {}, MinutesText(text)), children);
}

inline MinutesNode numbered(const QString &text, std::optional<int> number = std::nullopt,
    std::initializer_list<MinutesNode> children = {})
{
    // Without a number the attribute is left out altogether, which keeps an unnumbered item
    // distinct from one numbered 1.
    QVariantMap attributes;
    if (number)
        attributes.insert(minutes_attr::number, *number);
    return withChildren(MinutesNode::make(minutes_node::numberedList, attributes, MinutesText(text)), children);
}

inline MinutesNode todo(const QString &text, bool checked)
{
    return MinutesNode::make(minutes_node::todoList, { { minutes_attr::checked, checked } }, MinutesText(text));
}

// A table of the given rows; every row has the columns of the first. Flags are set only when given.
inline MinutesNode table(const QList<QStringList> &rows, std::optional<bool> headerRow = std::nullopt,
    std::optional<bool> headerColumn = std::nullopt)
{
    MinutesNode node = MinutesNode::make(minutes_node::table);
    const qsizetype columns = rows.isEmpty() ? 0 : rows.first().size();
    node.attributes.insert(minutes_attr::rowsLen, static_cast<int>(rows.size()));
    node.attributes.insert(minutes_attr::colsLen, static_cast<int>(columns));
    if (headerRow)
        node.attributes.insert(minutes_attr::headerRow, *headerRow);
    if (headerColumn)
        node.attributes.insert(minutes_attr::headerColumn, *headerColumn);
    // Cells are added row by row. Rows {a, b} and {c} give four cells, the last at row 1, column 1
    // with an empty paragraph; a third text in the second row would be ignored.
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < columns; ++c) {
            MinutesNode cell = MinutesNode::make(minutes_node::tableCell,
                { { minutes_attr::rowPosition, r }, { minutes_attr::colPosition, c } });
            cell.children.push_back(paragraph(c < rows[r].size() ? rows[r][c] : QString()));
            node.children.push_back(std::move(cell));
        }
    }
    return node;
}

} // namespace vexo::test
