#include "widgets/minutes/minutes_text_document_adapter.h"

#include "services/minutes/minutes_table_node.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

using Adapter = MinutesTextDocumentAdapter;

// Blocks that only keep a table apart from its neighbours.
const QString gapKind = QStringLiteral("gap");

QString toDocumentText(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

QString fromDocumentText(QString text)
{
    return text.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

bool isListKind(const QString &type)
{
    return type == minutes_node::bulletedList || type == minutes_node::numberedList || type == minutes_node::todoList;
}

double headingScale(qint64 level)
{
    switch (level) {
    case 1:
        return 1.6;
    case 2:
        return 1.35;
    case 3:
        return 1.2;
    default:
        return 1.05;
    }
}

class Renderer
{
public:
    Renderer(QTextDocument &document, const MinutesTextDocumentStyle &style)
        : m_cursor(&document)
        , m_style(style)
    {
    }

    // nesting: for the children of a list item, its depth plus one; 0 elsewhere.
    void renderSiblings(const std::vector<MinutesNode> &nodes, int depth, int nesting = 0)
    {
        QTextList *run = nullptr;
        QString runKind;
        for (const MinutesNode &node : nodes) {
            if (node.is(minutes_node::table)) {
                run = nullptr;
                renderTable(node);
                continue;
            }
            textBlock(node);
            if (nesting > 0 && !isListKind(node.type)) {
                // Kept with the item that holds it when read back.
                QTextBlockFormat nested = m_cursor.blockFormat();
                nested.setProperty(Adapter::nestingProperty, nesting);
                nested.setIndent(nesting);
                m_cursor.setBlockFormat(nested);
            }
            if (isListKind(node.type)) {
                if (run && runKind == node.type)
                    run->add(m_cursor.block());
                else
                    run = m_cursor.createList(listFormat(node.type, depth));
                runKind = node.type;
                if (node.is(minutes_node::todoList)) {
                    QTextBlockFormat marked = m_cursor.blockFormat();
                    marked.setMarker(node.boolAttribute(minutes_attr::checked).value_or(false) ? QTextBlockFormat::MarkerType::Checked
                                                                                               : QTextBlockFormat::MarkerType::Unchecked);
                    m_cursor.setBlockFormat(marked);
                }
            } else {
                run = nullptr;
            }
            if (!node.children.empty())
                renderSiblings(node.children, isListKind(node.type) ? depth + 1 : depth, isListKind(node.type) ? depth + 1 : nesting);
        }
    }

private:
    QTextListFormat listFormat(const QString &type, int depth) const
    {
        QTextListFormat format;
        format.setIndent(depth + 1);
        if (type == minutes_node::numberedList) {
            format.setStyle(QTextListFormat::ListDecimal);
        } else {
            static constexpr QTextListFormat::Style shapes[] = { QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                QTextListFormat::ListSquare };
            format.setStyle(shapes[depth % 3]);
        }
        return format;
    }

    QTextCharFormat baseCharFormat(const MinutesNode &node) const
    {
        QTextCharFormat format;
        format.setFont(m_style.body);
        format.setForeground(m_style.text);
        if (node.is(minutes_node::heading)) {
            QFont font = m_style.body;
            const double scale = headingScale(node.intAttribute(minutes_attr::level).value_or(1));
            if (font.pixelSize() > 0)
                font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * scale)));
            else
                font.setPointSizeF(font.pointSizeF() * scale);
            font.setWeight(QFont::DemiBold);
            format.setFont(font);
        }
        return format;
    }

    QTextCharFormat runFormat(const MinutesTextRun &run, QTextCharFormat format) const
    {
        format.setProperty(Adapter::runFormatsProperty, static_cast<int>(run.formats.toInt()));
        if (run.formats & MinutesTextFormat::bold)
            format.setFontWeight(QFont::Bold);
        if (run.formats & MinutesTextFormat::italic)
            format.setFontItalic(true);
        if (run.formats & MinutesTextFormat::underline)
            format.setFontUnderline(true);
        if (run.formats & MinutesTextFormat::strikethrough)
            format.setFontStrikeOut(true);
        if (run.formats & (MinutesTextFormat::code | MinutesTextFormat::formula)) {
            format.setFontFamilies({ QStringLiteral("monospace") });
            format.setBackground(m_style.codeFill);
        }
        if (!run.href.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.href);
            format.setForeground(m_style.link);
            format.setFontUnderline(true);
        }
        return format;
    }

    QTextBlockFormat blockFormat(const MinutesNode &node) const
    {
        QTextBlockFormat format;
        format.setProperty(Adapter::kindProperty, node.type);
        format.setProperty(Adapter::attributesProperty, node.attributes);
        format.setAlignment(node.textAttribute(minutes_attr::align) == QLatin1String("right") ? Qt::AlignRight : Qt::AlignLeft);
        format.setBottomMargin(4);
        if (node.is(minutes_node::heading)) {
            format.setHeadingLevel(static_cast<int>(node.intAttribute(minutes_attr::level).value_or(1)));
            format.setTopMargin(8);
        } else if (node.is(minutes_node::quote)) {
            format.setLeftMargin(m_style.quoteIndent);
        } else if (node.is(minutes_node::divider)) {
            format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        }
        return format;
    }

    void insertRuns(QTextCursor &cursor, const MinutesText &text, const QTextCharFormat &base)
    {
        for (const MinutesTextRun &run : text.runs())
            cursor.insertText(toDocumentText(run.text), runFormat(run, base));
    }

    void textBlock(const MinutesNode &node)
    {
        const QTextCharFormat base = baseCharFormat(node);
        if (m_fresh) {
            m_cursor.setBlockFormat(blockFormat(node));
            m_cursor.setBlockCharFormat(base);
            m_fresh = false;
        } else {
            m_cursor.insertBlock(blockFormat(node), base);
        }
        if (node.hasText())
            insertRuns(m_cursor, node.text, base);
    }

    void markGap()
    {
        QTextBlockFormat gap;
        gap.setProperty(Adapter::kindProperty, gapKind);
        m_cursor.setBlockFormat(gap);
    }

    void renderTable(const MinutesNode &node)
    {
        const int rows = static_cast<int>(node.intAttribute(minutes_attr::rowsLen).value_or(0));
        const int columns = static_cast<int>(node.intAttribute(minutes_attr::colsLen).value_or(0));
        if (m_fresh)
            markGap();
        m_cursor.movePosition(QTextCursor::EndOfBlock);
        QTextTableFormat format;
        format.setProperty(Adapter::tableAttributesProperty, node.attributes);
        format.setBorder(1);
        format.setBorderBrush(m_style.tableBorder);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellSpacing(0);
        format.setCellPadding(m_style.cellPadding);
        format.setLeftMargin(m_style.tableGutter);
        format.setRightMargin(m_style.tableGutter);
        format.setTopMargin(m_style.tableGutter);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Equal columns that fill the width, worked out by the layout, never stored.
        QList<QTextLength> widths;
        for (int c = 0; c < std::max(columns, 1); ++c)
            widths.append(QTextLength(QTextLength::PercentageLength, 100.0 / std::max(columns, 1)));
        format.setColumnWidthConstraints(widths);
        QTextTable *table = m_cursor.insertTable(std::max(rows, 1), std::max(columns, 1), format);
        const bool headerRow = minutesTableHeaderRowEnabled(node);
        const bool headerColumn = minutesTableHeaderColumnEnabled(node);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                const MinutesNode *source = minutesTableCellAt(node, c, r);
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                cellFormat.setProperty(Adapter::cellAttributesProperty, source ? source->attributes : QVariantMap());
                if ((headerRow && r == 0) || (headerColumn && c == 0))
                    cellFormat.setBackground(m_style.tableHeaderFill);
                cell.setFormat(cellFormat);
                QTextCursor inCell = cell.firstCursorPosition();
                const MinutesNode paragraph = source && !source->children.empty() ? source->children.front()
                                                                                  : MinutesNode::make(minutes_node::paragraph);
                MinutesText text = paragraph.text;
                if (source) {
                    // Further blocks of a cell continue on new lines of its one block.
                    for (size_t k = 1; k < source->children.size(); ++k) {
                        text.append(MinutesText(QStringLiteral("\n")));
                        text.append(source->children[k].text);
                    }
                }
                inCell.setBlockFormat(blockFormat(paragraph));
                insertRuns(inCell, text, baseCharFormat(paragraph));
            }
        }
        m_cursor.setPosition(table->lastPosition() + 1);
        markGap();
        m_fresh = true;
    }

    QTextCursor m_cursor;
    const MinutesTextDocumentStyle &m_style;
    bool m_fresh = true;
};

MinutesText readRuns(const QTextBlock &block)
{
    MinutesText text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const MinutesTextFormats formats = MinutesTextFormats::fromInt(format.property(Adapter::runFormatsProperty).toInt());
        text.append(MinutesTextRun { fromDocumentText(fragment.text()), formats, format.isAnchor() ? format.anchorHref() : QString() });
    }
    return text;
}

class Reader
{
public:
    explicit Reader(MinutesTextDocumentReading &out)
        : m_out(out)
    {
    }

    void readFrame(const QTextFrame *frame)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (const auto *table = qobject_cast<const QTextTable *>(it.currentFrame()))
                readTable(*table);
            else if (it.currentBlock().isValid())
                readBlock(it.currentBlock());
        }
    }

    std::vector<MinutesNode> blocks;

private:
    // The path the next top-level node gets.
    [[nodiscard]] int nextTopLevel() const { return static_cast<int>(blocks.size()); }

    void readBlock(const QTextBlock &block)
    {
        const QTextBlockFormat format = block.blockFormat();
        QString kind = format.property(Adapter::kindProperty).toString();
        QVariantMap attributes = format.property(Adapter::attributesProperty).toMap();
        MinutesText text = readRuns(block);
        if (kind == gapKind) {
            if (text.isEmpty())
                return;
            // Text typed beside a table makes a paragraph of its own.
            kind = QString(minutes_node::paragraph);
            attributes.clear();
        }
        if (kind.isEmpty())
            kind = QString(minutes_node::paragraph);
        int depth = 0;
        if (const QTextList *list = block.textList()) {
            depth = std::max(0, list->format().indent() - 1);
            if (format.marker() != QTextBlockFormat::MarkerType::NoMarker) {
                kind = QString(minutes_node::todoList);
                attributes.insert(minutes_attr::checked, format.marker() == QTextBlockFormat::MarkerType::Checked);
            } else if (list->format().style() == QTextListFormat::ListDecimal) {
                kind = QString(minutes_node::numberedList);
            } else {
                kind = QString(minutes_node::bulletedList);
            }
        } else if (isListKind(kind)) {
            // Taken out of its list (backspace at the start of an item).
            kind = QString(minutes_node::paragraph);
            attributes.remove(minutes_attr::number);
            attributes.remove(minutes_attr::checked);
        }
        if (kind == minutes_node::heading && format.headingLevel() > 0)
            attributes.insert(minutes_attr::level, format.headingLevel());
        MinutesNode node;
        node.type = kind;
        node.attributes = attributes;
        node.text = node.hasText() ? text : MinutesText();

        if (!isListKind(kind)) {
            // A block that a list item holds goes back under that item while it is still there.
            const int nesting = format.property(Adapter::nestingProperty).toInt();
            if (nesting > 0 && static_cast<int>(m_listStack.size()) >= nesting) {
                m_listStack.resize(static_cast<size_t>(nesting));
                const MinutesPath parentPath = m_listStack.back();
                MinutesNode *parent = nodeAt(parentPath);
                MinutesPath path = parentPath;
                path.append(static_cast<int>(parent->children.size()));
                parent->children.push_back(std::move(node));
                m_out.placeByBlock.insert(block.blockNumber(), MinutesBlockPlace { path, 0 });
                return;
            }
            m_listStack.clear();
            m_out.placeByBlock.insert(block.blockNumber(), MinutesBlockPlace { { nextTopLevel() }, 0 });
            blocks.push_back(std::move(node));
            return;
        }
        // A list item hangs under the last item one level up; without one it stays higher.
        while (static_cast<int>(m_listStack.size()) > depth)
            m_listStack.pop_back();
        MinutesPath path;
        if (m_listStack.empty()) {
            path = { nextTopLevel() };
            blocks.push_back(std::move(node));
        } else {
            MinutesPath parentPath = m_listStack.back();
            MinutesNode *parent = nodeAt(parentPath);
            path = parentPath;
            path.append(static_cast<int>(parent->children.size()));
            parent->children.push_back(std::move(node));
        }
        m_listStack.push_back(path);
        m_out.placeByBlock.insert(block.blockNumber(), MinutesBlockPlace { path, 0 });
    }

    MinutesNode *nodeAt(const MinutesPath &path)
    {
        MinutesNode *node = &blocks[static_cast<size_t>(path.first())];
        for (qsizetype i = 1; i < path.size(); ++i)
            node = &node->children[static_cast<size_t>(path[i])];
        return node;
    }

    void readTable(const QTextTable &table)
    {
        m_listStack.clear();
        const int index = nextTopLevel();
        MinutesNode node = MinutesNode::make(minutes_node::table, table.format().property(Adapter::tableAttributesProperty).toMap());
        node.attributes.insert(minutes_attr::rowsLen, table.rows());
        node.attributes.insert(minutes_attr::colsLen, table.columns());
        for (int r = 0; r < table.rows(); ++r) {
            for (int c = 0; c < table.columns(); ++c) {
                const QTextTableCell cell = table.cellAt(r, c);
                MinutesNode cellNode = MinutesNode::make(minutes_node::tableCell, cell.format().property(Adapter::cellAttributesProperty).toMap());
                cellNode.attributes.insert(minutes_attr::rowPosition, r);
                cellNode.attributes.insert(minutes_attr::colPosition, c);
                const MinutesPath paragraphPath { index, static_cast<int>(node.children.size()), 0 };
                MinutesNode paragraph;
                qsizetype length = 0;
                bool first = true;
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    const QTextBlock block = it.currentBlock();
                    if (!block.isValid())
                        continue;
                    if (first) {
                        paragraph = MinutesNode::make(minutes_node::paragraph, block.blockFormat().property(Adapter::attributesProperty).toMap());
                    } else {
                        paragraph.text.append(MinutesText(QStringLiteral("\n")));
                        ++length;
                    }
                    m_out.placeByBlock.insert(block.blockNumber(), MinutesBlockPlace { paragraphPath, length });
                    const MinutesText text = readRuns(block);
                    paragraph.text.append(text);
                    length += text.length();
                    first = false;
                }
                if (paragraph.type.isEmpty())
                    paragraph = MinutesNode::make(minutes_node::paragraph);
                cellNode.children.push_back(std::move(paragraph));
                node.children.push_back(std::move(cellNode));
            }
        }
        blocks.push_back(std::move(node));
    }

    MinutesTextDocumentReading &m_out;
    std::vector<MinutesPath> m_listStack;
};

} // namespace

void MinutesTextDocumentAdapter::render(const MinutesDocument &document, QTextDocument &target, const MinutesTextDocumentStyle &style)
{
    target.clear();
    target.setDefaultFont(style.body);
    Renderer renderer(target, style);
    renderer.renderSiblings(document.blocks(), 0);
}

MinutesTextDocumentReading MinutesTextDocumentAdapter::read(const QTextDocument &source)
{
    MinutesTextDocumentReading reading;
    Reader reader(reading);
    reader.readFrame(source.rootFrame());
    reading.document = MinutesDocument(std::move(reader.blocks));
    return reading;
}

std::optional<MinutesPosition> MinutesTextDocumentAdapter::minutesPosition(
    const QTextDocument &document, const MinutesTextDocumentReading &reading, int position)
{
    const QTextBlock block = document.findBlock(position);
    const auto place = reading.placeByBlock.constFind(block.blockNumber());
    if (!block.isValid() || place == reading.placeByBlock.cend())
        return std::nullopt;
    return MinutesPosition { place->path, place->offsetBase + (position - block.position()) };
}

std::optional<int> MinutesTextDocumentAdapter::documentPosition(
    const QTextDocument &document, const MinutesTextDocumentReading &reading, const MinutesPosition &position)
{
    MinutesPath path = position.path;
    // A table or a cell stands for the first block inside it.
    if (const MinutesNode *node = reading.document.nodeAt(path); node && !node->children.empty() && !node->hasText()) {
        while (node && !node->hasText() && !node->children.empty()) {
            path.append(0);
            node = &node->children.front();
        }
    }
    std::optional<int> best;
    qsizetype bestBase = -1;
    for (auto it = reading.placeByBlock.cbegin(); it != reading.placeByBlock.cend(); ++it) {
        if (it->path != path || it->offsetBase > position.offset || it->offsetBase < bestBase)
            continue;
        const QTextBlock block = document.findBlockByNumber(it.key());
        const qsizetype within = std::min<qsizetype>(position.offset - it->offsetBase, std::max(0, block.length() - 1));
        best = block.position() + static_cast<int>(within);
        bestBase = it->offsetBase;
    }
    return best;
}

} // namespace vexo
